// Two rooms, each its own process, open one examination at the same moment through every way in,
// round after round: exactly one of them holds it; the holder's correction passes while the other
// room's archive write, told at the same moment, is refused, and so is the other room's save. A room
// that opens a second examination lets the first go in the same step, and a room started again after
// a crash holds nothing: the other room, told at that moment, gets the examination then or at once
// after, and never while the first room still has it.
#include "dbfixture.h"
#include "roomprocess.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

// The examinations the room holds a mark on ("w": write, "c": capture), by StudyId.
QStringList marksOf(QSqlDatabase db, const QString& room, const char* mark) {
    const QString column = QLatin1String(mark) == QLatin1String("w") ? QStringLiteral("WeriteReportStatus")
                                                                     : QStringLiteral("capReportstatus");
    return sdtest::QueryColumn(
        db,
        QStringLiteral("SELECT StudyId FROM 检查信息 WHERE LastEditRoom = ? AND %1 = 1 "
                       "ORDER BY StudyId")
            .arg(column),
        {room}, QStringLiteral("StudyId"));
}

bool resetMarks(QSqlDatabase db) {
    return QSqlQuery(db).exec(QStringLiteral(
        "UPDATE 检查信息 SET capReportstatus = 0, WeriteReportStatus = 0, LastEditRoom = NULL"));
}

int addStudy(QSqlDatabase db, const QString& accnu) {
    return sdtest::AddStudy(db, QStringLiteral("病人") + accnu,
                            {{QStringLiteral("档案号"), accnu},
                             {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                             {QStringLiteral("ImageDir"), QStringLiteral("\\2026\\12\\16\\") + accnu}});
}

const QStringList kWays = {QStringLiteral("daylist"), QStringLiteral("capture"), QStringLiteral("search"),
                           QStringLiteral("archive"), QStringLiteral("queue")};

} // namespace

class TestTwoRooms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneHolderEachRound_data() { sdtest::addEngineRows(); }
    void oneHolderEachRound();
    void openingAnotherLetsTheFirstGo_data() { sdtest::addEngineRows(); }
    void openingAnotherLetsTheFirstGo();
    void restartedRoomHoldsNothing_data() { sdtest::addEngineRows(); }
    void restartedRoomHoldsNothing();
};

void TestTwoRooms::oneHolderEachRound() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    const int study = addStudy(site.db(), QStringLiteral("R1"));
    QVERIFY(study > 0);
    sdtest::RoomProcess one(pf, QStringLiteral("一室")), two(pf, QStringLiteral("二室"));
    QVERIFY(one.Started() && two.Started());
    sdtest::RoomProcess* rooms[2] = {&one, &two};
    constexpr int kRounds = 400;
    int wins[2] = {0, 0};
    for (int round = 0; round < kRounds; ++round) {
        // Nobody holds it at the start of a round.
        QVERIFY(resetMarks(site.db()));
        const QString open = QStringLiteral("open %1 %2").arg(study).arg(kWays[round % kWays.size()]);
        // Who is told first alternates, so each room wins rounds.
        const auto [a, b] = sdtest::TellAtOnce(one, open, two, open, round % 2);
        const bool heldA = a.startsWith(QStringLiteral("held ")), heldB = b.startsWith(QStringLiteral("held "));
        QVERIFY2(heldA != heldB, qPrintable(QStringLiteral("round %1: %2 | %3").arg(round).arg(a, b)));
        const int holder = heldA ? 0 : 1;
        sdtest::RoomProcess& mine = *rooms[holder];
        sdtest::RoomProcess& other = *rooms[1 - holder];
        ++wins[holder];
        QVERIFY2((heldA ? b : a).contains(mine.Room()), qPrintable(heldA ? b : a));
        QString version = (heldA ? a : b).section(QLatin1Char(' '), 1, 1);
        // At the same moment the holder corrects the registration in the patient form and the other
        // room writes the case from its archive, as read at that version: the correction passes,
        // the archive's write is refused.
        const auto [corrected, edited] =
            sdtest::TellAtOnce(mine, QStringLiteral("correct %1 本室%2").arg(study).arg(round), other,
                               QStringLiteral("edit %1 %2 别室%3").arg(study).arg(version).arg(round));
        QVERIFY2(corrected == QStringLiteral("corrected %1").arg(version.toLongLong() + 1), qPrintable(corrected));
        QVERIFY2(edited.startsWith(QStringLiteral("refused ")), qPrintable(edited));
        version = corrected.section(QLatin1Char(' '), 1, 1);
        // The other room's stale window saves at the version the holder has now: refused.
        const QString stale =
            other.Ask(QStringLiteral("save %1 %2 别室%3").arg(study).arg(version).arg(round));
        QVERIFY2(stale.startsWith(QStringLiteral("refused ")), qPrintable(stale));
        const QString saved =
            mine.Ask(QStringLiteral("save %1 %2 本室%3").arg(study).arg(version).arg(round));
        QVERIFY2(saved.startsWith(QStringLiteral("saved ")), qPrintable(saved));
        for (const char* column : {"内镜所见", "临床诊断"})
            QCOMPARE(sdtest::QueryColumn(site.db(),
                                         QStringLiteral("SELECT %1 FROM 检查信息 WHERE StudyId = ?").arg(column),
                                         {study}, QString::fromUtf8(column)),
                     QStringList{QStringLiteral("本室%1").arg(round)});
        QVERIFY(!sdtest::QueryColumn(site.db(), QStringLiteral("SELECT 镜下诊断 FROM 检查信息 WHERE StudyId = ?"),
                                     {study}, QStringLiteral("镜下诊断"))
                     .value(0)
                     .startsWith(QStringLiteral("别室")));
    }
    qInfo("holders: %d / %d", wins[0], wins[1]);
    QVERIFY(wins[0] > 0 && wins[1] > 0);
}

