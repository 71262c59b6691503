// The record save: the round trip into 病人信息 and 检查信息 with the log row, the refusal without
// the edit-allowed flag, a failure midway, the report pictures of the print tiles, and the
// examination items with their placeholder and owners.
#include "core/db/record.h"
#include "core/db/schema.h"
#include "core/examinhand.h"
#include "dbfixture.h"
#include "reports/recordsave.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QtTest>
#include <atomic>

namespace {

const QString kFolder = QStringLiteral("\\2024\\03\\05\\080709000");

class FakeTransfer : public ReportPictureTransfer {
public:
    QStringList calls;
    void Upload(const QString& folder, const QString& file) override {
        calls << QStringLiteral("upload ") + folder + QLatin1Char(' ') + QFileInfo(file).fileName();
    }
    void Delete(const QString& folder, const QString& file) override {
        calls << QStringLiteral("delete ") + folder + QLatin1Char(' ') + QFileInfo(file).fileName();
    }
};

QVariant scalar(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

int addStudy(QSqlDatabase db, const QString& accnu) {
    return sdtest::AddStudy(db, QStringLiteral("张三"),
                            {{QStringLiteral("档案号"), accnu},
                             {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                             {QStringLiteral("ImageDir"), kFolder},
                             {QStringLiteral("ReportState"), 1},
                             {QStringLiteral("LastEditRoom"), QStringLiteral("胃镜一室")},
                             {QStringLiteral("WeriteReportStatus"), 1},
                             {QStringLiteral("内镜所见"), QStringLiteral("旧所见")},
                             {QStringLiteral("打印图像3"), kFolder + QStringLiteral("\\RPT3.jpg")}});
}

QImage picture() {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::darkRed);
    return img;
}

// How many of the pictures a save read are alive at once.
struct LiveCount {
    std::atomic<int> now{0}, most{0}, reads{0};
};

// A copy of img that counts itself alive until its last copy is gone.
QImage counted(const QImage& img, LiveCount* count) {
    struct Owned {
        QByteArray bits;
        LiveCount* count;
    };
    auto* owned = new Owned{QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes()), count};
    const int alive = ++count->now;
    for (int most = count->most; alive > most && !count->most.compare_exchange_weak(most, alive);)
        ;
    ++count->reads;
    return QImage(
        reinterpret_cast<const uchar*>(owned->bits.constData()), img.width(), img.height(), img.bytesPerLine(),
        img.format(),
        [](void* info) {
            auto* o = static_cast<Owned*>(info);
            --o->count->now;
            delete o;
        },
        owned);
}

bool showsColour(const QString& file, const QColor& want) {
    const QColor got = QImage(file).pixelColor(8, 8);
    return std::abs(got.red() - want.red()) < 24 && std::abs(got.green() - want.green()) < 24 &&
           std::abs(got.blue() - want.blue()) < 24;
}

// A study open in a record, a folder with report pictures, and a request as the window makes it.
struct Fixture {
    explicit Fixture(const QString& engine) : site(engine, pf) {
        if (!site.ok())
            return;
        studyId = addStudy(site.db(), QStringLiteral("W001"));
        record.Open(QStringLiteral("SELECT * FROM 检查档案 WHERE studyid = ?"), {studyId});
        localRoot = pf.file(QStringLiteral("images"));
        folderPath = localRoot + QStringLiteral("/2024/03/05/080709000");
        QDir().mkpath(folderPath);
        request.editAllowed = true;
        request.fields = {{QStringLiteral("姓名"), QStringLiteral("王小明")},
                          {QStringLiteral("性别"), QStringLiteral("女")},
                          {QStringLiteral("年龄"), 52},
                          {QStringLiteral("门诊号"), QStringLiteral("MZ77")},
                          {QStringLiteral("Ris_PatientId"), QString()},
                          {QStringLiteral("检查方法"), QString()},
                          {QStringLiteral("内镜所见"), QStringLiteral("胃窦黏膜充血水肿。")},
                          {QStringLiteral("镜下诊断"), QStringLiteral("慢性浅表性胃炎")},
                          {QStringLiteral("手术开始时间"), QTime(9, 15)}};
        request.examType = QStringLiteral("胃镜");
        request.folder = kFolder;
        request.department = QStringLiteral("内窥镜室");
        request.room = QStringLiteral("胃镜一室");
        request.operatorCode = QStringLiteral("admin");
        request.localRoot = localRoot;
        request.now = QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30));
        request.studyId = studyId;
        request.version = 0;
        for (int i = 0; i < kPrintTileCount; ++i)
            request.tiles << PrintTileState{};
    }
    QString rpt(int n) const { return folderPath + QStringLiteral("/RPT%1.jpg").arg(n); }
    sdtest::ProgramFolder pf;
    sdtest::SiteDatabase site;
    RecordSet record{site.db().connectionName(), StudyViewTargets()};
    int studyId = -1;
    QString localRoot, folderPath;
    RecordSaveRequest request;
    FakeTransfer transfer;
};

