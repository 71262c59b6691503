#include "reports/casearchive.h"

#include "core/daylog.h"
#include "core/examinhand.h"
#include "core/db/schema.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/routines.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <xlsxwriter.h>

namespace {

struct Builder {
    QStringList tests;
    QVariantList values;

    void equals(const char* column, const QString& value) {
        if (value.isEmpty())
            return;
        tests << QString::fromUtf8(column) + QStringLiteral(" = ?");
        values << value;
    }
    void contains(const char* column, const QString& value) {
        if (value.isEmpty())
            return;
        tests << QString::fromUtf8(column) + QStringLiteral(" LIKE ?");
        values << QStringLiteral("%") + value + QStringLiteral("%");
    }
};

QStringList distinctTexts(QSqlDatabase db, const QString& sql, const QVariantList& values = {},
                          bool trim = false) {
    QStringList out;
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        DayLogWrite(QStringLiteral("病案管理列表读取出错:") + q.lastError().text());
        return out;
    }
    while (q.next()) {
        QString t = q.value(0).toString();
        if (trim)
            t = t.trimmed();
        if (!t.isEmpty() && !out.contains(t))
            out << t;
    }
    return out;
}

QStringList siteList(QSqlDatabase db, const QString& sql, const QVariantList& values = {}) {
    QStringList sites = distinctTexts(db, sql, values, true);
    sites << QStringLiteral("全部");
    return sites;
}

// The relative names of the files below folder, with the relative folder each lies in.
void collectFiles(const QString& folder, const QString& relFolder, QList<QPair<QString, QString>>& out) {
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        QString sub = QDir(folder).relativeFilePath(f.absolutePath());
        QString rel = relFolder;
        if (sub != QStringLiteral("."))
            rel += QLatin1Char('\\') + sub.replace(QLatin1Char('/'), QLatin1Char('\\'));
        out.append({rel, f.fileName()});
    }
}

} // namespace