// The first room holds X and opens Y for work the same way while the second room opens X: the first
// holds Y with X let go in the same step; the second gets X at once or, refused while the first still
// held it, right after. Each room ends with one write mark, on its examination in hand.
void TestTwoRooms::openingAnotherLetsTheFirstGo() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    const int x = addStudy(site.db(), QStringLiteral("X1")), y = addStudy(site.db(), QStringLiteral("Y1"));
    QVERIFY(x > 0 && y > 0);
    sdtest::RoomProcess one(pf, QStringLiteral("一室")), two(pf, QStringLiteral("二室"));
    QVERIFY(one.Started() && two.Started());
    sdtest::RoomProcess* rooms[2] = {&one, &two};
    constexpr int kRounds = 300;
    int atOnce = 0, after = 0, faults = 0;
    for (int round = 0; round < kRounds; ++round) {
        QVERIFY(resetMarks(site.db()));
        sdtest::RoomProcess& first = *rooms[round % 2];
        sdtest::RoomProcess& second = *rooms[1 - round % 2];
        const QString way = kWays[(round / 2) % kWays.size()];
        const QString held = first.Ask(QStringLiteral("open %1 %2").arg(x).arg(way));
        QVERIFY2(held.startsWith(QStringLiteral("held ")), qPrintable(held));
        const auto [moved, taken] =
            sdtest::TellAtOnce(first, QStringLiteral("open %1 %2").arg(y).arg(way), second,
                               QStringLiteral("open %1 daylist").arg(x), (round / 2) % 2);
        QVERIFY2(moved.startsWith(QStringLiteral("held ")), qPrintable(moved));
        if (taken.startsWith(QStringLiteral("held "))) {
            ++atOnce;
        } else {
            // Refused only while the first room still held X, and then in its name.
            QVERIFY2(taken.contains(first.Room()), qPrintable(taken));
            const QString again = second.Ask(QStringLiteral("open %1 daylist").arg(x));
            if (!again.startsWith(QStringLiteral("held "))) {
                ++faults;
                qWarning("round %d: %s", round, qPrintable(again));
            }
            ++after;
        }
        const QStringList firstWrites = marksOf(site.db(), first.Room(), "w");
        const QStringList secondWrites = marksOf(site.db(), second.Room(), "w");
        if (firstWrites != QStringList{QString::number(y)} ||
            secondWrites != QStringList{QString::number(x)}) {
            ++faults;
            qWarning("round %d: %s %s, %s %s", round, qPrintable(first.Room()),
                     qPrintable(firstWrites.join(',')), qPrintable(second.Room()),
                     qPrintable(secondWrites.join(',')));
        }
        // The capture mark, when the way took one, went along to Y.
        QVERIFY(!marksOf(site.db(), first.Room(), "c").contains(QString::number(x)));
    }
    qInfo("rounds %d: the other room opened the first examination at once %d, right after %d; faults %d",
          kRounds, atOnce, after, faults);
    QCOMPARE(faults, 0);
    QVERIFY(atOnce + after == kRounds);
}

