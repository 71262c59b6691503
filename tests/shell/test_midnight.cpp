// The workstation through midnight, on a clock the test sets: a workstation started before midnight
// registers and captures after it as before, the day list and its pickers follow the new day, and
// the presets of the record search and the case archive mean the day they are used on. An
// examination that came without a folder gets one of its own and takes stills like any other.
#include "capture/stillservice.h"
#include "core/capturepatient.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/rights.h"
#include "mainstation.h"
#include "patients/daylist.h"
#include "patients/patientform.h"
#include "reports/casearchiveform.h"
#include "shell/mainwindow/mainform.h"
#include "shell/mainwindow/mainpeers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

namespace {

// The clock is set before the window is made: everything the creation reads is of the evening.
struct EveningClock {
    sdtest::FakeClock clock{QDateTime(QDate(2026, 12, 18), QTime(23, 50))};
};

struct Station : EveningClock, sdtest::MainStation {
    explicit Station(const QString& engine) : MainStation(engine) {
        mainSettings().ThisRoomName = QStringLiteral("胃镜一室");
        Operator().Rights.set(Right::Add, true);
        stationValues().PermittedExamTypes = {QStringLiteral("胃镜")};
        if (form) {
            // The demo back end's picture: no device is touched.
            QDir().mkpath(pf.file(QStringLiteral("resource")));
            QImage demo(64, 48, QImage::Format_RGB888);
            demo.fill(Qt::darkCyan);
            demo.save(pf.file(QStringLiteral("resource/demo.bmp")), "BMP");
            mainSettings().DemoMode = true;
            MainWindowPeers real;
            real.PrepareCapture(form.get());
            real.OpenCapture(form.get());
            form->FollowTheDate();
        }
    }
    ~Station() override {
        if (form)
            MainWindowPeers().ReleaseCapture(form.get());
        delete bingliselectform();
        Operator().Rights = TDoctorRights{};
        CurrentCapPatient() = TcurrentCapPatientInfo();
    }
    // "新病人", a name, "确定": the registration in the default mode (采集+写报告).
    QString registerPatient(const QString& name) {
        form->AddPatientExecute();
        auto* pf = form->findChild<TPatientForm*>();
        if (!pf || !pf->isVisible())
            return QStringLiteral("no form");
        pf->findChild<QLineEdit*>(QStringLiteral("nameedt"))->setText(name);
        pf->findChild<QComboBox*>(QStringLiteral("SheBeiXH_edt"))
            ->setEditText(QStringLiteral("电子胃镜一号"));
        pf->findChild<QPushButton*>(QStringLiteral("RzBitBtn1"))->click();
        return pf->isVisible() ? prompts.texts().join(QLatin1Char('|')) : QString();
    }
    StillService::Outcome capture() {
        QSignalSpy spy(form->Stills, &StillService::finished);
        form->ActCapImage->trigger();
        if (spy.isEmpty() && !spy.wait(5000))
            return StillService::Outcome::Refused;
        return spy.takeFirst().at(0).value<StillService::Outcome>();
    }
    QDate picker(const char* name) { return form->findChild<QDateEdit*>(QString::fromLatin1(name))->date(); }
    QString label(const char* name) { return form->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    QStringList listedNames() {
        QStringList out;
        QAbstractItemModel* m = form->findChild<QTableView*>(QStringLiteral("DBGrid1"))->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 1).data().toString(); // 姓名 is the second column
        return out;
    }
    // The names the record search lists after "刷新" with the period "当天".
    QStringList searchedToday() {
        form->findChild<QComboBox*>(QStringLiteral("Cbx_TodayYeastay"))
            ->setCurrentText(QStringLiteral("当天"));
        form->Cbx_TodayYeastayChange();
        form->RunRecordSearch();
        QStringList out;
        for (int r = 0; r < dm->Qry_prs.RecordCount(); ++r) {
            dm->Qry_prs.MoveTo(r);
            out << dm->Qry_prs.AsString(QStringLiteral("姓名"));
        }
        return out;
    }
    void toTheNextDay() {
        clock.current = QDateTime(QDate(2026, 12, 19), QTime(0, 10));
        clock.ticks += 20 * 60 * 1000;
        form->FollowTheDate();
    }
};

} // namespace

