// The main window's way into the case archive window "病案管理", and the opening of a case the
// archive chose.
#include "shell/mainform.h"

#include "core/dm.h"
#include "core/mainvalues.h"
#include "core/registrationhost.h"
#include "core/rights.h"
#include "core/workstation.h"
#include "platform/seams.h"
#include "shell/bingliselectform.h"
#include "shell/mainpeers.h"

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
    if (!OpenFoundStudy(accnu, [this] { LoadRequisitionItems(shownText(fieldForColumn(QStringLiteral("hbSQDid")))); }))
        return;
    // Several examinations may share an archive number: the one clicked in the archive is current.
    if (dm && dm->PatiengQry.IsOpen() && dm->PatiengQry.RecordCount() > 1)
        dm->PatiengQry.Locate(QStringLiteral("studyid"), studyId);
}

bool Tmainform::OpenFoundStudy(const QString& accnu, const std::function<void()>& afterMark) {
    if (StudyOpeningBusy()) {
        sd::ShowWarning(QStringLiteral("正在打开病例，请稍候..."), QStringLiteral("打开病例"), this);
        return false;
    }
    const QString room = mainSettings().ThisRoomName;
    // Opening copies the examination's folder from the server image root.
    StudyCopy().StudyRegisteredHere = false;
    ClearEditAllowed();
    EnableEditing(false);
    MarkLastEdit(accnu, sd::Now());
    if (afterMark)
        afterMark();
    if (m_registrationHost)
        m_registrationHost->ChooseDayListRow(accnu);
    ChosenAccession = accnu;
    SetCaptureStatus(accnu, room);
    RefreshCapturePatient();
    SetWriteStatus(accnu, room);
    LoadTodayList(room);
    // Loads the examination into the window and allows editing it again.
    dbgrid1dbclick_Accnu(accnu);
    SaveInfo->setEnabled(false);
    return true;
}