CaseArchiveStatement MakeCaseArchiveStatement(const CaseArchiveCriteria& c, CaseArchiveKey key,
                                              bool ascending) {
    Builder b;
    b.contains("档案号", c.archiveNo.trimmed());
    b.contains("姓名", c.name);
    if (c.site != QStringLiteral("全部"))
        b.equals("站点标识", c.site);
    b.equals("性别", c.sex);
    b.equals("病人来源", c.source);
    bool minOk = false, maxOk = false;
    const int ageMin = c.ageMin.trimmed().toInt(&minOk);
    const int ageMax = c.ageMax.trimmed().toInt(&maxOk);
    if (minOk && maxOk) {
        b.tests << QStringLiteral("年龄 >= ?") << QStringLiteral("年龄 <= ?");
        b.values << ageMin << ageMax;
    }
    b.equals("送检科室", c.department);
    b.equals("床位号", c.bedNo);
    b.equals("门诊号", c.outpatientNo);
    b.equals("住院号", c.inpatientNo);
    b.equals("病区号", c.wardNo);
    b.equals("送检医生", c.sendingDoctor);
    if (c.examType != QStringLiteral("不限"))
        b.equals("检查类型", c.examType);
    b.equals("仪器型号", c.model);
    b.equals("检查医生", c.examDoctor);
    b.contains("内镜所见", c.findings);
    b.contains("镜下诊断", c.diagnosis);
    b.contains("病理诊断", c.pathology);
    if (c.from.isValid() && c.to.isValid()) {
        // The whole last day, fractions of its last second included.
        b.tests << QStringLiteral("检查日期 >= ?") << QStringLiteral("检查日期 < ?");
        b.values << DbDateTime(c.from.startOfDay()) << DbDateTime(c.to.addDays(1).startOfDay());
    }

    CaseArchiveStatement st;
    st.sql = QStringLiteral("SELECT * FROM 检查档案");
    if (!b.tests.isEmpty())
        st.sql += QStringLiteral(" WHERE ") + b.tests.join(QStringLiteral(" AND "));
    st.sql += QStringLiteral(" ORDER BY ") +
              (key == CaseArchiveKey::ArchiveNo ? QStringLiteral("档案号") : QStringLiteral("studyid")) +
              (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    st.values = b.values;
    return st;
}

QString CaseArchiveCountText(int rows) {
    return QStringLiteral("共查询到 %1 例符合条件的病例").arg(rows);
}

QStringList CaseArchivePresets() {
    return {QStringLiteral("当天"), QStringLiteral("三天"), QStringLiteral("七天"), QStringLiteral("一月"),
            QStringLiteral("三月"), QStringLiteral("半年"), QStringLiteral("一年")};
}

bool CaseArchivePresetRange(const QString& preset, const QDate& today, QDate* from, QDate* to) {
    static const int days[] = {0, 3, 7, 30, 90, 180, 365};
    const int i = int(CaseArchivePresets().indexOf(preset));
    if (i < 0)
        return false;
    *from = today.addDays(-days[i]);
    *to = today;
    return true;
}

CaseArchiveLists ReadCaseArchiveLists(QSqlDatabase db, const QString& department) {
    CaseArchiveLists l;
    l.examTypes << QStringLiteral("不限")
                << distinctTexts(db, QStringLiteral("SELECT 检查类型 FROM 检查类型 ORDER BY jid"));
    l.departments = distinctTexts(db, QStringLiteral("SELECT 科室 FROM 科室 ORDER BY id"), {}, true);
    l.departments.removeAll(QStringLiteral("实习医生"));
    l.examDoctors = ReadDepartmentDoctors(db, department);
    l.feeTypes = distinctTexts(db, QStringLiteral("SELECT 收费类型 FROM 收费类型"));
    l.sites = siteList(db, QStringLiteral("SELECT 机器名称 FROM 系统设置 ORDER BY id"));
    return l;
}

void ReadCaseArchiveShowLists(QSqlDatabase db, const QString& department, const QString& enabledTypes,
                              CaseArchiveLists& lists) {
    lists.examTypes = {QStringLiteral("不限")};
    for (const QString& t : distinctTexts(db, QStringLiteral("SELECT 检查类型 FROM 检查类型 ORDER BY jid")))
        if (enabledTypes.contains(t))
            lists.examTypes << t;
    lists.sites = siteList(db, QStringLiteral("SELECT 机器名称 FROM 系统设置 WHERE 科室名称 = ? ORDER BY id"),
                           {department});
}

QStringList ReadDepartmentDoctors(QSqlDatabase db, const QString& department) {
    return distinctTexts(db, QStringLiteral("SELECT 医生 FROM 科室 WHERE 科室 = ? ORDER BY id"),
                         {department});
}

QString ReadEnabledExamTypes(QSqlDatabase db, const QString& station) {
    const QStringList t = distinctTexts(
        db, QStringLiteral("SELECT enableJianChaItem FROM 系统设置 WHERE 机器名称 = ? ORDER BY id LIMIT 1"),
        {station});
    return t.value(0);
}

CaseArchiveKey ReadCaseArchiveSortKey() {
    return GlobalConfig().ReadInteger(QStringLiteral("sort"), QStringLiteral("orderby"), 0) == 1
               ? CaseArchiveKey::ArchiveNo
               : CaseArchiveKey::StudyId;
}

void WriteCaseArchiveSortKey(CaseArchiveKey key) {
    try {
        GlobalConfig().WriteInteger(QStringLiteral("sort"), QStringLiteral("orderby"),
                                    key == CaseArchiveKey::ArchiveNo ? 1 : 0);
    } catch (const ConfigWriteError& e) {
        DayLogWrite(QStringLiteral("病案管理排序方式无法保存: ") + QString::fromUtf8(e.what()));
    }
}

bool IsLockedByOtherRoom(QSqlDatabase db, const QString& room, int studyId, QString* reason) {
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("SELECT coalesce(capReportstatus, 0), coalesce(WeriteReportStatus, 0), 站点标识, "
                       "LastEditRoom FROM 检查信息 WHERE StudyId = ?"));
    q.addBindValue(studyId);
    if (!q.exec()) {
        if (reason)
            *reason = QStringLiteral("无法检查病例是否正被其他诊室使用: ") + q.lastError().text();
        return true;
    }
    if (!q.next())
        return false;
    const bool marked = q.value(0).toInt() == 1 || q.value(1).toInt() == 1;
    const QString lastRoom = q.value(3).toString();
    if (lastRoom == room || !marked)
        return false;
    if (reason)
        *reason = QStringLiteral("要打开的病人正在被") + lastRoom + QStringLiteral("编辑,无法打开!");
    return true;
}

