// The main window's hospital links: the viewer entries open what the site configured for the
// examination in hand, the requisition button, the history viewer and the health-check return with
// that examination's stored values, whatever its fields show.
#include "capture/imagepanelrvn.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "dbfixture.h"
#include "fakes/healthcheckservice.h"
#include "mainformpeers.h"
#include "patients/healthcheck.h"
#include "shell/mainwindow/mainform.h"
#include "shell/mainwindow/mainpeers.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QtTest>

namespace {

class QuietPeers : public sdtest::ShownPeers {
public:
    bool SaveRecord(Tmainform*) override { return true; }
};

void setField(Tmainform* f, const char* name, const QString& text) {
    auto* e = f->findChild<QLineEdit*>(QString::fromUtf8(name));
    QVERIFY2(e, name);
    e->setText(text);
}

} // namespace

class TestMainformReturns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { sdtest::addEngineRows(); }
    void linksOpenWhatTheSiteConfigured();
};

void TestMainformReturns::linksOpenWhatTheSiteConfigured() {
    QFETCH_GLOBAL(QString, engine);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    sdtest::RecordingLauncher launcher;
    SD_SITE_DATABASE(site, engine, pf);
    ResetMainValues();
    pf.write(QStringLiteral("VQset.ini"), sdtest::kRoomIni);
    Tdm module;
    module.DataModuleCreate();
    QVERIFY(module.Created());
    dm = &module;
    QuietPeers peers;
    auto form = std::make_unique<Tmainform>(nullptr, &peers);
    auto restore = qScopeGuard([&] {
        SetHealthCheckService(nullptr);
        form.reset();
        dm = nullptr;
        ResetMainValues();
    });
    Tmainform* f = form.get();

    // The menus carry the entries.
    const QStringList names = {"N_viewPacsPatientID",
                               "N_Veiw_PacsAccnum",
                               "N_Viewvistarc",
                               "N_ViewLisResult",
                               "N_viewEmrJiahe",
                               "N_ViewEmrAanBoWei",
                               "N_SqdConfirmState",
                               "mniN18",
                               "mniPacs2",
                               "mnipacs3",
                               "mniVistarc1",
                               "mniWebservices1",
                               "mniHisWebServices1"};
    for (const QString& n : names)
        QVERIFY2(f->findChild<QAction*>(n), qPrintable(n));
    auto* pacs = f->findChild<QMenu*>(QStringLiteral("Menu_Pacs"));
    QVERIFY(pacs && f->menuBar()->actions().contains(pacs->menuAction()));

    // Nothing configured: nothing opens, and the operator is told which setting is empty.
    f->mniPacs2Click();
    f->mniN18Click();
    QVERIFY(launcher.opened.isEmpty());
    QCOMPARE(prompts.texts().size(), 2);
    QVERIFY(prompts.texts().at(0).contains(QStringLiteral("\"Address_PatientID\" 为空")));
    QVERIFY(prompts.texts().at(1).contains(QStringLiteral("\"电子病例-坐标\" 为空")));
    prompts.shown.clear();

    // The requisition button with no examination in hand: no number.
    f->TB_viewSQDClick();
    QCOMPARE(prompts.texts(), QStringList{QStringLiteral("没有申请单信息")});
    prompts.shown.clear();

    // W7 of 张三 in hand, its numbers and texts stored; the operator then types other numbers and
    // texts into the fields without saving. Every viewer and send acts for W7 as its row holds it.
    stationValues().TSavePath = {pf.file(QStringLiteral("images")), QStringLiteral("/srv/img")};
    const int w7 =
        sdtest::AddStudy(site.db(), QStringLiteral("张三"),
                         {{QStringLiteral("档案号"), QStringLiteral("W7")},
                          {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                          {QStringLiteral("LastEditRoom"), QStringLiteral("胃镜一室")},
                          {QStringLiteral("ImageDir"), QStringLiteral("\\2026\\12\\16\\1")},
                          {QStringLiteral("Ris_PatientId"), QStringLiteral("P 1")},
                          {QStringLiteral("门诊号"), QStringLiteral("MZ1")},
                          {QStringLiteral("His_pid"), QStringLiteral("H'1")},
                          {QStringLiteral("HisItemId"), QStringLiteral("I-9")},
                          {QStringLiteral("内镜所见"), QStringLiteral("所见")},
                          {QStringLiteral("镜下诊断"), QStringLiteral("诊断")},
                          {QStringLiteral("检查日期"), QDateTime(QDate(2026, 12, 16), QTime(8, 30))}});
    QVERIFY(w7 > 0);
    f->dbgrid1dbclick_Accnu(QStringLiteral("W7"));
    QCOMPARE(ExamInHand().StudyId(), w7);
    setField(f, "RzDBEdit17", QStringLiteral("P 2"));
    setField(f, "RzDBEdit9", QString());
    setField(f, "RzDBEdit15", QStringLiteral("H2"));
    setField(f, "RzDBEdit6", QStringLiteral("W8"));
    f->N_sj->setPlainText(QStringLiteral("打字的所见"));
    f->N_zd->setPlainText(QStringLiteral("打字的诊断"));

    QVERIFY(
        f->WriteServerConfigValue(QStringLiteral("Address_PatientID"), QStringLiteral("http://pacs/v?pid=")));
    QVERIFY(
        f->WriteServerConfigValue(QStringLiteral("Address_AccNum"), QStringLiteral("http://pacs/a?acc=")));
    QVERIFY(f->WriteServerConfigValue(QStringLiteral("电子病例-坐标"),
                                      QStringLiteral("http://emr/?id={%patientid%}&mz={%mztag%}")));
    f->findChild<QAction*>(QStringLiteral("mniPacs2"))->trigger();
    f->mnipacs3Click();
    f->mniN18Click();
    QCOMPARE(launcher.opened,
             (QStringList{QStringLiteral("http://pacs/v?pid=P%201"), QStringLiteral("http://pacs/a?acc=W7"),
                          QStringLiteral("http://emr/?id=P%201&mz=2")}));

    // The laboratory program gets the looked-up number as its one argument, in its own folder.
    pf.write(QStringLiteral("lis/lisview"), "#!/bin/sh\n");
    QFile::setPermissions(pf.file(QStringLiteral("lis/lisview")), QFile::ReadOwner | QFile::ExeOwner);
    QSqlQuery q(site.db());
    q.prepare(QStringLiteral(
        "INSERT INTO ExFieldItemLst (ExFieldName, ExFieldItemName, ExFieldItemValues) VALUES (?, ?, ?)"));
    q.addBindValue(QStringLiteral("LIS"));
    q.addBindValue(QStringLiteral("select 档案号 from 检查信息 where His_pid="));
    q.addBindValue(QStringLiteral("lis/LisView.exe"));
    QVERIFY(q.exec());
    f->N_ViewLisResultClick();
    QCOMPARE(launcher.started.size(), 1);
    QCOMPARE(launcher.started.first().program, pf.file(QStringLiteral("lis/lisview")));
    QCOMPARE(launcher.started.first().args, QStringList{QStringLiteral("W7")});
    QCOMPARE(launcher.started.first().workDir, pf.file(QStringLiteral("lis")));

    // The requisition button: no address, then the stored number's page.
    mainSettings().RequisitionAddress.clear();
    f->TB_viewSQDClick();
    QCOMPARE(prompts.texts(), QStringList{QStringLiteral("申请单访问Url地址设置不正确，请新设置")});
    mainSettings().RequisitionAddress = QStringLiteral("http://his/S.aspx?sqdid=%sqd_id%");
    f->TB_viewSQDClick();
    QCOMPARE(launcher.opened.last(), QStringLiteral("http://his/S.aspx?sqdid=H%271"));

    // The history viewer gets the patient of W7.
    pf.write(QStringLiteral("Bramley"), "#!/bin/sh\n");
    QFile::setPermissions(pf.file(QStringLiteral("Bramley")), QFile::ReadOwner | QFile::ExeOwner);
    auto* name = qobject_cast<QLineEdit*>(f->fieldForColumn(QStringLiteral("姓名")));
    QVERIFY(name);
    name->setText(QStringLiteral("李四"));
    f->TB_HistoryClick();
    QCOMPARE(launcher.started.size(), 2);
    QCOMPARE(launcher.started.last().args.first(), QStringLiteral("\\张三"));

    // The debug entry returns W7's values and the report pictures its save wrote; a picture in tile 9
    // is not in the list.
    sdtest::FakeHealthCheckService service;
    QVERIFY(service.listen());
    SetHealthCheckService(std::make_unique<TCallWebServices>(service.wsdlUrl(), 1));
    QImage pic(8, 8, QImage::Format_RGB32);
    pic.fill(Qt::red);
    QDir().mkpath(pf.file(QStringLiteral("images/2026/12/16/1")));
    for (int n : {2, 9})
        QVERIFY(pic.save(pf.file(QStringLiteral("images/2026/12/16/1/RPT%1.jpg").arg(n))));
    prompts.shown.clear();
    f->mniWebservices1Click();
    QCOMPARE(prompts.texts(), QStringList{QStringLiteral("回传到体检系统未启用,没有回传!")});
    QVERIFY(service.calls.isEmpty());
    mainSettings().HealthCheckReturn = true;
    mainSettings().AfterPrintSendData = true;
    prompts.shown.clear();
    f->findChild<QAction*>(QStringLiteral("mniWebservices1"))->trigger();
    QCOMPARE(prompts.texts(), QStringList{QStringLiteral("回传到体检系统成功!")});
    QCOMPARE(service.calls.size(), 1);
    const auto& v = service.calls.first().values;
    QCOMPARE(v.size(), 13);
    QCOMPARE(v.at(0).second, QStringLiteral("P 1"));
    QCOMPARE(v.at(1).second, QStringLiteral("H'1"));
    QCOMPARE(v.at(2).second, QStringLiteral("I-9"));
    QCOMPARE(v.at(3).second, QStringLiteral("W7"));
    QCOMPARE(v.at(6).second, QStringLiteral("所见"));
    QCOMPARE(v.at(7).second, QStringLiteral("诊断"));
    // The server folder in its root's own form (here a folder of this system).
    QCOMPARE(v.at(8).second, QStringLiteral("/srv/img/2026/12/16/1"));
    QCOMPARE(v.at(9).second, QStringLiteral("rpt2.jpg"));
}

QTEST_MAIN(TestMainformReturns)
#include "test_mainform_returns.moc"