#define SD_FIXTURE(f)                                                                                        \
    QFETCH(QString, engine);                                                                                 \
    Fixture f(engine);                                                                                       \
    QVERIFY2(f.site.ok(), qPrintable(f.site.error()));                                                       \
    QVERIFY(f.studyId > 0 && !f.record.IsEmpty())

void addItem(QSqlDatabase db, const QString& itemId, const QString& accnu, const QString& money, int order) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO Inteface_item (studyid, itemid, hbSQDid, itemname, accnu, smoney, "
                             "displayindex) VALUES ('P1', ?, 'HA1', ?, ?, ?, ?)"));
    q.addBindValue(itemId);
    q.addBindValue(QStringLiteral("项目") + itemId);
    q.addBindValue(accnu);
    q.addBindValue(money);
    q.addBindValue(order);
    QVERIFY(q.exec());
}

} // namespace

class TestRecordSave : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data() { sdtest::addEngineRows(); }
    void roundTrip();
    void refusedWithoutEditFlag_data() { sdtest::addEngineRows(); }
    void refusedWithoutEditFlag();
    void failureMidwayChangesNothing_data() { sdtest::addEngineRows(); }
    void failureMidwayChangesNothing();
    void reportPictures_data() { sdtest::addEngineRows(); }
    void reportPictures();
    void reportPicturesReadOneAtATime_data() { sdtest::addEngineRows(); }
    void reportPicturesReadOneAtATime();
    void pictureShownFromItsOwnFile();
    void heldRowAndVersion_data() { sdtest::addEngineRows(); }
    void heldRowAndVersion();
    void onlyChangedColumnsAndLengths_data() { sdtest::addEngineRows(); }
    void onlyChangedColumnsAndLengths();
    void saveAfterTheConnectionDropped_data() { sdtest::addEngineRows(); }
    void saveAfterTheConnectionDropped();
    void examItems_data() { sdtest::addEngineRows(); }
    void examItems();
};

