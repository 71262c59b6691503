// The one gate of every write to an examination: a claim of the examination in hand needs this
// room's hold at the held version, a claim of a listed row needs the row free of other rooms (and
// still at the version read, when one was); a write bumps the version and the holder follows it; a
// refusal or a failing write changes nothing.
#include "core/db/routines.h"
#include "core/examinhand.h"
#include "core/db/query.h"
#include "dbfixture.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

const QString kRoom = QStringLiteral("一室");

} // namespace

class TestExamInHand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void claimsOverRowStates_data() { sdtest::addEngineRows(); }
    void claimsOverRowStates();
    void failedWriteKeepsTheVersion_data() { sdtest::addEngineRows(); }
    void failedWriteKeepsTheVersion();
    void boundWindowFollowsNoOtherExamination();
};

void TestExamInHand::claimsOverRowStates() {
    QFETCH(QString, engine);
    enum Claim { InHand, AnyRow, RowAtVersion };
    struct Case {
        const char* state;
        const char* change; // what happened to the row since this room read it at version 0
        qint64 versionNow;  // the row's version after it
        // The outcome per claim: empty = written; else the refusal ("@": naming the other room).
        const char* outcome[3];
    };
    const Case cases[] = {
        {"held here", "UPDATE 检查信息 SET WeriteReportStatus = 1", 0, {"", "", ""}},
        {"free", "UPDATE 检查信息 SET LastEditRoom = NULL", 0, {"stale", "", ""}},
        {"held by another room",
         "UPDATE 检查信息 SET LastEditRoom = '二室', capReportstatus = 1",
         0,
         {"stale@", "held@", "held@"}},
        {"taken and given back", "UPDATE 检查信息 SET LastEditRoom = '二室'", 0, {"stale", "", ""}},
        {"written since",
         "UPDATE 检查信息 SET WeriteReportStatus = 1, RowVersion = 1",
         1,
         {"stale", "", "stale"}},
        {"gone", "DELETE FROM 检查信息", 0, {"gone", "gone", "gone"}},
    };
    auto column = [](QSqlDatabase db, const char* name) {
        return sdtest::QueryColumn(db, QStringLiteral("SELECT %1 FROM 检查信息").arg(QString::fromUtf8(name)),
                                   {}, QString::fromUtf8(name));
    };
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    for (const Case& c : cases)
        for (int claim : {InHand, AnyRow, RowAtVersion}) {
            const QString what = QStringLiteral("%1, claim %2").arg(QString::fromUtf8(c.state)).arg(claim);
            QVERIFY(QSqlQuery(site.db()).exec(QStringLiteral("DELETE FROM 检查信息")));
            const int id = sdtest::AddStudy(site.db(), QStringLiteral("甲"),
                                            {{QStringLiteral("档案号"), QStringLiteral("W1")},
                                             {QStringLiteral("LastEditRoom"), kRoom},
                                             {QStringLiteral("内镜所见"), QStringLiteral("旧")}});
            ResetExamHolders();
            if (claim == InHand) {
                HeldExam h;
                h.StudyId = id;
                ExamInHand().Hold(h);
            }
            QVERIFY2(QSqlQuery(site.db()).exec(QString::fromUtf8(c.change)), qPrintable(what));
            const StudyClaim sc = claim == InHand   ? InHandClaim(id, kRoom)
                                  : claim == AnyRow ? RowClaim(id, kRoom)
                                                    : RowClaim(id, kRoom, 0);
            QString error;
            qint64 version = -1;
            const bool ok = WriteStudyColumns(site.db(), sc, {QStringLiteral("内镜所见")},
                                              {QStringLiteral("新")}, &error, &version);
            const QString outcome = QString::fromUtf8(c.outcome[claim]);
            const QString text = outcome == QStringLiteral("gone")
                                     ? QStringLiteral("检查记录不存在: %1").arg(id)
                                 : outcome == QStringLiteral("held@") ? MarkHeldText(QStringLiteral("二室"))
                                 : outcome == QStringLiteral("stale@") ? StaleSaveText(QStringLiteral("二室"))
                                 : outcome == QStringLiteral("stale") ? StaleSaveText(QString())
                                                                      : QString();
            QVERIFY2(ok == text.isEmpty(), qPrintable(what + QStringLiteral(": ") + error));
            QCOMPARE(error, text);
            if (outcome == QStringLiteral("gone"))
                continue;
            QCOMPARE(column(site.db(), "内镜所见"),
                     QStringList{ok ? QStringLiteral("新") : QStringLiteral("旧")});
            QCOMPARE(column(site.db(), "RowVersion"),
                     QStringList{QString::number(c.versionNow + (ok ? 1 : 0))});
            if (!ok) {
                QCOMPARE(ExamInHand().Held().Version, 0);
                continue;
            }
            QCOMPARE(version, c.versionNow + 1);
            // The holder follows the row it holds: the hand's next write passes.
            if (claim == InHand) {
                QCOMPARE(ExamInHand().Held().Version, version);
                QVERIFY2(WriteStudyColumns(site.db(), InHandClaim(id, kRoom), {QStringLiteral("镜下诊断")},
                                           {QStringLiteral("x")}, &error),
                         qPrintable(error));
            }
        }
    ResetExamHolders();
}