bool DeleteArchivedCase(QSqlDatabase db, int studyId, const QString& imageDir,
                        const CaseFolderDeletion& deletion, QWidget* owner, QString* error,
                        QString* folderRefusal) {
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM 检查信息 WHERE StudyId = ? AND (LastEditRoom = ? OR LastEditRoom IS NULL OR "
                             "(coalesce(capReportstatus, 0) <> 1 AND coalesce(WeriteReportStatus, 0) <> 1))"));
    q.addBindValue(studyId);
    q.addBindValue(deletion.room);
    if (q.exec() && q.numRowsAffected() == 0) {
        q.finish();
        QString e;
        const QString holder = StudyHolderRoom(db, studyId, &e);
        db.rollback();
        if (error)
            *error = holder.isEmpty() ? (e.isEmpty() ? QStringLiteral("没有找到要删除的病例。") : e)
                                      : QStringLiteral("病例正在被") + holder + QStringLiteral("编辑,无法删除!");
        return false;
    }
    if (q.lastError().isValid()) {
        if (error)
            *error = q.lastError().text();
        q.finish();
        db.rollback();
        return false;
    }
    q.finish();
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        db.rollback();
        return false;
    }

    if (!deletion.deleteFolder || imageDir.trimmed().isEmpty())
        return true;
    // A folder text that is not an examination's own folder ("\\", ".", "..") would name the image
    // root or a folder above it, and with it every other examination's pictures.
    if (!IsStudyFolderText(imageDir)) {
        const QString why = StudyFolderRefusal(imageDir);
        DayLogWrite(QStringLiteral("删除病例图像: ") + why);
        if (folderRefusal)
            *folderRefusal = why;
        return true;
    }
    const QString folder = StudyFolderPath(deletion.localRoot, imageDir);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return true;
    // The file service deletes single files: each file the local folder holds goes there first.
    QList<QPair<QString, QString>> files;
    collectFiles(folder, imageDir, files);
    const auto remote = deletion.remoteDelete ? deletion.remoteDelete : RunFerrylinkDelete;
    for (const auto& [sub, name] : files)
        remote(sub, name);
    DeleteFolderSilently(owner, folder, deletion.localRoot);
    return true;
}

bool SavePathologyDiagnosis(QSqlDatabase db, const StudyClaim& claim, const QString& text, QString* error,
                            qint64* newVersion) {
    if (claim.studyId == 0 || claim.studyId == -1)
        return true;
    return WriteStudyColumns(db, claim, {QStringLiteral("病理诊断")}, {text}, error, newVersion);
}

QString WorkbookFileName(const QString& chosen) {
    return chosen.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? chosen
                                                                         : chosen + QStringLiteral(".xlsx");
}

bool ExportRowsToWorkbook(const QString& file, const QStringList& titles, const QList<QStringList>& rows,
                          QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Written beside the target and moved over it, so a failure keeps an existing file.
    const QString temp = file + QStringLiteral(".part");
    QFile::remove(temp);
    const QByteArray path = QFile::encodeName(temp);
    lxw_workbook* book = workbook_new(path.constData());
    if (!book)
        return fail(QStringLiteral("无法创建文件: ") + file);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    bool ok = sheet != nullptr;
    for (int c = 0; ok && c < titles.size(); ++c)
        ok = worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c].toUtf8().constData(), nullptr) ==
             LXW_NO_ERROR;
    const int dataRows = int(qMin<qsizetype>(rows.size(), kWorkbookRowLimit - 1));
    for (int r = 0; ok && r < dataRows; ++r)
        for (int c = 0; ok && c < rows[r].size(); ++c) {
            if (rows[r][c].isEmpty())
                continue;
            ok = worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                        rows[r][c].toUtf8().constData(), nullptr) == LXW_NO_ERROR;
        }
    const lxw_error closed = workbook_close(book);
    if (!ok || closed != LXW_NO_ERROR) {
        QFile::remove(temp);
        return fail(QStringLiteral("写入文件失败: ") + file +
                    (closed != LXW_NO_ERROR
                         ? QStringLiteral(" (") + QString::fromUtf8(lxw_strerror(closed)) + QLatin1Char(')')
                         : QString()));
    }
    QFile::remove(file);
    if (!QFile::rename(temp, file)) {
        QFile::remove(temp);
        return fail(QStringLiteral("写入文件失败: ") + file);
    }
    return true;
}