void TestRecordSave::roundTrip() {
    SD_FIXTURE(f);
    // A caption longer than its column is cut rather than the row refused (PostgreSQL enforces sizes).
    f.request.captions = QStringList(kPrintTileCount, QString());
    f.request.captions[0] = QStringLiteral("胃窦");
    f.request.captions[1] = QString(150, QChar(u'长'));
    const RecordSaveResult r = SaveStudyRecord(f.record, f.request, f.transfer);
    QVERIFY2(r.ok, qPrintable(r.reason));
    QVERIFY(!f.record.Modified());

    QSqlDatabase db = f.site.db();
    QSqlQuery q(db);
    QVERIFY(q.exec(
        QStringLiteral("SELECT p.姓名, p.性别, p.年龄 FROM 病人信息 p JOIN 检查信息 s ON s.pid = p.pid "
                       "WHERE s.StudyId = %1")
            .arg(f.studyId)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("王小明"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("女"));
    QCOMPARE(q.value(2).toInt(), 52);
    QVERIFY(
        q.exec(QStringLiteral("SELECT 内镜所见, 镜下诊断, 门诊号, Ris_PatientId, ReportState, LastEditRoom, "
                              "LastEditDate, DocGH, ImageDir, 科室, 已上传, 文字标图1, 文字标图2, 检查方法 "
                              "FROM 检查信息 WHERE StudyId = %1")
                   .arg(f.studyId)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("胃窦黏膜充血水肿。"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("慢性浅表性胃炎"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("MZ77"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("W001")); // no PatientID: the 档案号
    QCOMPARE(q.value(4).toInt(), 0);
    QCOMPARE(q.value(5).toString(), QStringLiteral("胃镜一室"));
    QCOMPARE(DateTimeFromDb(q.value(6)), f.request.now);
    QCOMPARE(q.value(7).toString(), QStringLiteral("admin"));
    QCOMPARE(q.value(8).toString(), kFolder);
    QCOMPARE(q.value(9).toString(), QStringLiteral("内窥镜室"));
    QCOMPARE(q.value(10).toInt(), 1);
    QCOMPARE(q.value(11).toString(), QStringLiteral("胃窦 "));
    QCOMPARE(q.value(12).toString().size(), 100);
    QVERIFY(q.value(13).isNull()); // an empty 检查方法 is not written
    q.finish();
    q.prepare(QStringLiteral("SELECT count(*) FROM 检查日志 WHERE Accnu = 'W001' AND pName = '王小明' "
                             "AND pExamSuoJian = '胃窦黏膜充血水肿。' AND SubImgPath = ?"));
    q.addBindValue(kFolder);
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

// The save writes only while this room holds the row at the version it loaded; otherwise the
// reason is given, nothing of the other room is touched and the window's text stays to try again.
void TestRecordSave::heldRowAndVersion() {
    struct Case {
        const char* what;
        const char* change; // what another room did to the row after it was loaded
        bool ok;
        const char* holder;
    };
    const Case cases[] = {
        {"still held", "", true, ""},
        {"taken by another room", "UPDATE 检查信息 SET LastEditRoom = '二室', WeriteReportStatus = 1", false, "二室"},
        {"saved by another room meanwhile", "UPDATE 检查信息 SET RowVersion = RowVersion + 1, 内镜所见 = '别室所见'",
         false, ""},
        {"taken and given back", "UPDATE 检查信息 SET LastEditRoom = '二室', WeriteReportStatus = 0", false, ""},
    };
    for (const Case& c : cases) {
        QFETCH(QString, engine);
        Fixture f(engine);
        QVERIFY2(f.site.ok(), qPrintable(f.site.error()));
        if (*c.change)
            QVERIFY2(QSqlQuery(f.site.db()).exec(QString::fromUtf8(c.change)), c.what);
        const QString before = scalar(f.site.db(), QStringLiteral("SELECT 内镜所见 FROM 检查信息")).toString();
        f.request.tiles[0].picture = picture();
        const RecordSaveResult r = SaveStudyRecord(f.record, f.request, f.transfer);
        QVERIFY2(r.ok == c.ok, c.what);
        const QString stored = scalar(f.site.db(), QStringLiteral("SELECT 内镜所见 FROM 检查信息")).toString();
        if (c.ok) {
            QCOMPARE(r.version, 1);
            QCOMPARE(stored, QStringLiteral("胃窦黏膜充血水肿。"));
            // The next save names the new version.
            f.request.version = r.version;
            f.request.fields[6].second = QStringLiteral("第二次");
            const RecordSaveResult again = SaveStudyRecord(f.record, f.request, f.transfer);
            QVERIFY2(again.ok, qPrintable(again.reason));
            QCOMPARE(again.version, 2);
            // A window still at the first version is refused.
            f.request.version = 1;
            QVERIFY(!SaveStudyRecord(f.record, f.request, f.transfer).ok);
        } else {
            QCOMPARE(r.reason, StaleSaveText(QString::fromUtf8(c.holder)));
            QCOMPARE(stored, before);
            QCOMPARE(scalar(f.site.db(), QStringLiteral("SELECT count(*) FROM 检查日志")).toInt(), 0);
            QVERIFY2(!QFile::exists(f.rpt(1)), c.what);
            QVERIFY(f.transfer.calls.isEmpty());
            QVERIFY(!f.record.Modified()); // the window keeps the typed text; the record is as loaded
        }
    }
}

void TestRecordSave::onlyChangedColumnsAndLengths() {
    SD_FIXTURE(f);
    // Another program fills 门诊号 after the window loaded the row; the window shows the old value.
    QVERIFY(QSqlQuery(f.site.db()).exec(QStringLiteral("UPDATE 检查信息 SET 门诊号 = 'HIS9'")));
    f.request.fields[3].second = QString();
    RecordSaveResult r = SaveStudyRecord(f.record, f.request, f.transfer);
    QVERIFY2(r.ok, qPrintable(r.reason));
    QCOMPARE(scalar(f.site.db(), QStringLiteral("SELECT 门诊号 FROM 检查信息")).toString(), QStringLiteral("HIS9"));
    // A name longer than its column is refused with the column named, not the driver's text.
    const int limit = StudyColumnTextLimit(QStringLiteral("姓名"));
    QVERIFY(limit > 0);
    f.request.version = r.version;
    f.request.fields[0].second = QString(limit + 1, QChar(u'长'));
    r = SaveStudyRecord(f.record, f.request, f.transfer);
    QVERIFY(!r.ok);
    QVERIFY2(r.reason.contains(QStringLiteral("姓名")), qPrintable(r.reason));
    QCOMPARE(scalar(f.site.db(), QStringLiteral("SELECT 姓名 FROM 病人信息")).toString(), QStringLiteral("王小明"));
}

// The server ends the station's session (a restart, a dropped network): the connection is opened
// again before the save reports failure, and the save succeeds.
void TestRecordSave::saveAfterTheConnectionDropped() {
    SD_FIXTURE(f);
    if (f.site.engine() != QStringLiteral("postgres"))
        QSKIP("a SQLite file has no session to lose");
    QSqlQuery pid(f.site.db());
    QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
    const int backend = pid.value(0).toInt();
    pid.finish();
    QSqlDatabase other = f.site.openConnection(QStringLiteral("killer"));
    QSqlQuery kill(other);
    QVERIFY(kill.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend)));
    kill.finish();
    const RecordSaveResult r = SaveStudyRecord(f.record, f.request, f.transfer);
    QVERIFY2(r.ok, qPrintable(r.reason));
    QCOMPARE(scalar(other, QStringLiteral("SELECT 内镜所见 FROM 检查信息")).toString(),
             QStringLiteral("胃窦黏膜充血水肿。"));
    // A record read after the drop opens too.
    QVERIFY(kill.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> "
                                     "pg_backend_pid() AND datname = current_database()")));
    kill.finish();
    QString error;
    QVERIFY2(f.record.Refresh(&error), qPrintable(error));
}

void TestRecordSave::refusedWithoutEditFlag() {
    SD_FIXTURE(f);
    f.request.editAllowed = false;
    f.request.tiles[0].picture = picture();
    const RecordSaveResult r = SaveStudyRecord(f.record, f.request, f.transfer);
    QVERIFY(!r.ok && r.refused);
    QCOMPARE(r.reason, kSaveRefusedText);
    QCOMPARE(scalar(f.site.db(), QStringLiteral("SELECT 内镜所见 FROM 检查信息")).toString(),
             QStringLiteral("旧所见"));
    QCOMPARE(scalar(f.site.db(), QStringLiteral("SELECT count(*) FROM 检查日志")).toInt(), 0);
    QVERIFY(!QFile::exists(f.rpt(1)));
    QVERIFY(f.transfer.calls.isEmpty());
}

void TestRecordSave::failureMidwayChangesNothing() {
    SD_FIXTURE(f);
    QFile(f.rpt(2)).open(QIODevice::WriteOnly);
    f.request.tiles[1].clearedByOperator = true;
    // Tile 1 gets a new picture over its report picture: it is written, but put in place only
    // with the rows.
    QImage before(64, 48, QImage::Format_RGB32);
    before.fill(Qt::blue);
    QVERIFY(before.save(f.rpt(1)));
    f.request.tiles[0].picture = picture();
    const QStringList filesBefore = QDir(QFileInfo(f.rpt(1)).path()).entryList(QDir::Files | QDir::Hidden);
    // The log table is gone: the rows are written first and must be rolled back with it.
    QVERIFY(QSqlQuery(f.site.db()).exec(QStringLiteral("DROP TABLE 检查日志")));
    const RecordSaveResult r = SaveStudyRecord(f.record, f.request, f.transfer);
    QVERIFY(!r.ok && !r.refused);
    QVERIFY(!r.reason.isEmpty());
    QCOMPARE(scalar(f.site.db(), QStringLiteral("SELECT 姓名 FROM 病人信息")).toString(),
             QStringLiteral("张三"));
    QCOMPARE(scalar(f.site.db(), QStringLiteral("SELECT 内镜所见 FROM 检查信息")).toString(),
             QStringLiteral("旧所见"));
    QCOMPARE(scalar(f.site.db(), QStringLiteral("SELECT ReportState FROM 检查信息")).toInt(), 1);
    // Nothing typed is lost, nothing is deleted, and the save can run again.
    QVERIFY(f.record.Modified());
    QCOMPARE(f.record.AsString(QStringLiteral("内镜所见")), QStringLiteral("胃窦黏膜充血水肿。"));
    QVERIFY(QFile::exists(f.rpt(2)));
    QVERIFY(showsColour(f.rpt(1), Qt::blue));
    QCOMPARE(QDir(QFileInfo(f.rpt(1)).path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    QVERIFY(f.transfer.calls.isEmpty());
}

void TestRecordSave::reportPictures() {
    SD_FIXTURE(f);
    f.request.tiles[0].picture = picture();
    QFile(f.rpt(2)).open(QIODevice::WriteOnly);
    f.request.tiles[1].clearedByOperator = true;
    // Tile 3 is empty because its picture never arrived: its file and its column stay.
    QFile(f.rpt(3)).open(QIODevice::WriteOnly);
    const RecordSaveResult r = SaveStudyRecord(f.record, f.request, f.transfer);
    QVERIFY2(r.ok, qPrintable(r.reason));
    QVERIFY(!QImage(f.rpt(1)).isNull());
    QVERIFY(!QFile::exists(f.rpt(2)));
    QVERIFY(QFile::exists(f.rpt(3)));
    QCOMPARE(f.transfer.calls,
             (QStringList{QStringLiteral("upload ") + kFolder + QStringLiteral(" RPT1.jpg"),
                          QStringLiteral("delete ") + kFolder + QStringLiteral(" RPT2.jpg")}));
    QSqlQuery q(f.site.db());
    QVERIFY(q.exec(QStringLiteral("SELECT 打印图像1, 打印图像2, 打印图像3, 打印图像4 FROM 检查信息")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), kFolder + QStringLiteral("\\RPT1.jpg"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("None"));
    QCOMPARE(q.value(2).toString(), kFolder + QStringLiteral("\\RPT3.jpg"));
    QVERIFY(q.value(3).isNull());
    q.finish();
    // Not running locally: the print-temp copy of the written picture.
    QVERIFY(QFile::exists(f.pf.file(QStringLiteral("printTemp/RPT1.jpg"))));
}

void TestRecordSave::reportPicturesReadOneAtATime() {
    SD_FIXTURE(f);
    // Sixteen tiles that keep small copies: each whole picture is read when it is written and let
    // go after, so only a few are held at once, never all of them.
    LiveCount live;
    for (int n = 1; n <= kPrintTileCount; ++n) {
        QImage whole(320, 240, QImage::Format_RGB32);
        whole.fill(QColor::fromHsv(n * 20, 200, 200));
        f.request.tiles[n - 1].read = [whole, &live] { return counted(whole, &live); };
        f.request.tiles[n - 1].pictureFile = f.pf.file(QStringLiteral("stills/%1.jpg").arg(n));
    }
    // Tile 16 shows RPT1.jpg as it is on disk, which tile 1 rewrites from a picture of its own:
    // tile 16 gets the picture the file held, not tile 1's new one.
    QImage before(64, 48, QImage::Format_RGB32);
    before.fill(Qt::blue);
    QVERIFY(before.save(f.rpt(1)));
    f.request.tiles[0] = PrintTileState{picture(), false, {}, {}};
    f.request.tiles[15].read = [file = f.rpt(1)] { return QImage(file); };
    f.request.tiles[15].pictureFile = f.rpt(1);
    // Tile 2 shows a still's JPEG file: the report picture is that file, copied, never decoded.
    // Tile 3 shows a PNG file: decoded and written as a JPEG.
    QVERIFY(QDir().mkpath(f.pf.file(QStringLiteral("stills"))));
    QImage still(96, 64, QImage::Format_RGB32);
    still.fill(QColor::fromHsv(40, 200, 200));
    QVERIFY(still.save(f.request.tiles[1].pictureFile, "JPG", 90));
    QVERIFY(still.save(f.request.tiles[2].pictureFile, "PNG"));
    auto bytesOf = [](const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };

    const RecordSaveResult r = SaveStudyRecord(f.record, f.request, f.transfer);
    QVERIFY2(r.ok, qPrintable(r.reason));
    QCOMPARE(live.reads.load(), kPrintTileCount - 3);
    QCOMPARE(bytesOf(f.rpt(2)), bytesOf(f.request.tiles[1].pictureFile));
    QVERIFY(bytesOf(f.rpt(3)).startsWith("\xFF\xD8\xFF"));
    QVERIFY2(live.most <= 2, qPrintable(QString::number(live.most)));
    QCOMPARE(live.now.load(), 0);
    QVERIFY(showsColour(f.rpt(1), Qt::darkRed));
    QVERIFY(showsColour(f.rpt(16), Qt::blue));
    for (int n = 2; n < kPrintTileCount; ++n) {
        QVERIFY(showsColour(f.rpt(n), QColor::fromHsv(n * 20, 200, 200)));
        QCOMPARE(scalar(f.site.db(), QStringLiteral("SELECT 打印图像%1 FROM 检查信息").arg(n)).toString(),
                 kFolder + QStringLiteral("\\RPT%1.jpg").arg(n));
    }
}

// A tile that shows the report picture it would be saved as keeps that file as it is (a JPEG
// encoded again from its own decoding only loses detail); any other tile is written.
void TestRecordSave::pictureShownFromItsOwnFile() {
    struct Case {
        const char* what;
        int shownFile; // the RPTn.jpg the tile's picture was read from; 0: a picture held whole
        bool fileThere;
        bool rewritten;
    };
    const Case cases[] = {
        {"its own report picture", 1, true, false},
        {"another tile's report picture", 2, true, true},
        {"its own report picture, gone since", 1, false, true},
        {"a picture held whole", 0, true, true},
    };
    for (const Case& c : cases) {
        Fixture f(QStringLiteral("sqlite"));
        QVERIFY2(f.site.ok(), qPrintable(f.site.error()));
        QImage stored(64, 48, QImage::Format_RGB32);
        stored.fill(Qt::darkGreen);
        for (int n : {1, 2})
            QVERIFY(stored.save(f.rpt(n), "JPG", 100));
        QFile file(f.rpt(1));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        f.request.tiles[0].picture = QImage(f.rpt(1));
        if (c.shownFile > 0)
            f.request.tiles[0].pictureFile = f.rpt(c.shownFile);
        if (!c.fileThere)
            QVERIFY(QFile::remove(f.rpt(1)));
        const RecordSaveResult r = SaveStudyRecord(f.record, f.request, f.transfer);
        QVERIFY2(r.ok, qPrintable(r.reason));
        QVERIFY2(file.open(QIODevice::ReadOnly), c.what);
        const QByteArray after = file.readAll();
        QVERIFY2(!QImage::fromData(after).isNull(), c.what);
        QVERIFY2((after != before) == c.rewritten, c.what);
        // Either way the column names it and it goes to the file service.
        QCOMPARE(scalar(f.site.db(), QStringLiteral("SELECT 打印图像1 FROM 检查信息")).toString(),
                 kFolder + QStringLiteral("\\RPT1.jpg"));
        QCOMPARE(f.transfer.calls, QStringList{QStringLiteral("upload ") + kFolder + QStringLiteral(" RPT1.jpg")});
    }
}

void TestRecordSave::examItems() {
    SD_FIXTURE(f);
    QSqlDatabase db = f.site.db();
    addItem(db, kPlaceholderItemId, QStringLiteral("W001"), QStringLiteral("0"), 0);
    addItem(db, QStringLiteral("W101"), QString(), QStringLiteral("0.10"), 1);
    addItem(db, QStringLiteral("W102"), QString(), QStringLiteral("0.20"), 2);
    addItem(db, QStringLiteral("W103"), QStringLiteral("W002"), QStringLiteral("5"), 3);

    bool ok = false;
    QList<ExamItemEntry> items =
        LoadRequisitionItems(db, QStringLiteral("HA1"), QStringLiteral("W001"), false, &ok);
    QVERIFY(ok);
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[0].itemId, kPlaceholderItemId);
    QVERIFY(items[0].checked && !items[1].checked && !items[3].checked);
    QCOMPARE(items[1].amount, QStringLiteral("0.10"));

    // Auto-select ticks the free items only when nothing is ticked yet.
    const QList<ExamItemEntry> free =
        LoadRequisitionItems(db, QStringLiteral("HA1"), QStringLiteral("W009"), true);
    QCOMPARE(free[0].checked, false);
    QVERIFY(free[1].checked && free[2].checked && !free[3].checked);

    // An item of an examination that no longer exists is taken at once; one of a living
    // examination asks first, naming it.
    QVERIFY(!DecideItemTick(items[3], QStringLiteral("W001"), FindStudyOwner(db, QStringLiteral("W002")))
                 .askFirst);
    const ItemTickDecision ask = DecideItemTick(items[3], QStringLiteral("W001"),
                                                StudyOwner{QStringLiteral("李四"), QStringLiteral("二室")});
    QVERIFY(ask.askFirst);
    QVERIFY(ask.question.contains(QStringLiteral("【内镜号】: W002\r\n【姓名】:李四\r\n【诊室】:二室")));
    QCOMPARE(FindStudyOwner(db, QStringLiteral("W001")).name, QStringLiteral("张三"));

    items[1].checked = true;
    items[2].checked = true;
    const CheckedItems sums = ApplyCheckedExamItems(items);
    QCOMPARE(sums.parts, QStringLiteral("项目999999|项目W101|项目W102"));
    QCOMPARE(sums.itemIds, QStringLiteral("999999|W101|W102"));
    QCOMPARE(sums.money, QStringLiteral("0.30"));

    f.request.itemsShown = true;
    f.request.items = items;
    const RecordSaveResult r = SaveStudyRecord(f.record, f.request, f.transfer);
    QVERIFY2(r.ok, qPrintable(r.reason));
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM Inteface_item WHERE itemid = '999999'")).toInt(),
             0);
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM Inteface_item WHERE accnu = 'W001'")).toInt(),
             2);
    QCOMPARE(FindItemOwner(db, QStringLiteral("P1"), QStringLiteral("W103"), QStringLiteral("HA1")).accnu,
             QStringLiteral("W002"));

    // A list with the placeholder alone keeps it.
    QVERIFY(CreateSelfRequisition(db, kPlaceholderItemId, QStringLiteral("P2"), QStringLiteral("W001"),
                                  QStringLiteral("HA2")));
    const QList<ExamItemEntry> single =
        LoadRequisitionItems(db, QStringLiteral("HA2"), QStringLiteral("W001"), false);
    QCOMPARE(single.size(), 1);
    QVERIFY(SaveExamItems(db, QStringLiteral("W001"), single));
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM Inteface_item WHERE itemid = '999999'")).toInt(),
             1);
}

QTEST_GUILESS_MAIN(TestRecordSave)
#include "test_recordsave.moc"
