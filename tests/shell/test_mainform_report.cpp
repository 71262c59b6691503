// The main window's action "打印预览": its refusals, the record save, the template lookup and the
// opening of the report preview.
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "dbfixture.h"
#include "mainformpeers.h"
#include "reports/repinit.h"
#include "shell/mainform.h"
#include "shell/mainpeers.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

class SavePeers : public sdtest::ShownPeers {
public:
    int saves = 0;
    bool SaveRecord(Tmainform*) override {
        ++saves;
        return true;
    }
};

} // namespace

class TestMainformReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { sdtest::addEngineRows(); }
    void printPreviewOpensTheTypesTemplate();
};

void TestMainformReport::printPreviewOpensTheTypesTemplate() {
    QFETCH_GLOBAL(QString, engine);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    SD_SITE_DATABASE(site, engine, pf);
    ResetMainValues();
    pf.write(QStringLiteral("VQset.ini"), QByteArray(sdtest::kRoomIni) + "[PrinterPaper]\npaper=b5\n");
    Tdm module;
    module.DataModuleCreate();
    QVERIFY(module.Created());
    dm = &module;
    SavePeers peers;
    auto form = std::make_unique<Tmainform>(nullptr, &peers);
    auto preview = std::unique_ptr<QObject>(CreateReportPreview());
    auto restore = qScopeGuard([&] {
        form.reset();
        preview.reset();
        dm = nullptr;
        Operator() = OperatorState();
        ResetMainValues();
    });
    QAction* action = form->findChild<QAction*>(QStringLiteral("PrintView"));
    QVERIFY(action);

    // Without the print right, and with no record, nothing happens.
    action->trigger();
    QVERIFY(prompts.sawText(kNoRightMessage));
    Operator().Rights.set(Right::Print, true);
    prompts.shown.clear();
    action->trigger();
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(peers.saves, 0);

    QSqlQuery q(site.db());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 病人信息 (姓名) VALUES ('张三')")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 检查信息 (pid, 档案号) SELECT pid, '' FROM 病人信息")));
    QVERIFY(module.PatiengQry.Open(QStringLiteral("SELECT * FROM 检查档案")));
    action->trigger();
    QVERIFY(prompts.sawText(QStringLiteral("请输入检查号,再执行打印!")));
    QCOMPARE(peers.saves, 0);

    QVERIFY(q.exec(QStringLiteral("UPDATE 检查信息 SET 档案号 = 'W1'")));
    QVERIFY(module.PatiengQry.Refresh());
    examTypeValues().CurrentExamType = QStringLiteral("胃镜");
    action->trigger();
    QCOMPARE(peers.saves, 1);
    QVERIFY(prompts.sawText(QStringLiteral("]不存在,请确保报告格式正确!")));

    // The paper as the settings dialog stores it ("b5") finds the file named "B5".
    QFile tpl(sdtest::sourceDir() + QStringLiteral("/site/data/ReportFormat/B5.fr3"));
    QVERIFY(tpl.open(QIODevice::ReadOnly));
    pf.write(QStringLiteral("ReportFormat/胃镜B5.fr3"), tpl.readAll());
    // A record shown that this room does not hold in hand: its report format is not written.
    prompts.shown.clear();
    action->trigger();
    QVERIFY(prompts.sawText(kNotInHandText));
    QVERIFY(q.exec(QStringLiteral("SELECT coalesce(报告格式, '') FROM 检查信息")) && q.next());
    QCOMPARE(q.value(0).toString(), QString());
    q.finish();

    QVERIFY(q.exec(QStringLiteral("UPDATE 检查信息 SET LastEditRoom = '胃镜一室', WeriteReportStatus = 1")));
    HeldExam held;
    held.StudyId = module.PatiengQry.AsInteger(QStringLiteral("StudyID"));
    ExamInHand().Hold(held);
    prompts.shown.clear();
    action->trigger();
    QVERIFY2(prompts.shown.isEmpty(), qPrintable(prompts.texts().join('\n')));
    QVERIFY(repform()->isVisible());
    QVERIFY(!repform()->frxpt.prepared().isEmpty());
    QVERIFY(q.exec(QStringLiteral("SELECT 报告格式 FROM 检查信息")) && q.next());
    QCOMPARE(q.value(0).toString(), pf.file(QStringLiteral("ReportFormat/胃镜B5.fr3")));
}

QTEST_MAIN(TestMainformReport)
#include "test_mainform_report.moc"