// The first room holds X and ends without quitting; started again, it clears its marks while the
// second room opens X: the second gets X then or right after, the restarted room holds nothing, and
// its start never clears the second room's marks.
void TestTwoRooms::restartedRoomHoldsNothing() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    const int x = addStudy(site.db(), QStringLiteral("X1")), y = addStudy(site.db(), QStringLiteral("Y1"));
    QVERIFY(x > 0 && y > 0);
    sdtest::RoomProcess two(pf, QStringLiteral("二室"));
    QVERIFY(two.Started());
    constexpr int kRounds = 100;
    int atOnce = 0, after = 0, faults = 0;
    for (int round = 0; round < kRounds; ++round) {
        QVERIFY(resetMarks(site.db()));
        // The second room works on Y, and opens X for work the moment the first room starts again.
        QVERIFY(two.Ask(QStringLiteral("open %1 daylist").arg(y)).startsWith(QStringLiteral("held ")));
        {
            sdtest::RoomProcess crashed(pf, QStringLiteral("一室"));
            QVERIFY(crashed.Started());
            const QString held =
                crashed.Ask(QStringLiteral("open %1 %2").arg(x).arg(kWays[round % kWays.size()]));
            QVERIFY2(held.startsWith(QStringLiteral("held ")), qPrintable(held));
            crashed.Kill();
        }
        QVERIFY(two.Ask(QStringLiteral("open %1 daylist").arg(x)).contains(QStringLiteral("一室")));
        QVERIFY(two.Ask(QStringLiteral("open %1 daylist").arg(y)).startsWith(QStringLiteral("held ")));
        sdtest::RoomProcess restarted(pf, QStringLiteral("一室"));
        QVERIFY(restarted.Started());
        // Connected and waiting: its start and the second room's opening are told at once.
        QVERIFY(restarted.Ask(QStringLiteral("noop")) == QStringLiteral("unknown"));
        const auto [started, taken] = sdtest::TellAtOnce(restarted, QStringLiteral("start"), two,
                                                         QStringLiteral("open %1 capture").arg(x), round % 2);
        QVERIFY2(started == QStringLiteral("started"), qPrintable(started));
        if (taken.startsWith(QStringLiteral("held "))) {
            ++atOnce;
        } else {
            QVERIFY2(taken.contains(QStringLiteral("一室")), qPrintable(taken));
            ++after;
            if (!two.Ask(QStringLiteral("open %1 capture").arg(x)).startsWith(QStringLiteral("held "))) {
                ++faults;
                qWarning("round %d: not opened after the restart", round);
            }
        }
        const QStringList restartedMarks =
            marksOf(site.db(), QStringLiteral("一室"), "w") + marksOf(site.db(), QStringLiteral("一室"), "c");
        if (!restartedMarks.isEmpty() ||
            marksOf(site.db(), two.Room(), "w") != QStringList{QString::number(x)} ||
            marksOf(site.db(), two.Room(), "c") != QStringList{QString::number(x)}) {
            ++faults;
            qWarning("round %d: marks of the restarted room %s", round, qPrintable(restartedMarks.join(',')));
        }
    }
    qInfo(
        "rounds %d: the other room opened the examination at once %d, right after the restart %d; faults %d",
        kRounds, atOnce, after, faults);
    QCOMPARE(faults, 0);
}

QTEST_GUILESS_MAIN(TestTwoRooms)
#include "test_tworooms.moc"
