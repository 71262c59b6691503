// The main window's way into the case archive window "病案管理", and the opening of a case the
// archive chose.
#include "shell/mainwindow/mainform.h"

#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/registrationhost.h"
#include "core/rights.h"
#include "core/workstation.h"
#include "platform/seams.h"
#include "reports/casearchiveform.h"
#include "shell/mainwindow/mainpeers.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

class MainCaseArchiveHost : public CaseArchiveHost {
public:
    explicit MainCaseArchiveHost(Tmainform* form) : m_form(form) {}
    void OpenArchivedCase(const QString& accnu, int studyId) override {
        if (m_form)
            m_form->OpenArchivedCase(accnu, studyId);
    }

private:
    QPointer<Tmainform> m_form;
};

QString shownText(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    return QString();
}

} // namespace

void MainWindowPeers::ShowCaseArchive(Tmainform* form) {
    static MainCaseArchiveHost* host = nullptr;
    Tbingliselectform* w = bingliselectform();
    if (w->isVisible())
        return; // already open; a second trigger does not nest another modal loop
    delete host;
    host = new MainCaseArchiveHost(form);
    w->SetHost(host);
    w->exec();
}

void Tmainform::OpenArchivedCase(const QString& accnu, int studyId) {
    // The examination clicked in the archive, by its StudyId; the number only names it in the log.
    if (studyId < 0)
        studyId = StudyIdOfAccession(database(), accnu);
    OpenFoundStudy(studyId, [this] { LoadRequisitionItems(shownText(fieldForColumn(QStringLiteral("hbSQDid")))); });
}

bool Tmainform::OpenFoundStudy(int studyId, const std::function<void()>& afterMark) {
    if (StudyOpeningBusy()) {
        sd::ShowWarning(kOpeningBusyText, QStringLiteral("打开病例"), this);
        return false;
    }
    const QString room = mainSettings().ThisRoomName;
    // The marks (capture and write) are taken by the opening itself, before anything is loaded;
    // another room's holding stops it with the window as it was.
    if (!OpenStudyWithDownload(studyId))
        return false;
    StudyCopy().StudyRegisteredHere = false;
    if (afterMark)
        afterMark();
    const QString accnu = ExamInHand().Held().Accession;
    if (m_registrationHost)
        m_registrationHost->ChooseDayListRow(accnu);
    ChosenAccession = accnu;
    ChosenStudyId = studyId;
    LoadTodayList(room);
    return true;
}
