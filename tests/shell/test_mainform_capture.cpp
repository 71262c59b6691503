#include "capture/capturefiles.h"
#include "capture/imagestrip.h"
#include "capture/stillservice.h"
#include "core/capturepatient.h"
#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "shell/mainform.h"
#include "shell/mainpeers.h"
#include "testsupport.h"

#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Only the creation runs (no first showing): the demo back end is made for real.
class CreationPeers : public MainWindowPeers {
public:
    void ReleaseCapture(Tmainform* form) override { MainWindowPeers::ReleaseCapture(form); }
};

struct CaptureStation {
    CaptureStation() {
        ResetMainValues();
        pf.write("VQset.ini", "[默认]\ndemo=1\n[log]\npath=log\n[Capcount]\ncount=2\n");
        pf.write("Ferrylink/Ferrylink", "#!/bin/sh\n");
        QFile::setPermissions(pf.file("Ferrylink/Ferrylink"), QFile::ReadOwner | QFile::ExeOwner);
        QDir().mkpath(pf.file("resource"));
        QImage demo(320, 240, QImage::Format_RGB888);
        demo.fill(Qt::darkGreen);
        demo.save(pf.file("resource/demo.bmp"), "BMP");
        demo.save(pf.file("resource/demox.bmp"), "BMP");
        form = std::make_unique<Tmainform>(nullptr, &peers);
        stationValues().TSavePath.local = pf.file("images");
        sessionValues().CurrentStudyFolder = "\\2024\\03\\05\\080709123";
        examTypeValues().ArchivePrefix = "NJ";
        CurrentCapPatient() = TcurrentCapPatientInfo();
        CurrentCapPatient().archiveNo = "NJ001";
        CurrentCapPatient().name = "张三";
        qobject_cast<QLineEdit*>(form->fieldForColumn("档案号"))->setText("NJ001");
        form->ActCapImage->setEnabled(true);
    }
    ~CaptureStation() {
        form.reset();
        CurrentCapPatient() = TcurrentCapPatientInfo();
    }
    StillService::Outcome capture() {
        QSignalSpy spy(form->Stills, &StillService::finished);
        form->ActCapImage->trigger();
        if (spy.isEmpty() && !spy.wait(3000))
            return StillService::Outcome::Refused;
        return spy.takeFirst().at(0).value<StillService::Outcome>();
    }
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    sdtest::RecordingLauncher launcher;
    sdtest::FakeClock clock;
    CreationPeers peers;
    std::unique_ptr<Tmainform> form;
};

} // namespace

class TestMainformCapture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captureActionFillsTheStripAndTheStatus();
    void stripViewsMoveTheTiles();
    void customRatioRefusesZero();
};

void TestMainformCapture::captureActionFillsTheStripAndTheStatus() {
    CaptureStation st;
    QCOMPARE(st.capture(), StillService::Outcome::Saved);
    st.clock.advanceMs(600);
    QCOMPARE(st.capture(), StillService::Outcome::Saved);
    TImageStrip* strip = st.form->ImageStrip;
    QCOMPARE(strip->StripTileCount, 2);
    QCOMPARE(strip->StripTiles[1]->Caption(), QString("2"));
    const QString folder = st.pf.file("images/2024/03/05/080709123");
    QCOMPARE(strip->Files(),
             (QStringList{folder + "/NJ20240305080709[n1].jpg", folder + "/NJ20240305080709[n2].jpg"}));
    QCOMPARE(st.launcher.started.size(), 2);
    st.form->Timer_CapImageCont->start(1);
    QTRY_COMPARE(st.form->findChild<QGroupBox*>("Group_CapImgBox")->title(),
                 QString("当前已采集 2 幅(最多允许采集2幅)"));
    st.form->Timer_CapImageCont->stop();

    st.clock.advanceMs(600);
    QCOMPARE(st.capture(), StillService::Outcome::StripFull);
    QVERIFY(st.prompts.sawText("图像采集已满"));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
}

void TestMainformCapture::stripViewsMoveTheTiles() {
    CaptureStation st;
    QCOMPARE(st.capture(), StillService::Outcome::Saved);
    auto* row = st.form->findChild<QScrollArea*>("ImageBox_Left");
    auto* grid = st.form->findChild<QScrollArea*>("Image_box");
    TIMagePanelRVN* tile = st.form->ImageStrip->StripTiles[0];
    QCOMPARE(tile->parentWidget(), row->widget());
    QAction* picFull = st.form->findChild<QAction*>("VIewPicFull");
    picFull->trigger();
    QVERIFY(picFull->isChecked());
    QCOMPARE(tile->parentWidget(), grid->widget());
    QVERIFY(!st.form->ImageStrip->StripInOneRow);
    picFull->trigger();
    QCOMPARE(tile->parentWidget(), row->widget());
}

void TestMainformCapture::customRatioRefusesZero() {
    CaptureStation st;
    QAction* custom = st.form->findChild<QAction*>("AspectRatio4");
    st.prompts.textAnswers = {"1000", "0"};
    custom->trigger();
    QVERIFY(st.prompts.sawText("宽度和高度必须是大于0的整数"));
    QCOMPARE(GlobalConfig().ReadInteger("Videopanel", "自定义高", -1), -1);
    QCOMPARE(mainSettings().AspectRatio, 0);
    st.prompts.textAnswers = {"720", "576"};
    custom->trigger();
    QCOMPARE(GlobalConfig().ReadInteger("Videopanel", "宽高比", -1), 4);
    QCOMPARE(mainSettings().CustomHeight, 576);
    QVERIFY(custom->isChecked());
}

QTEST_MAIN(TestMainformCapture)
#include "test_mainform_capture.moc"