class TestMidnight : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void registrationAfterMidnightCaptures_data() { sdtest::addEngineRows(); }
    void registrationAfterMidnightCaptures();
    void presetsMeanTheDayTheyAreUsedOn_data() { sdtest::addEngineRows(); }
    void presetsMeanTheDayTheyAreUsedOn();
    void examinationWithoutFolderGetsOne_data() { sdtest::addEngineRows(); }
    void examinationWithoutFolderGetsOne();
};

// A patient registered at 23:50 and one at 00:10 of a workstation started in the evening: each is
// the capture examination in its turn, each still goes to its own folder. The examination captured
// over midnight stays the capture one and, held by the room, stays in the day list and the record
// search's "当天" until the next registration lets it go.
void TestMidnight::registrationAfterMidnightCaptures() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    st.form->TodayLstExecute();
    QCOMPARE(st.picker("dp_todayLst_Start"), QDate(2026, 12, 18));

    QCOMPARE(st.registerPatient(QStringLiteral("晚班甲")), QString());
    QCOMPARE(CurrentCapPatient().name, QStringLiteral("晚班甲"));
    // Nothing typed since the registration wrote the record: nothing to save.
    QVERIFY(!st.form->SaveInfo->isEnabled());
    QCOMPARE(st.capture(), StillService::Outcome::Saved);
    QCOMPARE(st.label("LAB_TodayPatientConter"), TodayCountText(1));

    st.toTheNextDay();
    // The new day's list: the pickers show the new day, and the examination captured across
    // midnight is still the room's capture examination, in hand, and listed.
    QCOMPARE(st.picker("dp_todayLst_Start"), QDate(2026, 12, 19));
    QCOMPARE(st.picker("dp_todaylst_end"), QDate(2026, 12, 19));
    QCOMPARE(st.listedNames(), QStringList{QStringLiteral("晚班甲")});
    QCOMPARE(st.label("LAB_TodayPatientConter"), TodayCountText(1));
    QCOMPARE(st.label("lbl_CapName"), QStringLiteral("晚班甲"));
    QCOMPARE(st.searchedToday(), QStringList{QStringLiteral("晚班甲")});
    st.clock.advanceMs(1000);
    QCOMPARE(st.capture(), StillService::Outcome::Saved);

    QCOMPARE(st.registerPatient(QStringLiteral("夜班乙")), QString());
    QCOMPARE(CurrentCapPatient().name, QStringLiteral("夜班乙"));
    st.clock.advanceMs(1000);
    QCOMPARE(st.capture(), StillService::Outcome::Saved);
    const QString folder = CurrentCapPatient().imageFolder;
    QVERIFY2(QDir::fromNativeSeparators(folder).contains(QStringLiteral("/2026/12/19/")), qPrintable(folder));
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files).size(), 1);
    // The new registration took the room's marks: yesterday's examination is let go and leaves
    // both lists.
    QCOMPARE(st.listedNames(), QStringList{QStringLiteral("夜班乙")});
    QCOMPARE(st.searchedToday(), QStringList{QStringLiteral("夜班乙")});
    QVERIFY2(!st.prompts.sawText(QStringLiteral("放弃采图")), qPrintable(st.prompts.texts().join('|')));

    // Without any capture mark the refusal says why.
    QVERIFY(QSqlQuery(st.site.db()).exec(QStringLiteral("UPDATE 检查信息 SET capReportstatus = 0")));
    st.form->RefreshCapturePatient();
    st.clock.advanceMs(1000);
    QCOMPARE(st.capture(), StillService::Outcome::NoCapturePatient);
    QVERIFY(st.prompts.sawText(NoCapturePatientReason()));
}