// A write that fails after the claim leaves the row and its version as they were; a window whose
// copy is older than the one in hand, or that shows a row this room does not hold, writes nothing.
void TestExamInHand::failedWriteKeepsTheVersion() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    const int id = sdtest::AddStudy(site.db(), QStringLiteral("甲"),
                                    {{QStringLiteral("档案号"), QStringLiteral("W1")},
                                     {QStringLiteral("LastEditRoom"), kRoom},
                                     {QStringLiteral("WeriteReportStatus"), 1}});
    ResetExamHolders();
    HeldExam h;
    h.StudyId = id;
    h.Version = 0;
    ExamInHand().Hold(h);
    QString error;
    bool refused = true;
    QVERIFY(!WriteStudy(
        site.db(), InHandClaim(id, kRoom),
        [&](QString* e) {
            DbQuery q(site.db());
            return ExecBound(q, QStringLiteral("UPDATE 检查信息 SET 内镜所见 = '新'"), {}, e) &&
                   ExecBound(q, QStringLiteral("UPDATE 没有的表 SET a = 1"), {}, e);
        },
        &error, nullptr, &refused));
    QVERIFY(!error.isEmpty());
    QVERIFY(!refused);
    // The claiming statement itself fails (a column the table lacks): a failure, not a refusal.
    StudyClaim badColumn = InHandClaim(id, kRoom);
    badColumn.columns = {QStringLiteral("内镜所见"), QStringLiteral("没有的列")};
    badColumn.values = {QStringLiteral("新"), 1};
    refused = true;
    error.clear();
    QVERIFY(!WriteStudy(site.db(), badColumn, nullptr, &error, nullptr, &refused));
    QVERIFY(!error.isEmpty());
    QVERIFY(!refused);
    QCOMPARE(sdtest::QueryColumn(site.db(), QStringLiteral("SELECT RowVersion FROM 检查信息"), {},
                                 QStringLiteral("RowVersion")),
             QStringList{QStringLiteral("0")});
    QCOMPARE(sdtest::QueryColumn(site.db(),
                                 QStringLiteral("SELECT coalesce(内镜所见, '') AS t FROM 检查信息"), {},
                                 QStringLiteral("t")),
             QStringList{QString()});
    QCOMPARE(ExamInHand().Held().Version, 0);

    // The archive's copy read at version 0 while the hand is at 1: refused before anything runs.
    QVERIFY(WriteStudyColumns(site.db(), InHandClaim(id, kRoom), {QStringLiteral("内镜所见")},
                              {QStringLiteral("a")}));
    QCOMPARE(ExamInHand().Held().Version, 1);
    QVERIFY(!WriteStudyColumns(site.db(), RowClaim(id, kRoom, 0), {QStringLiteral("内镜所见")},
                               {QStringLiteral("b")}, &error));
    QCOMPARE(error, StaleSaveText(QString()));
    QVERIFY(!WriteStudy(site.db(), RowClaim(id, kRoom, 0), nullptr, &error, nullptr, &refused));
    QVERIFY(refused);
    // A write for the hand naming another examination.
    QVERIFY(!WriteStudyColumns(site.db(), InHandClaim(id + 1, kRoom), {QStringLiteral("内镜所见")},
                               {QStringLiteral("c")}, &error));
    QCOMPARE(error, kNotInHandText);
    QCOMPARE(sdtest::QueryColumn(site.db(), QStringLiteral("SELECT 内镜所见 FROM 检查信息"), {},
                                 QStringLiteral("内镜所见")),
             QStringList{QStringLiteral("a")});
    ResetExamHolders();
}

// A binding stands only while its examination is in hand and no opening runs; the leave callback
// comes once, for another examination or a release, never for the same one held again.
void TestExamInHand::boundWindowFollowsNoOtherExamination() {
    ResetExamHolders();
    HeldExam a;
    a.StudyId = 7;
    a.Accession = QStringLiteral("W1");
    a.PatientName = QStringLiteral("甲");
    a.Version = 3;
    ExamInHand().Hold(a);
    const BoundStudy bound = BindToExamInHand();
    QCOMPARE(bound.StudyId, 7);
    QCOMPARE(bound.Version, qint64(3));
    QVERIFY(BoundStudyStands(bound));

    QObject window;
    int left = 0;
    WhenExamInHandLeaves(&window, bound.StudyId, [&] { ++left; });
    a.Version = 4; // saved here: the same examination, held again
    ExamInHand().Hold(a);
    QCOMPARE(left, 0);
    ExamInHand().BeginOpening();
    QString refusal;
    QVERIFY(!BoundStudyStands(bound, &refusal));
    QVERIFY2(refusal.contains(QStringLiteral("甲（W1）")), qPrintable(refusal));
    HeldExam b;
    b.StudyId = 8;
    b.Accession = QStringLiteral("W2");
    b.PatientName = QStringLiteral("乙");
    ExamInHand().Hold(b);
    ExamInHand().EndOpening();
    QCOMPARE(left, 1);
    QVERIFY(!BoundStudyStands(bound, &refusal));
    QVERIFY2(refusal.contains(QStringLiteral("甲（W1）")) && refusal.contains(QStringLiteral("乙（W2）")),
             qPrintable(refusal));
    ExamInHand().Hold(a); // 甲 back in hand: the old window stays refused only by its own choice
    ExamInHand().Release();
    QCOMPARE(left, 1);
    QVERIFY(!BoundStudyStands(BindToExamInHand(), &refusal));
    QVERIFY(!refusal.isEmpty());
    ResetExamHolders();
}

QTEST_GUILESS_MAIN(TestExamInHand)
#include "test_examinhand.moc"
