// The record save with 16 report pictures (budget: 10 ms median on SQLite, the uploads apart, which
// run as processes of their own), beside a bare write of the same rows in the same run. The kinds
// of save, in turn: the first save of an examination after the operator put 16 stills on the print
// tiles (the tiles keep small copies and name the stills' files, as the window's do); the saves
// after it, where the tiles show the report pictures the save wrote, as the window does once a save
// has gone through; 16 other stills put on the tiles in place of the saved report pictures; and,
// for comparison, 16 pictures held whole in memory (a tile whose file no longer tells its picture),
// each encoded. Beside the third, its file work bare: the stills' bytes written to 16 new files
// renamed over 16 existing ones (the save puts them into place only after its commit, whose flush
// then does not wait for their bytes).
// Argument: the pictures' width and height (default 720 576; 1920 1080 for full-HD stills).
#include "core/db/record.h"
#include "core/db/routines.h"
#include "core/db/schema.h"
#include "dbfixture.h"
#include "reports/recordsave.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

class NoTransfer : public ReportPictureTransfer {
public:
    void Upload(const QString&, const QString&) override {}
    void Delete(const QString&, const QString&) override {}
};

QImage still(int w, int h, int seed) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(120 + seed * 7 % 100, 40, 30));
    g.setColorAt(1, QColor(230, 150 + seed * 3 % 80, 120));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::white);
    for (int i = 0; i < 40; ++i)
        p.drawEllipse(QPoint((i * 97 + seed * 13) % w, (i * 53) % h), 20 + i % 30, 10 + i % 20);
    return img;
}

double median(QList<qint64> us) {
    std::sort(us.begin(), us.end());
    return us[us.size() / 2] / 1000.0;
}

constexpr double kBudgetMs = 10.0;

