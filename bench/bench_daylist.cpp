// The day list on a database holding 200,000 examinations (budget: 30 ms per load), beside a bare
// indexed query of the same rows in the same run; then the registration save in its three modes
// (budget: 50 ms per save). Runs on SQLite, and on PostgreSQL too when SCOPEDESK_TEST_PG names a server.
#include "core/db/record.h"
#include "core/db/schema.h"
#include "core/db/seed.h"
#include "benchtime.h"
#include "dbfixture.h"
#include "patients/daylist.h"
#include "patients/registration.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Loads the site with `count` patients and one examination each, using two prepared statements run
// in turn: the patient insert returns the pid that the examination insert then binds. Returns
// false at the first failing row, with the database's message on stderr.
bool fill(QSqlDatabase db, int count) {
    const QStringList rooms{QStringLiteral("胃镜一室"), QStringLiteral("胃镜二室"),
                            QStringLiteral("肠镜一室"), QStringLiteral("肠镜二室")};
    const QDateTime start = QDateTime(QDate::currentDate().addDays(-730), QTime(8, 0));
    // One transaction spans all the rows, so the load pays for a single commit instead of one per
    // insert, 400,000 at the default size.
    db.transaction();
    QSqlQuery p(db), s(db);
    p.prepare(QStringLiteral("INSERT INTO 病人信息 (姓名, 性别, 年龄) VALUES (?, ?, ?) RETURNING pid"));
    s.prepare(
        QStringLiteral("INSERT INTO 检查信息 (pid, 档案号, 检查类型, 检查日期, LastEditDate, LastEditRoom, "
                       "内部编号) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < count; ++i) {
        p.addBindValue(QStringLiteral("病人%1").arg(i));
        p.addBindValue(i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
        p.addBindValue(20 + i % 60);
        if (!p.exec() || !p.next()) {
            std::fprintf(stderr, "%s\n", qPrintable(p.lastError().text()));
            return false;
        }
        const int pid = p.value(0).toInt();
        // The pid has to be read before this. finish() gives up the RETURNING result, so it is not
        // left open on the connection while the second insert runs.
        p.finish();
        // The newest examinations are today's, about 70 a day over two years.
        const QDateTime when = i >= count - 80 ? QDateTime::currentDateTime().addSecs(-(count - i) * 60)
                                               : start.addSecs(qint64(i) * 730 * 86400 / count);
        s.addBindValue(pid);
        s.addBindValue(QStringLiteral("W%1").arg(i, 8, 10, QLatin1Char('0')));
        s.addBindValue(i % 3 ? QStringLiteral("胃镜") : QStringLiteral("肠镜"));
        s.addBindValue(DbDateTime(when));
        s.addBindValue(DbDateTime(when));
        // Room goes by i % 4 and type by i % 3, so the pair the benchmark asks for (first room,
        // 胃镜) meets where i % 12 is 4 or 8: one row in six, or 13 to 14 of the newest 80.
        s.addBindValue(rooms[i % rooms.size()]);
        s.addBindValue(i % 70);
        if (!s.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(s.lastError().text()));
            return false;
        }
    }
    return db.commit();
}

// Returns the times in whole microseconds, sorted ascending, so that callers can take last() as
// the worst. One failing run discards the series, and the empty list is the failure signal.
QList<qint64> timeRuns(int runs, const std::function<bool()>& body) {
    QList<qint64> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer r;
        r.start();
        if (!body())
            return {};
        times << r.nsecsElapsed() / 1000;
    }
    std::sort(times.begin(), times.end());
    return times;
}

// Takes sorted microseconds and gives milliseconds. For an even number of runs it is the upper of
// the two middle values, t[15] of 30.
double median(const QList<qint64>& t) {
    return t.isEmpty() ? -1 : t[t.size() / 2] / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    for (const QString& engine : sdtest::dbEngines()) {
        // A fresh folder and database for each engine. The folder is declared first, so it
        // outlives the database built on it.
        sdtest::ProgramFolder pf;
        sdtest::SiteDatabase site(engine, pf);
        if (!site.ok()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(engine), qPrintable(site.error()));
            return 1;
        }
        QSqlDatabase db = site.db();
        QElapsedTimer t;
        t.start();
        if (!fill(db, count))
            return 1;
        QSqlQuery a(db);
        // Refreshes the planner's statistics after the bulk load, before any query is timed.
        a.exec(QStringLiteral("ANALYZE"));
        std::printf("%s: %d examinations written in %lld ms\n", qPrintable(engine), count, t.elapsed());

        const QDate today = QDate::currentDate();
        const QString room = QStringLiteral("胃镜一室"), type = QStringLiteral("胃镜");
        // The day list as the main window opens it: the statement, the rows loaded into the data set.
        RecordSet set(db.connectionName(), {});
        QString error;
        const QList<qint64> list = timeRuns(30, [&] {
            if (!OpenRoomTodayList(set, db, room, type, today, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return false;
            }
            return true;
        });
        // The same rows by the index alone, without the view's join or the column list.
        const QList<qint64> bare = timeRuns(30, [&] {
            QSqlQuery q(db);
            q.prepare(
                QStringLiteral("SELECT StudyId FROM 检查信息 WHERE LastEditRoom = ? AND LastEditDate >= ? "
                               "AND LastEditDate < ? AND 检查类型 = ? ORDER BY StudyId DESC"));
            q.addBindValue(room);
            q.addBindValue(DbDateTime(today.startOfDay()));
            q.addBindValue(DbDateTime(today.addDays(1).startOfDay()));
            q.addBindValue(type);
            if (!q.exec())
                return false;
            // Rows are fetched even though nothing uses them: SQLite produces them as next() is
            // called, so exec() alone would not time the whole read.
            while (q.next()) {
            }
            return true;
        });
        if (list.isEmpty() || bare.isEmpty())
            return 1;
        std::printf(
            "%s: day list of %d rows, median %.2f ms, worst %.2f ms (budget 30 ms: %s); bare indexed query "
            "median %.2f ms, ratio %.1f\n",
            qPrintable(engine), set.RecordCount(), median(list), list.last() / 1000.0,
            bench::Verdict(median(list) <= 30), median(bare), median(list) / std::max(median(bare), 0.001));

        // Registration saves, each in its own transaction, on the same full database.
        RegistrationForm f;
        f.name = QStringLiteral("测试病人");
        f.examType = type;
        f.model = QStringLiteral("电子胃镜一号");
        for (int mode = 0; mode < 3; ++mode) {
            int n = 0;
            const QList<qint64> saves = timeRuns(40, [&] {
                RegistrationContext ctx;
                ctx.mode = mode;
                ctx.room = room;
                ctx.localRoot = pf.file(QStringLiteral("images"));
                // The growing offset gives each save of a mode a later time than the one before,
                // even when two fall in the same millisecond.
                ctx.now = QDateTime::currentDateTime().addMSecs(++n);
                try {
                    SaveRegistration(db, f, ctx);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "%s\n", e.what());
                    return false;
                }
                return true;
            });
            if (saves.isEmpty())
                return 1;
            std::printf("%s: registration save mode %d, median %.2f ms, worst %.2f ms (budget 50 ms: %s)\n",
                        qPrintable(engine), mode, median(saves), saves.last() / 1000.0,
                        bench::Verdict(median(saves) <= 50));
        }
    }
    // The exit code tells only of failures; a missed budget shows in the printed verdicts alone.
    return 0;
}
