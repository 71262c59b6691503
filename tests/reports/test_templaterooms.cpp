// The template tree all rooms share, written by two rooms (each its own process) at the same
// moment, round after round: a leaf deleted while the other room adds a row below it, one node saved
// by both at the version both read, the first root of a new type added by both. Each round has one
// outcome that holds, and the table never keeps a row below a row that is gone.
#include "dbfixture.h"
#include "reports/templatetree.h"
#include "roomprocess.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

int scalar(QSqlDatabase db, const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
}

int orphans(QSqlDatabase db) {
    return scalar(db, QStringLiteral("SELECT count(*) FROM 模板 c WHERE c.fid <> 0 AND NOT EXISTS "
                                     "(SELECT 1 FROM 模板 p WHERE p.modid = c.fid)"));
}

struct Rooms {
    explicit Rooms(const sdtest::ProgramFolder& pf)
        : one(pf, QStringLiteral("一室")), two(pf, QStringLiteral("二室")) {}
    bool started() const { return one.Started() && two.Started(); }
    sdtest::RoomProcess one, two;
};

} // namespace

class TestTemplateRooms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deleteAgainstAddBelow_data() { sdtest::addEngineRows(); }
    void deleteAgainstAddBelow();
    void twoSavesOfOneNode_data() { sdtest::addEngineRows(); }
    void twoSavesOfOneNode();
    void twoFirstRootsOfOneType_data() { sdtest::addEngineRows(); }
    void twoFirstRootsOfOneType();
};

// One room deletes a leaf while the other adds a row below it: one of them is told it succeeded,
// the other is told why not, and no row is left below a deleted one.
void TestTemplateRooms::deleteAgainstAddBelow() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    TemplateTreeStore store(db);
    const int root = store.FindTemplateRoot(QStringLiteral("胃镜"));
    QVERIFY(root > 0);
    Rooms r(pf);
    QVERIFY(r.started());
    constexpr int kRounds = 400;
    int deleted = 0, added = 0, faults = 0;
    for (int round = 0; round < kRounds; ++round) {
        const int leaf = store.AddNode(root, QStringLiteral("叶%1").arg(round), QString(), QString());
        QVERIFY(leaf > 0);
        const bool oneDeletes = round % 2 == 0;
        const auto [a, b] = sdtest::TellAtOnce(
            r.one,
            oneDeletes ? QStringLiteral("tdelete %1").arg(leaf) : QStringLiteral("tadd %1 子").arg(leaf),
            r.two,
            oneDeletes ? QStringLiteral("tadd %1 子").arg(leaf) : QStringLiteral("tdelete %1").arg(leaf),
            (round / 2) % 2);
        const QString del = oneDeletes ? a : b, add = oneDeletes ? b : a;
        const bool wasDeleted = del == QStringLiteral("deleted");
        const bool wasAdded = add.startsWith(QStringLiteral("added "));
        // Exactly one: deleted and the add told the parent is gone, or added and the delete told of
        // the child in the Part's words.
        const bool sound = wasDeleted ? add == QStringLiteral("refused ") + TemplateParentGoneText()
                                      : wasAdded && del == QStringLiteral("children");
        deleted += wasDeleted;
        added += wasAdded;
        if (!sound) {
            ++faults;
            qWarning("round %d: delete %s | add %s", round, qPrintable(del), qPrintable(add));
        }
    }
    const int left = orphans(db);
    qInfo("rounds %d: deleted %d, added below %d; faults %d, rows below a deleted row %d", kRounds, deleted,
          added, faults, left);
    QCOMPARE(faults, 0);
    QCOMPARE(left, 0);
    QVERIFY(deleted > 0 && added > 0);
}

// Both rooms save one node at the version both read: one is told "updated", the other is refused
// and shown the first one's text, which is what the table keeps.
void TestTemplateRooms::twoSavesOfOneNode() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    TemplateTreeStore store(db);
    const int node = store.AddNode(store.FindTemplateRoot(QStringLiteral("胃镜")), QStringLiteral("结点"),
                                   QString(), QString());
    QVERIFY(node > 0);
    Rooms r(pf);
    QVERIFY(r.started());
    constexpr int kRounds = 400;
    int wins[2] = {0, 0}, faults = 0;
    for (int round = 0; round < kRounds; ++round) {
        const qint64 version = store.Row(node)->version;
        const QString textOne = QStringLiteral("一室%1").arg(round),
                      textTwo = QStringLiteral("二室%1").arg(round);
        const auto [a, b] = sdtest::TellAtOnce(
            r.one, QStringLiteral("tupdate %1 %2 %3").arg(node).arg(version).arg(textOne), r.two,
            QStringLiteral("tupdate %1 %2 %3").arg(node).arg(version).arg(textTwo), round % 2);
        const bool oneWon = a.startsWith(QStringLiteral("updated ")),
                   twoWon = b.startsWith(QStringLiteral("updated "));
        const QString winner = oneWon ? textOne : textTwo;
        const QString loser = oneWon ? b : a;
        const QString stored = store.Row(node)->contentA;
        // The refusal carries the version and the text stored now: the winner's.
        const bool sound =
            oneWon != twoWon && loser.startsWith(QStringLiteral("changed ")) &&
            loser.section(QLatin1Char(' '), 2) == winner && stored == winner &&
            loser.section(QLatin1Char(' '), 1, 1) == (oneWon ? a : b).section(QLatin1Char(' '), 1, 1);
        if (oneWon != twoWon)
            ++wins[oneWon ? 0 : 1];
        if (!sound) {
            ++faults;
            qWarning("round %d: %s | %s, stored %s", round, qPrintable(a), qPrintable(b), qPrintable(stored));
        }
    }
    qInfo("rounds %d: saved by 一室 %d, by 二室 %d; faults %d", kRounds, wins[0], wins[1], faults);
    QCOMPARE(faults, 0);
}

// Both rooms add the first root of one new type: one adds it, the other finds it, both then work
// on that one root, and the type never has two.
void TestTemplateRooms::twoFirstRootsOfOneType() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    Rooms r(pf);
    QVERIFY(r.started());
    constexpr int kRounds = 400;
    int wins[2] = {0, 0}, faults = 0;
    for (int round = 0; round < kRounds; ++round) {
        const QString type = QStringLiteral("新类型%1").arg(round);
        const auto [a, b] = sdtest::TellAtOnce(r.one, QStringLiteral("troot ") + type, r.two,
                                               QStringLiteral("troot ") + type, round % 2);
        const int roots =
            scalar(db, QStringLiteral("SELECT count(*) FROM 模板 WHERE 名称 = ? AND 检查类型 = 1"), {type});
        const bool oneAdded = a.startsWith(QStringLiteral("added ")),
                   twoAdded = b.startsWith(QStringLiteral("added "));
        const bool sound = roots == 1 && oneAdded != twoAdded &&
                           (oneAdded ? b : a).startsWith(QStringLiteral("exists ")) &&
                           a.section(QLatin1Char(' '), 1) == b.section(QLatin1Char(' '), 1);
        if (oneAdded != twoAdded)
            ++wins[oneAdded ? 0 : 1];
        if (!sound) {
            ++faults;
            qWarning("round %d: %s | %s, roots %d", round, qPrintable(a), qPrintable(b), roots);
        }
    }
    qInfo("rounds %d: root added by 一室 %d, by 二室 %d; faults %d", kRounds, wins[0], wins[1], faults);
    QCOMPARE(faults, 0);
}

QTEST_GUILESS_MAIN(TestTemplateRooms)
#include "test_templaterooms.moc"
