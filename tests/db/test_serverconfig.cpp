// Site settings in ServerConfig on both engines: a name has one row however often and however many
// stations write it.
#include "core/datalink.h"
#include "core/db/serverconfig.h"
#include "dbfixture.h"

#include <QSqlQuery>
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Writes and reads named settings through WriteServerConfigValue and ReadServerConfigValue and
// counts the rows with rowsNamed, which gives -1 when its query fails. The first test goes through
// one name step by step: missing, written, rewritten, emptied, and finally with the table gone.
// The second lets several threads, each with its own connection, write the same names at the same
// moment. In both a name must end up with exactly one row.
int rowsNamed(QSqlDatabase db, const QString& name) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT count(*) FROM ServerConfig WHERE cName = ?"));
    q.addBindValue(name);
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class TestServerConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { sdtest::addEngineRows(); }
    void writeRewriteAndRead();
    void stationsWritingAtOnceMakeOneRow();
};

void TestServerConfig::writeRewriteAndRead() {
    QFETCH_GLOBAL(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf, false);
    QSqlDatabase db = site.db();
    const QString name = QStringLiteral("Address_PatientID");

    // Starts with a value in it, so the read proves that a missing row counts as success and
    // empties the variable.
    QString value = QStringLiteral("stale"), error;
    QVERIFY(ReadServerConfigValue(db, name, &value, &error));
    QVERIFY(value.isEmpty());

    QVERIFY(WriteServerConfigValue(db, name, QStringLiteral("http://pacs/view?pid="), &error));
    QCOMPARE(rowsNamed(db, name), 1);
    // The address contains quotes and an ampersand, and must be read back unchanged from the same
    // single row.
    QVERIFY(WriteServerConfigValue(db, name, QStringLiteral("http://pacs2/v?id='x'&a=1"), &error));
    QCOMPARE(rowsNamed(db, name), 1);
    QCOMPARE(ReadServerConfigValue(db, name), QStringLiteral("http://pacs2/v?id='x'&a=1"));
    QVERIFY(WriteServerConfigValue(db, name, QString(), &error));
    QCOMPARE(ReadServerConfigValue(db, name), QString());

    // A failing statement is told apart from a missing row.
    QSqlQuery q(db);
    // (On PostgreSQL the view 检查档案 reads the table and goes with it.)
    QVERIFY(q.exec(engine == QLatin1String("postgres") ? QStringLiteral("DROP TABLE ServerConfig CASCADE")
                                                       : QStringLiteral("DROP TABLE ServerConfig")));
    QVERIFY(!ReadServerConfigValue(db, name, &value, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!WriteServerConfigValue(db, name, QStringLiteral("x"), &error));
}

void TestServerConfig::stationsWritingAtOnceMakeOneRow() {
    QFETCH_GLOBAL(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf, false);
    // Taken before the threads start. They need the link and not the open connection, because a
    // QSqlDatabase connection may be used only in the thread that created it.
    const DataLink link = site.link();
    constexpr int kStations = 6;
    constexpr int kRounds = 15;
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> stations;
    // Sized in advance: each thread writes to its own slot and the vector does not move, so no
    // lock is needed.
    std::vector<QString> errors(kStations);
    for (int s = 0; s < kStations; ++s)
        stations.emplace_back([&, s] {
            const QString conn = QStringLiteral("station%1").arg(s);
            {
                QString e;
                if (!OpenDataLink(link, conn, &e)) {
                    errors[s] = e;
                    ++failures;
                    // A station that cannot connect must count as ready too, or the others would
                    // wait for it for ever.
                    ++ready;
                    return;
                }
                QSqlDatabase db = QSqlDatabase::database(conn, false);
                ++ready;
                // Holds every station until all six are connected, so that their first writes of a
                // new name collide.
                while (ready < kStations)
                    std::this_thread::yield();
                // Fifteen names with six writers each give fifteen chances for two stations to
                // insert the same new row.
                for (int r = 0; r < kRounds; ++r)
                    if (!WriteServerConfigValue(db, QStringLiteral("名称%1").arg(r),
                                                QStringLiteral("站%1").arg(s), &e)) {
                        errors[s] = e;
                        ++failures;
                    }
                db.close();
            }
            // The inner block has ended, so db is gone by now, as removeDatabase requires of a
            // connection still held in a variable.
            QSqlDatabase::removeDatabase(conn);
        });
    for (auto& t : stations)
        t.join();
    // Checked after the join, in the test's own thread, where the QtTest macros can end the test.
    QVERIFY2(failures == 0, qPrintable(QStringList(errors.begin(), errors.end()).join(QLatin1Char('\n'))));
    for (int r = 0; r < kRounds; ++r) {
        const QString name = QStringLiteral("名称%1").arg(r);
        QCOMPARE(rowsNamed(site.db(), name), 1);
        // Any of the six stations may have written last, so just the common start 站 is checked.
        QVERIFY(ReadServerConfigValue(site.db(), name).startsWith(QStringLiteral("站")));
    }
}

QTEST_GUILESS_MAIN(TestServerConfig)
#include "test_serverconfig.moc"