void report(const char* what, int w, int h, const QList<qint64>& us) {
    const double m = median(us);
    std::printf("record save, 16 report pictures %dx%d, %s: median %.2f ms, worst %.2f ms "
                "(budget %.0f ms median: %s)\n",
                w, h, what, m, *std::max_element(us.begin(), us.end()) / 1000.0, kBudgetMs,
                m <= kBudgetMs ? "holds" : "does not hold");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int w = argc > 2 ? QString::fromLocal8Bit(argv[1]).toInt() : 720;
    const int h = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 576;
    sdtest::ProgramFolder pf;
    sdtest::SiteDatabase site(QStringLiteral("sqlite"), pf);
    if (!site.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(site.error()));
        return 1;
    }
    QSqlDatabase db = site.db();
    QSqlQuery q(db);
    q.exec(QStringLiteral("INSERT INTO 病人信息 (姓名) VALUES ('张三')"));
    q.exec(QStringLiteral(
        "INSERT INTO 检查信息 (pid, 档案号, 检查类型, ImageDir, LastEditRoom, WeriteReportStatus) SELECT max(pid), "
        "'W001', '胃镜', '\\2024\\03\\05\\080709000', '胃镜一室', 1 FROM 病人信息"));
    RecordSet record(db.connectionName(), StudyViewTargets());
    if (!record.Open(QStringLiteral("SELECT * FROM 检查档案 WHERE 档案号 = 'W001'"))) {
        std::fprintf(stderr, "%s\n", qPrintable(record.LastError()));
        return 1;
    }
    RecordSaveRequest r;
    r.editAllowed = true;
    r.examType = QStringLiteral("胃镜");
    r.folder = QStringLiteral("\\2024\\03\\05\\080709000");
    r.room = QStringLiteral("胃镜一室");
    // The room holds the row; each save names the version the previous one left.
    r.studyId = record.AsInteger(QStringLiteral("StudyID"));
    r.version = 0;
    r.localRoot = pf.file(QStringLiteral("images"));
    r.runLocal = true;
    r.itemsShown = true;
    for (int n = 0; n < kPrintTileCount; ++n) {
        r.tiles << PrintTileState{still(w, h, n), false, QString(), {}};
        r.captions << QStringLiteral("图片%1").arg(n + 1);
    }
    const QStringList textColumns = {
        QStringLiteral("姓名"),     QStringLiteral("门诊号"), QStringLiteral("住院号"),
        QStringLiteral("检查医生"), QStringLiteral("打印者"), QStringLiteral("主诉"),
        QStringLiteral("术前诊断"), QStringLiteral("手术者"), QStringLiteral("医生建议")};
    const QList<PrintTileState> held = r.tiles;
    // The stills as the capture saved them, and the tiles the window makes of them.
    QList<PrintTileState> stills;
    const QString stillFolder = pf.file(QStringLiteral("images/2024/03/05/080709000"));
    QDir().mkpath(stillFolder);
    for (int n = 0; n < kPrintTileCount; ++n) {
        const QString file = stillFolder + QStringLiteral("/NJ20240305080709[n%1].jpg").arg(n + 1);
        if (!held[n].picture.save(file, "JPG", 90)) {
            std::fprintf(stderr, "still not written: %s\n", qPrintable(file));
            return 1;
        }
        PrintTileState t;
        t.pictureFile = file;
        t.read = [file] { return QImage(file); };
        stills << t;
    }
    QList<QByteArray> stillBytes;
    for (const PrintTileState& t : stills) {
        QFile f(t.pictureFile);
        stillBytes << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    const QString reportFolder = r.localRoot + QStringLiteral("/2024/03/05/080709000");
    const QString scratch = pf.file(QStringLiteral("scratch"));
    QDir().mkpath(scratch);
    // The stills' bytes into new files renamed over existing ones, with nothing else around it.
    auto bareReplace = [&] {
        QElapsedTimer t;
        t.start();
        for (int n = 0; n < kPrintTileCount; ++n) {
            const QByteArray target = QFile::encodeName(scratch + QStringLiteral("/RPT%1.jpg").arg(n + 1));
            const QByteArray part = target + ".part";
            const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const bool whole =
                fd >= 0 && ::write(fd, stillBytes[n].constData(), size_t(stillBytes[n].size())) ==
                               ssize_t(stillBytes[n].size());
            if (fd >= 0)
                ::close(fd);
            if (!whole || ::rename(part.constData(), target.constData()) != 0)
                return qint64(-1);
        }
        return t.nsecsElapsed() / 1000;
    };
    bareReplace();
    NoTransfer transfer;
    QList<qint64> first, unchanged, replacing, whole, bare, bareFiles;
    for (int run = 0; run < 80; ++run) {
        // In turn: the first save with 16 stills; the tiles showing what it wrote; 16 stills in place
        // of those; 16 pictures held whole.
        const int kind = run % 4;
        r.tiles = kind == 3 ? held : stills;
        if (kind == 2) // other stills than the ones saved: tile n shows still n + 1
            std::rotate(r.tiles.begin(), r.tiles.begin() + 1, r.tiles.end());
        if (kind == 0)
            for (int n = 0; n < kPrintTileCount; ++n)
                QFile::remove(reportFolder + QStringLiteral("/RPT%1.jpg").arg(n + 1));
        if (kind == 2) {
            // The saved report pictures on the disk and the file system done with the blocks the
            // earlier kinds let go, as they are by the time an operator saves again.
            ::sync();
            ::usleep(100000);
        }
        if (kind == 1)
            for (int n = 0; n < kPrintTileCount; ++n) {
                const QString file = r.localRoot + QStringLiteral("/2024/03/05/080709000/RPT%1.jpg").arg(n + 1);
                r.tiles[n] = PrintTileState{QImage(file), false, file, {}};
                if (r.tiles[n].picture.isNull()) {
                    std::fprintf(stderr, "report picture not written: %s\n", qPrintable(file));
                    return 1;
                }
            }
        r.fields.clear();
        for (const QString& c : textColumns)
            r.fields << qMakePair(c, QVariant(c + QString::number(run)));
        r.fields << qMakePair(QStringLiteral("内镜所见"),
                              QVariant(QString(400, QChar(u'见')) + QString::number(run)));
        r.fields << qMakePair(QStringLiteral("镜下诊断"),
                              QVariant(QString(80, QChar(u'诊')) + QString::number(run)));
        r.now = QDateTime::currentDateTime();
        QElapsedTimer t;
        t.start();
        const RecordSaveResult res = SaveStudyRecord(record, r, transfer);
        (kind == 0   ? first
         : kind == 1 ? unchanged
         : kind == 2 ? replacing
                     : whole)
            << t.nsecsElapsed() / 1000;
        r.version = res.version;
        if (!res.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(res.reason));
            return 1;
        }

        // The same rows written bare: the patient and examination columns, the doctor code and the log.
        // The save's pictures reach the disk first: it puts them into place after its commit, and
        // the next commit's flush would otherwise wait for their bytes.
        ::sync();
        ::usleep(100000);
        t.restart();
        db.transaction();
        QSqlQuery p(db);
        p.prepare(QStringLiteral("UPDATE 病人信息 SET 姓名 = ? WHERE pid = ?"));
        p.addBindValue(QStringLiteral("姓名%1").arg(run));
        p.addBindValue(record.AsInteger(QStringLiteral("pid")));
        p.exec();
        QStringList sets;
        QVariantList values;
        for (const QString& c : textColumns.mid(1)) {
            sets << c + QStringLiteral(" = ?");
            values << c;
        }
        for (int n = 1; n <= kPrintTileCount; ++n) {
            sets << QStringLiteral("打印图像%1 = ?").arg(n) << QStringLiteral("文字标图%1 = ?").arg(n);
            values << r.folder + QStringLiteral("\\RPT%1.jpg").arg(n) << QStringLiteral("图片%1 ").arg(n);
        }
        sets << QStringLiteral("内镜所见 = ?") << QStringLiteral("镜下诊断 = ?")
             << QStringLiteral("LastEditDate = ?");
        values << QString(400, QChar(u'见')) << QString(80, QChar(u'诊')) << DbDateTime(r.now);
        QSqlQuery s(db);
        s.prepare(QStringLiteral("UPDATE 检查信息 SET %1 WHERE 档案号 = 'W001'")
                      .arg(sets.join(QStringLiteral(", "))));
        for (const QVariant& v : values)
            s.addBindValue(v);
        s.exec();
        SetStudyDoctorCode(db, r.studyId, QStringLiteral("admin"));
        ExamLogEntry log;
        log.Accnu = QStringLiteral("W001");
        sp_ExamLog(db, log);
        db.commit();
        bare << t.nsecsElapsed() / 1000;
        if (kind == 2) {
            ::sync();
            const qint64 files = bareReplace();
            if (files < 0) {
                std::fprintf(stderr, "bare file write failed in %s\n", qPrintable(scratch));
                return 1;
            }
            bareFiles << files;
        }
    }
    report("first save, 16 stills put on the tiles", w, h, first);
    report("the tiles showing the saved report pictures", w, h, unchanged);
    report("16 stills put on the tiles in place of the saved report pictures", w, h, replacing);
    std::printf("for comparison, 16 pictures held whole, each encoded and written: median %.2f ms\n",
                median(whole));
    std::printf("bare write of the same rows: median %.2f ms; the third kind's pictures copied bare (16 "
                "new files renamed over existing ones): median %.2f ms\n",
                median(bare), median(bareFiles));
    return 0;
}
