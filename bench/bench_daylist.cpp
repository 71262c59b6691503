// The day list on a database holding 200,000 examinations (budget: 30 ms per load).
// Runs on SQLite, and on PostgreSQL too when SCOPEDESK_TEST_PG names a server.
#include "dbfixture.h"
#include "core/db/schema.h"
#include "core/db/seed.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>

namespace {

bool fill(QSqlDatabase db, int count) {
    const QStringList rooms{QStringLiteral("胃镜一室"), QStringLiteral("胃镜二室"),
                            QStringLiteral("肠镜一室"), QStringLiteral("肠镜二室")};
    const QDateTime start = QDateTime(QDate::currentDate().addDays(-730), QTime(8, 0));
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
        p.finish();
        // The newest examinations are today's, about 70 a day over two years.
        const QDateTime when = i >= count - 80 ? QDateTime::currentDateTime().addSecs(-(count - i) * 60)
                                               : start.addSecs(qint64(i) * 730 * 86400 / count);
        s.addBindValue(pid);
        s.addBindValue(QStringLiteral("W%1").arg(i, 8, 10, QLatin1Char('0')));
        s.addBindValue(i % 3 ? QStringLiteral("胃镜") : QStringLiteral("肠镜"));
        s.addBindValue(DbDateTime(when));
        s.addBindValue(DbDateTime(when));
        s.addBindValue(rooms[i % rooms.size()]);
        s.addBindValue(i % 70);
        if (!s.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(s.lastError().text()));
            return false;
        }
    }
    return db.commit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    for (const QString& engine : sdtest::dbEngines()) {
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
        a.exec(QStringLiteral("ANALYZE"));
        std::printf("%s: %d examinations written in %lld ms\n", qPrintable(engine), count, t.elapsed());

        const QDate today = QDate::currentDate();
        const QString sql = DefaultTodayListClause() +
                            QStringLiteral(" FROM 检查档案 WHERE LastEditDate >= ? AND LastEditDate < ? AND "
                                           "LastEditRoom = ? AND 检查类型 = ? ORDER BY studyid DESC");
        QList<qint64> times;
        int rows = 0;
        for (int run = 0; run < 30; ++run) {
            QElapsedTimer r;
            r.start();
            QSqlQuery q(db);
            q.prepare(sql);
            q.addBindValue(DbDateTime(today.startOfDay()));
            q.addBindValue(DbDateTime(today.addDays(1).startOfDay()));
            q.addBindValue(QStringLiteral("胃镜一室"));
            q.addBindValue(QStringLiteral("胃镜"));
            if (!q.exec()) {
                std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
                return 1;
            }
            rows = 0;
            while (q.next())
                ++rows;
            times << r.nsecsElapsed() / 1000;
        }
        std::sort(times.begin(), times.end());
        std::printf("%s: day list of %d rows, median %.2f ms, worst %.2f ms (budget 30 ms)\n",
                    qPrintable(engine), rows, times[times.size() / 2] / 1000.0, times.last() / 1000.0);
    }
    return 0;
}
