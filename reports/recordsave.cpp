#include "reports/recordsave.h"
#include "core/wholefile.h"

#include "patients/examnumber.h"
#include "reports/grid/gridforms.h"
#include "reports/printpictures.h"

#include "core/daylog.h"
#include "core/examinhand.h"
#include "core/db/record.h"
#include "core/db/routines.h"
#include "core/db/schema.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/routines.h"

#include "core/db/query.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <algorithm>
#include <atomic>
#include <future>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

// Columns the save writes only when the window shows a value.
bool skippedWhenEmpty(const QString& column) {
    return column == QStringLiteral("档案号") || column == QStringLiteral("检查方法") ||
           column == QStringLiteral("年龄");
}

bool isEmptyValue(const QVariant& v) {
    return v.isNull() || (v.metaType().id() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

// Time pickers carry only the time of day; it is stored on the zero day of the date columns. An
// empty text in a number or date column is no value (PostgreSQL refuses '' there).
QVariant storable(const QString& column, const QVariant& v) {
    const int i = StudyViewColumnIndex(column);
    const ColType type = i >= 0 ? StudyViewColumns()[i].type : ColType::Text;
    if (type != ColType::Text && type != ColType::LongText && v.metaType().id() == QMetaType::QString &&
        v.toString().trimmed().isEmpty())
        return QVariant();
    if (v.metaType().id() == QMetaType::QTime)
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().startOfDay();
    return v;
}

int columnSize(const QString& column) {
    const int i = StudyViewColumnIndex(column);
    return i >= 0 ? StudyViewColumns()[i].size : 0;
}

QString shownText(const RecordSaveRequest& r, const QString& column) {
    for (const auto& f : r.fields)
        if (f.first.compare(column, Qt::CaseInsensitive) == 0)
            return f.second.toString();
    return QString();
}

// The shown value is what the record holds already: the column is not written.
bool sameValue(const QVariant& stored, const QVariant& shown) {
    auto blank = [](const QVariant& v) {
        return v.isNull() || (v.metaType().id() == QMetaType::QString && v.toString().trimmed().isEmpty());
    };
    if (blank(stored) || blank(shown))
        return blank(stored) && blank(shown);
    if (shown.metaType().id() == QMetaType::QDateTime)
        return DateTimeFromDb(stored) == shown.toDateTime();
    if (shown.metaType().id() == QMetaType::Int || shown.metaType().id() == QMetaType::Double) {
        bool ok = false;
        const double d = stored.toString().trimmed().toDouble(&ok);
        return ok && d == shown.toDouble();
    }
    return stored.toString() == shown.toString();
}

// A file's path as two names for the same file compare equal; empty for none.
QString samePath(const QString& file) {
    return file.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(file).absoluteFilePath());
}

// The tile shows the report picture file itself, unchanged: there is nothing to write.
bool alreadyInFile(const PrintTileState& tile, const QString& file) {
    return !tile.pictureFile.isEmpty() && samePath(tile.pictureFile) == samePath(file) &&
           QFileInfo(file).isFile();
}

RecordSaveResult failure(const QString& reason) {
    RecordSaveResult r;
    r.reason = reason;
    DayLogWrite(QStringLiteral("保存病人信息时出错:") + reason);
    return r;
}

// At most this many whole pictures decoded from their files are held at once while they are written.
constexpr int kPictureReadsAtOnce = 2;

// The bytes of a JPEG file, or empty for anything else (a missing or unreadable file, another format).
QByteArray jpegFileBytes(const QString& file) {
    QFile in(file);
    if (file.isEmpty() || !in.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError || !bytes.startsWith("\xFF\xD8\xFF"))
        return QByteArray();
    return bytes;
}

// The report pictures of a save, written beside their names and not yet put under them.
struct WrittenPictures {
    std::vector<PendingWholeFile> files;
    QStringList unwritten; // the pictures that could not be written
};

// Writes the plan's report pictures beside their names; they are put into place once the rows are
// stored (see PendingWholeFile: the commit then does not wait for their bytes, and a save that
// fails leaves the old pictures). Like the stills they are copies of, they are written without
// waiting for the disk: each is whole or not there. A few workers write them side by side. A tile
// that shows a JPEG file unchanged (a still, as the window's tiles keep them) has that file's bytes
// copied as they are: decoding and encoding it again would cost most of the save and lose detail.
// A picture that must be decoded from its file is read, written and let go under a limit, so the
// save holds a few whole pictures, never all sixteen.
WrittenPictures writeReportPictures(const QList<TilePlan>& plan, const QList<PrintTileState>& tiles) {
    struct Job {
        QImage held;
        std::function<QImage()> read;
        QString source; // the file the tile shows unchanged
        QString file;
    };
    std::vector<Job> jobs;
    for (const TilePlan& p : plan) {
        if (p.action != TileAction::Write || alreadyInFile(tiles[p.number - 1], p.localFile))
            continue;
        const PrintTileState& t = tiles[p.number - 1];
        jobs.push_back(Job{t.picture, t.read, t.read ? t.pictureFile : QString(), p.localFile});
    }
    WrittenPictures out;
    out.files.resize(jobs.size());
    std::vector<char> ok(jobs.size(), 0);
    std::counting_semaphore<kPictureReadsAtOnce> decoding(kPictureReadsAtOnce);
    auto write = [&](size_t i) {
        Job& job = jobs[i];
        QByteArray bytes = job.held.isNull() ? jpegFileBytes(job.source) : QByteArray();
        if (bytes.isEmpty() && !job.held.isNull()) {
            EncodeWholeImage(job.held, "JPG", -1, &bytes);
        } else if (bytes.isEmpty() && job.read) {
            decoding.acquire();
            EncodeWholeImage(job.read(), "JPG", -1, &bytes); // the whole picture let go here
            decoding.release();
        }
        ok[i] = !bytes.isEmpty() && out.files[i].Write(job.file, bytes);
    };
    // A few workers: the file system takes the writes one at a time anyway, and more threads than
    // that only queue for it; encodes, when there are any, still have a processor each.
    std::atomic<size_t> next{0};
    const size_t workers =
        std::min<size_t>(jobs.size(), std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
    std::vector<std::future<void>> running;
    for (size_t w = 0; w < workers; ++w)
        running.push_back(std::async(std::launch::async, [&] {
            for (size_t i = next++; i < jobs.size(); i = next++)
                write(i);
        }));
    for (auto& f : running)
        f.get();
    for (size_t i = 0; i < jobs.size(); ++i)
        if (!ok[i])
            out.unwritten << jobs[i].file;
    return out;
}

} // namespace

void ReportPictureTransfer::Upload(const QString& folder, const QString& file) {
    RunFerrylinkUpload(folder, file);
}

void ReportPictureTransfer::Delete(const QString& folder, const QString& file) {
    RunFerrylinkDelete(folder, file);
}

QList<TilePlan> PlanReportPictures(const QList<PrintTileState>& tiles, const QString& localRoot,
                                   const QString& folder) {
    QList<TilePlan> plan;
    const QString dir = StudyFolderPath(localRoot, folder);
    for (int i = 0; i < tiles.size() && i < kPrintTileCount; ++i) {
        TilePlan p;
        p.number = i + 1;
        const QString name = QStringLiteral("RPT%1.jpg").arg(p.number);
        p.localFile = dir.isEmpty() ? QString() : dir + QLatin1Char('/') + name;
        if (tiles[i].filled()) {
            p.action = TileAction::Write;
            p.storedValue = folder + QLatin1Char('\\') + name;
        } else if (tiles[i].clearedByOperator) {
            p.action = TileAction::Delete;
            p.storedValue = QStringLiteral("None");
        }
        plan << p;
    }
    return plan;
}

RecordSaveResult SaveStudyRecord(RecordSet& record, const RecordSaveRequest& r,
                                 ReportPictureTransfer& transfer) {
    if (!r.editAllowed) {
        RecordSaveResult refused;
        refused.refused = true;
        refused.reason = kSaveRefusedText;
        return refused;
    }
    if (!record.IsOpen() || record.IsEmpty())
        return failure(QStringLiteral("没有打开的病例"));
    if (HasParentStep(r.folder))
        return failure(QStringLiteral("检查文件夹无效: ") + r.folder);
    if (r.studyId < 0 || record.AsInteger(QStringLiteral("studyid")) != r.studyId)
        return failure(kNotInHandText);

    if (QString down; !EnsureDbConnection(record.connection(), &down))
        return failure(down);
    // The examination in hand at the version this room loaded: every write of the save is claimed
    // with it, and a row this room no longer holds is refused before any file is written.
    StudyClaim claim;
    claim.studyId = r.studyId;
    claim.room = r.room;
    claim.version = r.version;
    claim.held = true;
    if (QString e; !StudyClaimStands(record.connection(), claim, &e))
        return failure(e);
    // The examination's number changes only when the operator confirmed this very number; the rows
    // keyed by it then move with it. A post leaves a changed number for the save.
    const QString storedAccnu = record.StoredValue(QStringLiteral("档案号")).toString().trimmed();
    const QString shownAccnu = shownText(r, QStringLiteral("档案号")).trimmed();
    const bool renumber = !r.fieldsOnly && !shownAccnu.isEmpty() && shownAccnu != storedAccnu;
    if (renumber && r.renumberTo.trimmed() != shownAccnu)
        return failure(
            QStringLiteral("检查号由“%1”改为“%2”尚未确认，本次没有保存。").arg(storedAccnu, shownAccnu));
    if (renumber) {
        if (QString refusal = RenumberRefusal(record.connection(), r.studyId, shownAccnu);
            !refusal.isEmpty()) {
            RecordSaveResult refused = failure(refusal);
            refused.renumberRefused = true;
            return refused;
        }
    }
    // The report pictures are written first, beside their names: a picture that cannot be written
    // stops the save before anything changes in the database; they go under their names once the
    // rows are stored. One the tile shows from its own file stays as it is.
    const QList<TilePlan> plan =
        r.fieldsOnly ? QList<TilePlan>() : PlanReportPictures(r.tiles, r.localRoot, r.folder);
    for (const TilePlan& p : plan)
        if (p.action == TileAction::Write) {
            if (p.localFile.isEmpty())
                return failure(QStringLiteral("报告图片无法保存: ") + r.folder);
            if (alreadyInFile(r.tiles[p.number - 1], p.localFile))
                continue;
            QDir().mkpath(QFileInfo(p.localFile).path());
        }
    WrittenPictures pictures = writeReportPictures(plan, r.tiles);
    if (!pictures.unwritten.isEmpty())
        return failure(QStringLiteral("报告图片无法保存: ") + pictures.unwritten.join(QStringLiteral(", ")));
    // The diagram is one of the report's pictures: one that cannot be written stops the save the same
    // way, naming the file, while the window keeps what was typed.
    QString diagramFile;
    if (!r.fieldsOnly && !r.diagramPicture.isNull() && !IsStudyFolderText(r.folder)) {
        // An examination without a folder of its own has no place for the diagram: the record is
        // saved without it, as it always was, rather than never again.
        DayLogWrite(QStringLiteral("标注图像未保存: ") + StudyFolderRefusal(r.folder));
    } else if (!r.fieldsOnly && !r.diagramPicture.isNull()) {
        QString e;
        diagramFile = MergeDiagramToFile(r.diagramPicture, r.localRoot, r.folder, &e);
        if (diagramFile.isEmpty())
            return failure(QStringLiteral("标注图像无法保存: ") + e);
    }

    // The grid tables follow the pictures, the same way: all files written before the database.
    for (const auto& [sheet, table] :
         {std::pair{r.gridInfo, gridsheet::GridTable::Info}, std::pair{r.gridPrint, gridsheet::GridTable::Print}}) {
        if (!sheet)
            continue;
        QString e;
        const QString dir = StudyFolderPath(r.localRoot, r.folder);
        if (dir.isEmpty() || !gridsheet::SaveGridTable(*sheet, gridsheet::ExamGridFiles(dir, table), &e))
            return failure(QStringLiteral("表格无法保存: ") + (e.isEmpty() ? r.folder : e));
    }

    QStringList unknown;
    auto set = [&](const QString& column, const QVariant& value) {
        if (!record.SetValue(column, value))
            unknown << column;
    };
    // Only what differs from the loaded row is written, so a save never rewrites columns it did
    // not change.
    auto setChanged = [&](const QString& column, const QVariant& value) {
        if (!record.HasField(column)) {
            unknown << column;
            return;
        }
        if (!sameValue(record.Value(column), value))
            set(column, value);
    };
    QStringList tooLong;
    for (const auto& [column, value] : r.fields) {
        if (skippedWhenEmpty(column) && isEmptyValue(value))
            continue;
        if (column.compare(QStringLiteral("档案号"), Qt::CaseInsensitive) == 0)
            continue; // below
        // A longer text stored before (another program, an older build) and left as it was is
        // kept as it is: only a text the operator changed must fit.
        if (const int limit = StudyColumnTextLimit(column);
            limit > 0 && value.metaType().id() == QMetaType::QString && value.toString().size() > limit &&
            !(record.HasField(column) && sameValue(record.StoredValue(column), value)))
            tooLong << QStringLiteral("%1 (最多%2个字)").arg(column).arg(limit);
        setChanged(column, storable(column, value));
    }
    if (!tooLong.isEmpty()) {
        record.Cancel();
        return failure(QStringLiteral("内容超过字段长度: ") + tooLong.join(QStringLiteral(", ")));
    }
    // The number is written only as confirmed; else it stays as stored (also over what an earlier,
    // failed save left pending).
    if (const QVariant number =
            renumber ? QVariant(shownAccnu) : record.StoredValue(QStringLiteral("档案号"));
        record.HasField(QStringLiteral("档案号")) && record.Value(QStringLiteral("档案号")) != number)
        set(QStringLiteral("档案号"), number);
    const QString accnu = record.AsString(QStringLiteral("档案号")).trimmed();
    if (!r.fieldsOnly && shownText(r, QStringLiteral("Ris_PatientId")).trimmed().isEmpty() &&
        record.AsString(QStringLiteral("Ris_PatientId")).trimmed().isEmpty())
        set(QStringLiteral("Ris_PatientId"), accnu);
    if (!r.fieldsOnly) {
        setChanged(QStringLiteral("检查类型"), r.examType);
        set(QStringLiteral("ReportState"), 0);
    }
    for (int n = 1; !r.fieldsOnly && n <= r.captions.size() && n <= kPrintTileCount; ++n) {
        const QString column = QStringLiteral("文字标图%1").arg(n);
        QString text = r.captions[n - 1] + QLatin1Char(' ');
        // A caption longer than its column is cut, never the reason the whole row is refused.
        if (const int size = columnSize(column); size > 0)
            text = text.left(size);
        setChanged(column, text);
    }
    if (!r.fieldsOnly) {
        setChanged(QStringLiteral("ImageDir"), r.folder);
        setChanged(QStringLiteral("科室"), r.department);
    }
    if (r.fieldsOnly && unknown.isEmpty() && !record.Modified()) {
        // Nothing changed since the last post or save: nothing to write.
        RecordSaveResult same;
        same.ok = true;
        same.version = r.version;
        return same;
    }
    set(QStringLiteral("LastEditRoom"), r.room);
    set(QStringLiteral("LastEditDate"), r.now);
    for (const TilePlan& p : plan)
        if (p.action != TileAction::Keep)
            set(QStringLiteral("打印图像%1").arg(p.number), p.storedValue);
    if (!diagramFile.isEmpty())
        set(QStringLiteral("标注图像"), diagramFile);
    if (!r.fieldsOnly)
        set(QStringLiteral("已上传"), r.runLocal ? 0 : 1);
    if (!unknown.isEmpty())
        return failure(QStringLiteral("病例记录没有字段: ") + unknown.join(QStringLiteral(", ")));

    QSqlDatabase db = record.connection();
    QString error;
    qint64 version = 0;
    bool refused = false;
    // One transaction. Its first statement claims the row and writes the examination's columns with
    // the doctor code: another room's holding or a newer save stops it with nothing written. Then
    // the patient's columns, the items and the log.
    const QString examTable = QStringLiteral("检查信息");
    record.PendingChanges(examTable, &claim.columns, &claim.values);
    if (!r.fieldsOnly) {
        claim.columns << QStringLiteral("DocGH");
        claim.values << r.operatorCode;
    }
    const bool written = WriteStudy(
        db, claim,
        [&](QString* e) {
            if (!record.WriteChanges(e, false, examTable))
                return false;
            if (r.fieldsOnly)
                return true;
            if (renumber && !MoveAccessionRows(db, storedAccnu, accnu, e))
                return false;
            if (r.itemsShown && !SaveExamItems(db, accnu, r.items, e))
                return false;
            ExamLogEntry log;
            log.Accnu = accnu;
            log.pName = record.AsString(QStringLiteral("姓名"));
            log.pAge = record.AsInteger(QStringLiteral("年龄"));
            log.pSex = record.AsString(QStringLiteral("性别"));
            log.pExamDate = record.AsDateTime(QStringLiteral("检查日期"));
            log.pExamSuoJian = record.AsString(QStringLiteral("内镜所见"));
            log.pExamJieLun = record.AsString(QStringLiteral("镜下诊断"));
            log.pExamJianYi = record.AsString(QStringLiteral("医生建议"));
            log.pExamDoctor = record.AsString(QStringLiteral("检查医生"));
            log.pReportDoctor = record.AsString(QStringLiteral("打印者"));
            log.patientID = record.AsString(QStringLiteral("Ris_PatientId"));
            log.StudyID = record.AsString(QStringLiteral("His_pid"));
            log.SubImgPath = r.folder;
            DayLogWrite(QStringLiteral("执行存储过程:sp_ExamLog ") +
                        QStringList{log.Accnu, log.pName, QString::number(log.pAge), log.pSex,
                                    log.pExamDate.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                    log.pExamSuoJian, log.pExamJieLun, log.pExamJianYi, log.pExamDoctor,
                                    log.pReportDoctor, log.patientID, log.StudyID, log.SubImgPath}
                            .join(QLatin1Char('|')));
            return sp_ExamLog(db, log, e);
        },
        &error, &version, &refused);
    if (!written) {
        // Refused: the record is as loaded again (the window still shows what was typed). A write
        // that failed midway keeps its pending changes for the next try.
        if (refused)
            record.Cancel();
        // Another room gave the number to one of its examinations meanwhile: said as such.
        if (renumber && !refused) {
            bool lookupFailed = false;
            if (QString taken = RenumberRefusal(db, r.studyId, shownAccnu, &lookupFailed);
                !taken.isEmpty() && !lookupFailed) {
                RecordSaveResult lost = failure(taken);
                lost.renumberRefused = true;
                return lost;
            }
        }
        return failure(error);
    }
    record.AcceptChanges();
    // With the rows stored, the report pictures go under their names.
    QStringList notPut;
    for (PendingWholeFile& f : pictures.files)
        if (QString e; !f.Put(&e)) {
            DayLogWrite(e);
            notPut << f.path();
        }
    // The stored row as the other rooms now read it (the view's computed columns too).
    if (!record.Refresh(&error))
        DayLogWrite(QStringLiteral("保存后重新读取病例失败:") + error);

    // Only now, with the rows stored, is anything removed or sent.
    if (!r.fieldsOnly)
        ClearPrintTempFiles(AppDir(), r.runLocal);
    for (const TilePlan& p : plan) {
        if (p.action == TileAction::Write) {
            if (notPut.contains(p.localFile))
                continue;
            transfer.Upload(r.folder, p.localFile);
            if (!r.runLocal) {
                const QString temp = AppDir() + QStringLiteral("/printTemp/RPT%1.jpg").arg(p.number);
                QDir().mkpath(QFileInfo(temp).path());
                QString copyError;
                if (!CopyWholeFile(p.localFile, temp, &copyError))
                    DayLogWrite(copyError);
            }
        } else if (p.action == TileAction::Delete && !p.localFile.isEmpty() && QFile::exists(p.localFile)) {
            QFile::remove(p.localFile);
            transfer.Delete(r.folder, p.localFile);
        }
    }
    RecordSaveResult ok;
    ok.ok = true;
    ok.tiles = plan;
    ok.version = version;
    if (renumber) {
        ok.renumbered = true;
        ok.renumberedFrom = storedAccnu;
        DayLogWrite(
            QStringLiteral("检查号已修改: StudyId=%1 %2 -> %3").arg(r.studyId).arg(storedAccnu, accnu));
    }
    if (!notPut.isEmpty())
        ok.reason = QStringLiteral("病例已保存，但报告图片无法放入检查目录: ") + notPut.join(QStringLiteral(", "));
    return ok;
}

bool MarkLastEdit(QSqlDatabase db, const QString& accnu, const QString& room, const QDateTime& when,
                  QString* error) {
    DbQuery q(db);
    // Never over another room's marks: LastEditRoom names the room that holds the examination.
    q.prepare(QStringLiteral("UPDATE 检查信息 SET LastEditRoom = ?, LastEditDate = ? WHERE 档案号 = ? AND "
                             "(LastEditRoom = ? OR LastEditRoom IS NULL OR (coalesce(capReportstatus, 0) <> 1 "
                             "AND coalesce(WeriteReportStatus, 0) <> 1))"));
    q.addBindValue(room);
    q.addBindValue(DbDateTime(when));
    q.addBindValue(accnu);
    q.addBindValue(room);
    if (q.exec())
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

bool SetStudyDoctorCode(QSqlDatabase db, int studyId, const QString& code, QString* error) {
    DbQuery q(db);
    return ExecBound(q, QStringLiteral("UPDATE 检查信息 SET DocGH = ? WHERE StudyId = ?"), {code, studyId}, error);
}
