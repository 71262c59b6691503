// Two rooms, each its own process, open one examination at the same moment through every way in,
// round after round: exactly one of them holds it; the holder's correction passes while the other
// room's archive write, told at the same moment, is refused, and so is the other room's save.
#include "dbfixture.h"

#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

namespace {

QString readLine(QProcess& p) {
    while (!p.canReadLine())
        if (!p.waitForReadyRead(30000))
            return QStringLiteral("timeout: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readLine()).trimmed();
}

} // namespace

class TestTwoRooms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneHolderEachRound_data() { sdtest::addEngineRows(); }
    void oneHolderEachRound();
};

void TestTwoRooms::oneHolderEachRound() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    const int study = sdtest::AddStudy(site.db(), QStringLiteral("甲"),
                                       {{QStringLiteral("档案号"), QStringLiteral("R1")},
                                        {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                                        {QStringLiteral("ImageDir"), QStringLiteral("\\2026\\12\\16\\R1")}});
    QVERIFY(study > 0);
    const QStringList rooms = {QStringLiteral("一室"), QStringLiteral("二室")};
    QList<QProcess*> procs;
    for (const QString& room : rooms) {
        auto* p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SCOPEDESK_HOME"), pf.path());
        p->setProcessEnvironment(env);
        p->start(sdtest::binDir() + QStringLiteral("/sd-room-open"), {pf.file(QStringLiteral("Connect_Local.udl")), room});
        QVERIFY(p->waitForStarted());
        procs << p;
    }
    const QStringList ways = {QStringLiteral("daylist"), QStringLiteral("capture"), QStringLiteral("search"),
                              QStringLiteral("archive"), QStringLiteral("queue")};
    constexpr int kRounds = 400;
    int wins[2] = {0, 0};
    for (int round = 0; round < kRounds; ++round) {
        // Nobody holds it at the start of a round.
        QVERIFY(QSqlQuery(site.db()).exec(
            QStringLiteral("UPDATE 检查信息 SET capReportstatus = 0, WeriteReportStatus = 0, LastEditRoom = NULL")));
        const QByteArray open =
            QStringLiteral("open %1 %2\n").arg(study).arg(ways[round % ways.size()]).toUtf8();
        // Both are told at once; who is told first alternates, so each room wins rounds.
        // QProcess sends on its own schedule: both lines are pushed out before either answer is read.
        procs[round % 2]->write(open);
        procs[1 - round % 2]->write(open);
        procs[round % 2]->waitForBytesWritten(5000);
        procs[1 - round % 2]->waitForBytesWritten(5000);
        const QString a = readLine(*procs[0]), b = readLine(*procs[1]);
        const bool heldA = a.startsWith(QStringLiteral("held ")), heldB = b.startsWith(QStringLiteral("held "));
        QVERIFY2(heldA != heldB, qPrintable(QStringLiteral("round %1: %2 | %3").arg(round).arg(a, b)));
        const int holder = heldA ? 0 : 1;
        ++wins[holder];
        QVERIFY2((heldA ? b : a).contains(rooms[holder]), qPrintable(heldA ? b : a));
        QString version = (heldA ? a : b).section(QLatin1Char(' '), 1, 1);
        // At the same moment the holder corrects the registration in the patient form and the other
        // room writes the case from its archive, as read at that version: the correction passes,
        // the archive's write is refused.
        procs[holder]->write(QStringLiteral("correct %1 本室%2\n").arg(study).arg(round).toUtf8());
        procs[1 - holder]->write(QStringLiteral("edit %1 %2 别室%3\n").arg(study).arg(version).arg(round).toUtf8());
        procs[holder]->waitForBytesWritten(5000);
        procs[1 - holder]->waitForBytesWritten(5000);
        const QString corrected = readLine(*procs[holder]), edited = readLine(*procs[1 - holder]);
        QVERIFY2(corrected == QStringLiteral("corrected %1").arg(version.toLongLong() + 1), qPrintable(corrected));
        QVERIFY2(edited.startsWith(QStringLiteral("refused ")), qPrintable(edited));
        version = corrected.section(QLatin1Char(' '), 1, 1);
        // The other room's stale window saves at the version the holder has now: refused.
        procs[1 - holder]->write(QStringLiteral("save %1 %2 别室%3\n").arg(study).arg(version).arg(round).toUtf8());
        const QString other = readLine(*procs[1 - holder]);
        QVERIFY2(other.startsWith(QStringLiteral("refused ")), qPrintable(other));
        procs[holder]->write(QStringLiteral("save %1 %2 本室%3\n").arg(study).arg(version).arg(round).toUtf8());
        const QString mine = readLine(*procs[holder]);
        QVERIFY2(mine.startsWith(QStringLiteral("saved ")), qPrintable(mine));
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
    for (QProcess* p : procs) {
        p->closeWriteChannel();
        QVERIFY(p->waitForFinished(10000));
        delete p;
    }
    qInfo("holders: %d / %d", wins[0], wins[1]);
    QVERIFY(wins[0] > 0 && wins[1] > 0);
}

QTEST_GUILESS_MAIN(TestTwoRooms)
#include "test_tworooms.moc"