// "当天" chosen in the evening is the new day's range when the search runs after midnight, in the
// record search and in the case archive; a range set by hand stays as set.
void TestMidnight::presetsMeanTheDayTheyAreUsedOn() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    auto* period = st.form->findChild<QComboBox*>(QStringLiteral("Cbx_TodayYeastay"));
    st.form->LoadRecordSearchSettings();
    period->setCurrentText(QStringLiteral("当天"));
    st.form->Cbx_TodayYeastayChange();
    QCOMPARE(st.picker("DP_Prs_Start"), QDate(2026, 12, 18));

    Tbingliselectform* archive = bingliselectform();
    archive->RzToolButton4Click();
    auto* from = archive->findChild<QDateEdit*>(QStringLiteral("sq_jcdatemin"));
    auto* to = archive->findChild<QDateEdit*>(QStringLiteral("sq_jcdatemax"));
    QCOMPARE(from->date(), QDate(2026, 12, 18));

    st.toTheNextDay();
    // The pickers follow the date as the day list's do, before any "刷新".
    QCOMPARE(st.picker("DP_Prs_Start"), QDate(2026, 12, 19));
    QCOMPARE(st.picker("DP_Prs_End"), QDate(2026, 12, 19));
    st.form->RunRecordSearch();
    QCOMPARE(st.picker("DP_Prs_Start"), QDate(2026, 12, 19));
    archive->RzToolButton4Click();
    QCOMPARE(from->date(), QDate(2026, 12, 19));
    QCOMPARE(to->date(), QDate(2026, 12, 19));

    // The operator's own range is kept on the following day.
    st.form->findChild<QDateEdit*>(QStringLiteral("DP_Prs_Start"))->setDate(QDate(2026, 12, 1));
    from->setDate(QDate(2026, 12, 2));
    st.clock.current = st.clock.current.addDays(1);
    st.form->RunRecordSearch();
    archive->RzToolButton4Click();
    QCOMPARE(st.picker("DP_Prs_Start"), QDate(2026, 12, 1));
    QCOMPARE(from->date(), QDate(2026, 12, 2));
}

// Rows without ImageDir (an outside registration, an older station): the one opened from the day
// list and the one holding the room's capture mark each get a folder named after their StudyId, and
// a still goes into it, never into the image root.
void TestMidnight::examinationWithoutFolderGetsOne() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    auto add = [&](const char* accnu, int cap) {
        return sdtest::AddStudy(st.site.db(), QStringLiteral("病人") + QLatin1String(accnu),
                                {{QStringLiteral("档案号"), QString::fromLatin1(accnu)},
                                 {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                                 {QStringLiteral("LastEditRoom"), QStringLiteral("胃镜一室")},
                                 {QStringLiteral("LastEditDate"), st.clock.current},
                                 {QStringLiteral("capReportstatus"), cap},
                                 {QStringLiteral("ImageDir"), QString()}});
    };
    const int a = add("A1", 0);
    const int b = add("B1", 1);
    auto imageDir = [&](int id) {
        return st.scalar(QStringLiteral("SELECT ImageDir FROM 检查信息 WHERE StudyId = ?"), {id}).toString();
    };

    // The capture examination, not in hand: its folder comes with the capture label.
    st.form->RefreshCapturePatient();
    QCOMPARE(CurrentCapPatient().studyId, b);
    QVERIFY2(imageDir(b).endsWith(QStringLiteral("_%1").arg(b)), qPrintable(imageDir(b)));
    QVERIFY(QFileInfo(CurrentCapPatient().imageFolder).isDir());
    QCOMPARE(st.capture(), StillService::Outcome::SavedForCapturePatient);
    QCOMPARE(QDir(CurrentCapPatient().imageFolder).entryList({QStringLiteral("*.jpg")}, QDir::Files).size(),
             1);

    // Opened for work with "写+采": its own folder, and the still goes there.
    QVERIFY(st.form->OpenStudyForWork(a, true));
    const QString own = imageDir(a);
    QVERIFY2(own.endsWith(QStringLiteral("_%1").arg(a)) && own != imageDir(b), qPrintable(own));
    QCOMPARE(ExamInHand().Folder(), own);
    st.clock.advanceMs(1000);
    QCOMPARE(st.capture(), StillService::Outcome::Saved);
    const QString folder = StudyFolderPath(stationValues().TSavePath.local, own);
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files).size(), 1);
    QVERIFY(
        QDir(stationValues().TSavePath.local).entryList({QStringLiteral("*.jpg")}, QDir::Files).isEmpty());
    QVERIFY2(!st.prompts.sawText(QStringLiteral("图像保存失败")), qPrintable(st.prompts.texts().join('|')));
}

QTEST_MAIN(TestMidnight)
#include "test_midnight.moc"
