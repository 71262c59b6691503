// Starts the workstation like the program does; once the operator has logged in, the examination
// this room captures (seeded with the room's capture mark) is put in front as opening it would:
// its number and name in the record fields, its folder current, editing allowed, its strip loaded.
#include "core/capturepatient.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "platform/seams.h"
#include "shell/mainwindow/mainform.h"
#include "walkapp.h"

#include <QLineEdit>
#include <QTimer>

int main(int argc, char** argv) {
    return RunWalkWorkstation(argc, argv, [](QWidget* main) {
        auto* poll = new QTimer(main);
        QObject::connect(poll, &QTimer::timeout, [poll] {
            if (!mainform || Operator().OperatorName.isEmpty() || !mainform->Timer_CapImageCont->isActive())
                return;
            poll->stop();
            try {
                CurrentCapPatient() = LoadCapturePatient(Tmainform::database(), mainSettings().ThisRoomName,
                                                         stationValues().TSavePath.local);
            } catch (const std::exception& e) {
                sd::ShowStandardError(QString::fromUtf8(e.what()));
                return;
            }
            const TcurrentCapPatientInfo& cap = CurrentCapPatient();
            if (auto* f = qobject_cast<QLineEdit*>(mainform->fieldForColumn(QStringLiteral("档案号"))))
                f->setText(cap.archiveNo);
            if (auto* f = qobject_cast<QLineEdit*>(mainform->fieldForColumn(QStringLiteral("姓名"))))
                f->setText(cap.name);
            ExamInHand().SetFolder(cap.imageDir);
            SetEditAllowed();
            mainform->EnableEditing(true);
            mainform->ShowCapturePatientCount();
            mainform->ClearThumbnails();
            mainform->LoadStudyThumbnails();
        });
        poll->start(200);
    });
}
