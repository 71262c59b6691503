/*
 * Searches the examination archive, holds the found rows for a list, and exports, deletes or
 * amends cases. Search criteria become one statement with a condition, an order and bound values,
 * and the list, the count and the export all build their SQL from it, so they agree on which cases
 * match. CaseArchiveRows::Load must run before the other row methods have anything to work on; it
 * keeps each row as one packed block of UTF-8 text. The export reads straight from the query
 * instead, one row at a time, and uses the same cell formatting as the list.
 */
#include "reports/casearchive.h"

#include "core/daylog.h"
#include "core/db/routines.h"
#include "core/db/schema.h"
#include "core/examinhand.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/routines.h"
#include "patients/daylist.h"
#include "patients/examitems.h"

#include "core/db/query.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <algorithm>
#include <cstring>
#include <xlsxwriter.h>

namespace {

// Collects conditions for a WHERE clause. The tests and values grow together: each question mark
// in tests has its value at the same place in values, which the later binding by position relies
// on.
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

// Returns the first column in the query's order, without empty texts or repeats. Trimming comes
// before the comparison, so "A " and "A" become one entry. A failed query is logged and gives an
// empty list, which callers cannot tell from a query without rows.
QStringList distinctTexts(QSqlDatabase db, const QString& sql, const QVariantList& values = {},
                          bool trim = false) {
    QStringList out;
    DbQuery q(db);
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
    // The entry for all sites comes last; MakeCaseArchiveStatement takes it as no condition on the
    // site.
    sites << QStringLiteral("全部");
    return sites;
}

// The relative names of the files below folder, with the relative folder each lies in.
void collectFiles(const QString& folder, const QString& relFolder, QList<QPair<QString, QString>>& out) {
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        // The folder of the file relative to the start, "." for the start itself. With relFolder
        // "A", a file in the subfolder x/y is listed under "A\x\y".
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
    // Criteria left empty add no test, so a search with nothing filled in has no WHERE clause and
    // matches the whole archive.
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
    // The age counts only when both bounds are whole numbers; a single bound or other text leaves
    // the age out of the search.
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
        // The upper bound is the midnight after the last day and is itself excluded. From 1 May to
        // 3 May searches from 1 May 00:00 up to, but not including, 4 May 00:00.
        b.values << DbDateTime(c.from.startOfDay()) << DbDateTime(c.to.addDays(1).startOfDay());
    }

    CaseArchiveStatement st;
    // Tells CaseArchiveRowsSql that the condition already rules out rows without a date. It has to
    // follow the same test as the date condition above.
    st.dated = c.from.isValid() && c.to.isValid();
    if (!b.tests.isEmpty())
        st.where = QStringLiteral(" WHERE ") + b.tests.join(QStringLiteral(" AND "));
    st.order = QStringLiteral(" ORDER BY ") +
               (key == CaseArchiveKey::ArchiveNo ? QStringLiteral("档案号") : QStringLiteral("studyid")) +
               (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    st.sql = QStringLiteral("SELECT * FROM 检查档案") + st.where + st.order;
    st.values = b.values;
    return st;
}

const QStringList& CaseArchiveListColumns() {
    // Built once, on first use. The long texts and the picture columns are left out, which keeps
    // the rows held by CaseArchiveRows small.
    static const QStringList columns = [] {
        static const QRegularExpression pictures(
            QStringLiteral("^(打印图像\\d+|文字标图\\d+|标图\\d+[XY]|标注图像|照片)$"));
        const QStringList texts = {QStringLiteral("内镜所见"), QStringLiteral("镜下诊断"),
                                   QStringLiteral("病理诊断")};
        QStringList out;
        for (const ViewColumn& c : StudyViewColumns())
            if (c.archive && !texts.contains(c.name) && !pictures.match(c.name).hasMatch())
                out << c.name;
        return out;
    }();
    return columns;
}

// The inner select picks the newest rows and the outer one sorts them for display. With a limit of
// 2 and examinations on 1, 2 and 3 May, the cut holds those of 3 and 2 May, and st.order then
// arranges these two by study id or archive number. The condition stands in the text once, so
// st.values must be bound exactly once.
QString CaseArchiveRowsSql(const CaseArchiveStatement& st, const QStringList& columns, int limit) {
    QStringList names;
    for (const QString& c : columns)
        names << SqlName(c);
    // The order's keys stand in the cut, whatever the caller reads; they follow its columns.
    QStringList inner = names;
    // A star already brings both keys; adding them again would give the cut two columns of the
    // same name and make the outer ORDER BY ambiguous.
    if (!columns.contains(QStringLiteral("*")))
        for (const QString& key : {QStringLiteral("studyid"), QStringLiteral("档案号")})
            if (!columns.contains(key, Qt::CaseInsensitive))
                inner << SqlName(key);
    // A cut list keeps the end of the period, where the operator looks first (an examination
    // without a date counts as the oldest), shown in the search's order. The cut is a table of its
    // own, sorted again: an IN or a join over it may be planned as a scan of the cut for every row
    // of the view while the tables have no statistics yet (minutes instead of a fraction of a
    // second on a freshly filled PostgreSQL database).
    return QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM (SELECT ") +
           inner.join(QStringLiteral(", ")) + QStringLiteral(" FROM 检查档案") + st.where +
           QStringLiteral(" ORDER BY 检查日期 DESC") +
           // Within a period no date is missing: the date index then gives the order as it stands.
           (st.dated ? QString() : QStringLiteral(" NULLS LAST")) + QStringLiteral(", studyid DESC LIMIT ") +
           QString::number(limit) + QStringLiteral(") AS cut") + st.order;
}

// Reads the given cases again in the search's order but without its condition, so st.values must
// not be bound. The ids are integers and can stand in the text directly. An empty list becomes a
// condition that is false for each row, because PostgreSQL does not accept an empty IN list.
QString CaseArchiveListedRowsSql(const CaseArchiveStatement& st, const QList<int>& studyIds) {
    QStringList ids;
    for (const int id : studyIds)
        ids << QString::number(id);
    return QStringLiteral("SELECT * FROM 检查档案 WHERE ") +
           (ids.isEmpty() ? QStringLiteral("1 = 0")
                          : QStringLiteral("studyid IN (") + ids.join(QLatin1Char(',')) + QLatin1Char(')')) +
           st.order;
}

QString CaseArchiveCountSql(const CaseArchiveStatement& st) {
    return QStringLiteral("SELECT count(*) FROM 检查档案") + st.where;
}

QString CaseArchiveCountText(int rows, int listed) {
    QString text = QStringLiteral("共查询到 %1 例符合条件的病例").arg(rows);
    // A negative listed leaves out the note about the cut, as does a list that holds all rows. 500
    // rows with 200 listed gives both sentences.
    if (listed >= 0 && listed < rows)
        text += QStringLiteral("，列出其中最近的 %1 例，请缩小查询条件").arg(listed);
    return text;
}

void SaveCaseArchiveStatement(const CaseArchiveStatement& st) {
    SaveStatementCopy(QStringLiteral("sql.txt"), StatementWithValues(st.sql, st.values));
}

namespace {

ColType columnType(const QString& column) {
    const int i = StudyViewColumnIndex(column);
    // Columns that the view's description does not know are treated as text.
    return i >= 0 ? StudyViewColumns()[i].type : ColType::Text;
}

// Gives the one text form that the list and the export share: null becomes empty, a flag becomes 1
// or 0, and a date that cannot be read keeps its raw text instead of vanishing.
QString cellText(ColType type, const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return QString();
    if (type == ColType::DateTime) {
        const QDateTime t = DateTimeFromDb(v);
        return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : v.toString().trimmed();
    }
    if (type == ColType::Bool) {
        if (v.metaType().id() == QMetaType::Bool)
            return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        bool ok = false;
        const int n = v.toInt(&ok);
        return ok ? QString::number(n != 0 ? 1 : 0) : v.toString().trimmed();
    }
    return v.toString().trimmed();
}

} // namespace

QString CaseArchiveCellText(const QString& column, const QVariant& v) {
    return cellText(columnType(column), v);
}

namespace {

// A row block: (fields + 1) offsets into the texts that follow them.
QByteArray packRow(const QList<QByteArray>& cells) {
    // The cells "ab", "" and "c" give the offsets 0, 2, 2, 3 in 16 bytes, then the text "abc", 19
    // bytes in all. The extra last offset marks the end of the last cell, so no cell needs a
    // length or a terminator of its own.
    const qsizetype head = (cells.size() + 1) * qsizetype(sizeof(quint32));
    qsizetype size = head;
    for (const QByteArray& c : cells)
        size += c.size();
    QByteArray block(size, Qt::Uninitialized);
    char* out = block.data();
    quint32 at = 0;
    for (qsizetype i = 0; i <= cells.size(); ++i) {
        // Copied rather than assigned through a pointer, since a byte array's data need not be
        // aligned for a quint32.
        std::memcpy(out + i * sizeof(quint32), &at, sizeof at);
        if (i < cells.size())
            at += quint32(cells[i].size());
    }
    char* text = out + head;
    for (const QByteArray& c : cells) {
        std::memcpy(text, c.constData(), size_t(c.size()));
        text += c.size();
    }
    return block;
}

// A cell runs from its own offset to the next one; equal offsets mean an empty cell. The view
// points into the block and is valid only while that block lives unchanged. The field count must
// be the one the block was packed with, as it decides where the text begins.
QByteArrayView cellOf(const QByteArray& block, int field, int fields) {
    quint32 from = 0, to = 0;
    std::memcpy(&from, block.constData() + field * sizeof(quint32), sizeof from);
    std::memcpy(&to, block.constData() + (field + 1) * sizeof(quint32), sizeof to);
    const qsizetype head = (fields + 1) * qsizetype(sizeof(quint32));
    return QByteArrayView(block.constData() + head + from, to - from);
}

} // namespace

bool CaseArchiveRows::Load(QSqlDatabase db, const CaseArchiveStatement& st, int limit, QString* error) {
    Clear();
    m_fields = CaseArchiveListColumns();
    QList<ColType> types;
    for (const QString& f : m_fields) {
        const ColType t = columnType(f);
        types << t;
        // Remembered per column for Sort, because the packed cells are plain text and no longer
        // tell their type.
        m_numeric << (t == ColType::Integer || t == ColType::Bool || t == ColType::Money ||
                      t == ColType::Identity);
    }
    DbQuery q(db);
    // The rows are read once from first to last, so the driver need not keep those already passed.
    q.setForwardOnly(true);
    if (!ExecBound(q, CaseArchiveRowsSql(st, m_fields, limit), st.values, error)) {
        Clear();
        return false;
    }
    QList<QByteArray> cells(m_fields.size());
    while (q.next()) {
        for (int i = 0; i < m_fields.size(); ++i)
            cells[i] = cellText(types[i], q.value(i)).toUtf8();
        m_rows << packRow(cells);
    }
    // next() returns false both at the end and on a read error; only the error state tells them
    // apart. A partly read list is dropped rather than shown as complete.
    if (q.lastError().isValid()) {
        if (error)
            *error = q.lastError().text();
        Clear();
        return false;
    }
    q.finish();
    m_found = int(m_rows.size());
    // Fewer rows than the limit means that all matches were read and their number is the total. At
    // the limit there may be more, so only then is a second query spent on counting: 400 rows
    // under a limit of 1000 need none.
    if (m_found >= limit) {
        DbQuery c(db);
        if (!ExecBound(c, CaseArchiveCountSql(st), st.values, error) || !c.next()) {
            // An error text that is already there is kept, being nearer to the cause.
            if (error && error->isEmpty())
                *error = c.lastError().text();
            Clear();
            return false;
        }
        m_found = c.value(0).toInt();
    }
    return true;
}

void CaseArchiveRows::Clear() {
    m_fields.clear();
    m_numeric.clear();
    m_rows.clear();
    m_found = 0;
}

QList<int> CaseArchiveRows::StudyIds() const {
    QList<int> ids;
    const int field = FieldIndex(QStringLiteral("studyid"));
    // The ids follow the rows' present order, after any Sort. Without a studyid column the loop
    // does not start and the list is empty.
    for (int r = 0; field >= 0 && r < Count(); ++r)
        ids << Text(r, field).toInt();
    return ids;
}

int CaseArchiveRows::FieldIndex(const QString& name) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString CaseArchiveRows::Text(int row, int field) const {
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= m_fields.size())
        return QString();
    return QString::fromUtf8(cellOf(m_rows[row], field, int(m_fields.size())));
}

void CaseArchiveRows::SetText(int row, int field, const QString& text) {
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= m_fields.size())
        return;
    QList<QByteArray> cells;
    // The whole row is packed anew, because a text of another length shifts the offsets of the
    // cells after it. The other cells are copied out of the old block before it is replaced.
    for (int i = 0; i < m_fields.size(); ++i)
        cells << (i == field ? text.toUtf8() : cellOf(m_rows[row], i, int(m_fields.size())).toByteArray());
    m_rows[row] = packRow(cells);
}

void CaseArchiveRows::Sort(int field, bool ascending) {
    if (field < 0 || field >= m_fields.size())
        return;
    const int n = int(m_fields.size());
    const bool numeric = m_numeric[field];
    // Compares two packed rows by one cell: negative when a comes first, positive when b does, 0
    // when they tie.
    auto order = [&](const QByteArray& a, const QByteArray& b) {
        const QByteArrayView x = cellOf(a, field, n), y = cellOf(b, field, n);
        // Empty cells count as smallest: with only x empty the result is 0 - 1 = -1, with both
        // empty 0. They stand first in ascending order and last in descending order.
        if (x.isEmpty() || y.isEmpty())
            return int(y.isEmpty()) - int(x.isEmpty());
        // As text "10" would come before "9"; compared as numbers, 9 comes first.
        if (numeric) {
            const double p = x.toDouble(), q = y.toDouble();
            return p < q ? -1 : (p > q ? 1 : 0);
        }
        return x.compare(y);
    };
    // Stable, so rows with equal cells keep their earlier order and sorting by one column and then
    // another combines the two. Descending turns the comparison round instead of reversing the
    // result, which would also reverse the ties.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const QByteArray& a, const QByteArray& b) {
        const int c = order(a, b);
        return ascending ? c < 0 : c > 0;
    });
}

qint64 CaseArchiveRows::Bytes() const {
    // Counts the reserved space of the blocks and their handles, not the field names or the list's
    // own spare room.
    qint64 n = 0;
    for (const QByteArray& r : m_rows)
        n += r.capacity() + qint64(sizeof(QByteArray));
    return n;
}

QStringList CaseArchivePresets() {
    return {QStringLiteral("当天"), QStringLiteral("三天"), QStringLiteral("七天"), QStringLiteral("一月"),
            QStringLiteral("三月"), QStringLiteral("半年"), QStringLiteral("一年")};
}

bool CaseArchivePresetRange(const QString& preset, const QDate& today, QDate* from, QDate* to) {
    // Days to go back, in the same order as CaseArchivePresets; the two lists must change
    // together. The second preset has 3, so on 10 May it gives 7 May to 10 May, while the first
    // gives today for both ends. An unknown preset leaves from and to untouched.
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
    // This entry (trainee doctors) can stand among the departments in the table but is not offered
    // as one.
    l.departments.removeAll(QStringLiteral("实习医生"));
    l.examDoctors = ReadDepartmentDoctors(db, department);
    l.feeTypes = distinctTexts(db, QStringLiteral("SELECT 收费类型 FROM 收费类型"));
    l.sites = siteList(db, QStringLiteral("SELECT 机器名称 FROM 系统设置 ORDER BY id"));
    return l;
}

void ReadCaseArchiveShowLists(QSqlDatabase db, const QString& department, const QString& enabledTypes,
                              CaseArchiveLists& lists) {
    // Only the examination types and the sites are replaced; the other lists stay as the caller
    // passed them. enabledTypes is a single text, and a type is offered when its name occurs in
    // it.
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
    // Empty when the station has no row, its entry is blank or the query failed.
    return t.value(0);
}

CaseArchiveKey ReadCaseArchiveSortKey() {
    // Any stored number other than 1, and a missing entry, means sorting by study id.
    return GlobalConfig().ReadInteger(QStringLiteral("sort"), QStringLiteral("orderby"), 0) == 1
               ? CaseArchiveKey::ArchiveNo
               : CaseArchiveKey::StudyId;
}

void WriteCaseArchiveSortKey(CaseArchiveKey key) {
    try {
        GlobalConfig().WriteInteger(QStringLiteral("sort"), QStringLiteral("orderby"),
                                    key == CaseArchiveKey::ArchiveNo ? 1 : 0);
    } catch (const ConfigWriteError& e) {
        // A sort order that cannot be saved is only logged, so the caller carries on without
        // having to handle the exception.
        DayLogWrite(QStringLiteral("病案管理排序方式无法保存: ") + QString::fromUtf8(e.what()));
    }
}

// True means that the case must not be opened, with the reason filled in if asked for. A failed
// query also answers true, since it cannot show that the case is free; a case that does not exist
// answers false.
bool IsLockedByOtherRoom(QSqlDatabase db, const QString& room, int studyId, QString* reason) {
    DbQuery q(db);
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
    // The marks alone do not lock: a case last edited in this same room stays open to it, and one
    // from another room is free once neither report mark is 1.
    if (lastRoom == room || !marked)
        return false;
    if (reason)
        *reason = QStringLiteral("要打开的病人正在被") + lastRoom + QStringLiteral("编辑,无法打开!");
    return true;
}

bool DeleteArchivedCase(QSqlDatabase db, int studyId, const QString& imageDir,
                        const CaseFolderDeletion& deletion, QWidget* owner, QString* error,
                        QString* folderRefusal) {
    QString txError;
    if (!DbBegin(db, &txError)) {
        if (error)
            *error = txError;
        return false;
    }
    DbQuery q(db);
    // The lock is tested inside the DELETE itself, so no other room can take the case between a
    // check and the deletion. The row goes when this room edited it last, when no room is
    // recorded, or when neither mark is set.
    q.prepare(QStringLiteral(
        "DELETE FROM 检查信息 WHERE StudyId = ? AND (LastEditRoom = ? OR LastEditRoom IS NULL OR "
        "(coalesce(capReportstatus, 0) <> 1 AND coalesce(WeriteReportStatus, 0) <> 1))"));
    q.addBindValue(studyId);
    q.addBindValue(deletion.room);
    // No row deleted means that the case is missing or held by another room. The holder is looked
    // up before the rollback, and its name decides which message the user gets.
    if (q.exec() && q.numRowsAffected() == 0) {
        q.finish();
        QString e;
        const QString holder = StudyHolderRoom(db, studyId, &e);
        DbRollback(db);
        if (error)
            *error = holder.isEmpty()
                         ? (e.isEmpty() ? QStringLiteral("没有找到要删除的病例。") : e)
                         : QStringLiteral("病例正在被") + holder + QStringLiteral("编辑,无法删除!");
        return false;
    }
    if (q.lastError().isValid()) {
        if (error)
            *error = q.lastError().text();
        q.finish();
        DbRollback(db);
        return false;
    }
    q.finish();
    if (!DbCommit(db, &txError)) {
        if (error)
            *error = txError;
        DbRollback(db);
        return false;
    }

    // The record is gone for good from here on, so the pictures no longer affect the result: a
    // refused or missing folder still returns true, and a refusal is reported through
    // folderRefusal.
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
    // Must run before DeleteFolderSilently, because the names for the file service are read from
    // the local folder.
    collectFiles(folder, imageDir, files);
    const auto remote = deletion.remoteDelete ? deletion.remoteDelete : RunFerrylinkDelete;
    for (const auto& [sub, name] : files)
        remote(sub, name);
    DeleteFolderSilently(owner, folder, deletion.localRoot);
    return true;
}

QString DeleteCaseQuestion(const QString& accnu, const QString& name, const QString& examDate) {
    return QStringLiteral("真的要删除此病例吗?\n\n档案号: %1\n姓名: %2\n检查日期: %3")
        .arg(accnu, name, examDate);
}

QString StaleTextsQuestion(const QString& storedFindings, const QString& storedDiagnosis,
                           const QString& typedFindings, const QString& typedDiagnosis) {
    // All four texts go into one arg() call, which replaces the places in a single pass. With
    // chained calls, a "%2" typed in the findings would be taken for a place to fill.
    return QStringLiteral("此病例在你修改期间已被其他诊室保存。\n\n"
                          "已保存的检查所见:\n%1\n已保存的结论:\n%2\n\n"
                          "你输入的检查所见:\n%3\n你输入的结论:\n%4\n\n"
                          "是: 用你输入的文字替换已保存的文字\n否: 放弃你输入的文字，采用已保存的文字\n"
                          "取消: 继续编辑")
        .arg(storedFindings, storedDiagnosis, typedFindings, typedDiagnosis);
}

bool SavePathologyDiagnosis(QSqlDatabase db, const StudyClaim& claim, const QString& text, QString* error,
                            qint64* newVersion) {
    // With 0 or -1 as the study id nothing is written; that counts as success and newVersion stays
    // as it was.
    if (claim.studyId == 0 || claim.studyId == -1)
        return true;
    return WriteStudyColumns(db, claim, {QStringLiteral("病理诊断")}, {text}, error, newVersion);
}

QString WorkbookFileName(const QString& chosen) {
    // "list" becomes "list.xlsx", while "list.XLSX" stays as chosen.
    return chosen.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? chosen
                                                                         : chosen + QStringLiteral(".xlsx");
}

bool ExportRowsToWorkbook(const QString& file, const QStringList& titles, const QList<QStringList>& rows,
                          QString* error) {
    // The position lives outside the lambda and is captured by reference. That works because the
    // export calls the lambda only before it returns.
    qsizetype at = 0;
    return ExportRowsToWorkbook(
        file, titles,
        [&](QStringList* row, QString*) {
            if (at >= rows.size())
                return false;
            *row = rows[at++];
            return true;
        },
        error);
}

// next fills one row and returns true, or returns false to stop. Stopping with an error text is a
// failure, stopping without one is the normal end. The row arrives empty on each call, so next may
// simply append to it.
bool ExportRowsToWorkbook(const QString& file, const QStringList& titles,
                          const std::function<bool(QStringList* row, QString* error)>& next, QString* error,
                          const std::function<void(int)>& progress) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Written beside the target and moved over it, so a failure keeps an existing file.
    const QString temp = file + QStringLiteral(".part");
    QFile::remove(temp);
    const QByteArray path = QFile::encodeName(temp);
    // Row by row: each row goes to the sheet's file as it is written, so memory stays flat.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.constData(), &options);
    if (!book)
        return fail(QStringLiteral("无法创建文件: ") + file);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    bool ok = sheet != nullptr;
    // In constant-memory mode libxlsxwriter needs the rows in ascending order, so the titles in
    // row 0 have to be written before any data.
    for (int c = 0; ok && c < titles.size(); ++c)
        ok = worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c].toUtf8().constData(), nullptr) ==
             LXW_NO_ERROR;
    QString readError;
    QStringList row;
    // One row of the limit belongs to the titles: data row r goes to sheet row r + 1. Rows beyond
    // the limit are not asked for.
    for (int r = 0; ok && r < kWorkbookRowLimit - 1; ++r) {
        row.clear();
        if (!next(&row, &readError))
            break;
        // Empty cells are skipped without shifting the others, as each cell is written to its own
        // column number.
        for (int c = 0; ok && c < row.size(); ++c) {
            if (row[c].isEmpty())
                continue;
            ok = worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), row[c].toUtf8().constData(),
                                        nullptr) == LXW_NO_ERROR;
        }
        if (progress)
            progress(r + 1);
    }
    // Called after a failed write too, since closing is what frees the workbook and lets go of the
    // file before it is removed or renamed.
    const lxw_error closed = workbook_close(book);
    // Looked at before the write result: the source's own message tells more than a general write
    // failure.
    if (!readError.isEmpty()) {
        QFile::remove(temp);
        return fail(readError);
    }
    if (!ok || closed != LXW_NO_ERROR) {
        QFile::remove(temp);
        return fail(QStringLiteral("写入文件失败: ") + file +
                    (closed != LXW_NO_ERROR
                         ? QStringLiteral(" (") + QString::fromUtf8(lxw_strerror(closed)) + QLatin1Char(')')
                         : QString()));
    }
    // QFile::rename does not replace an existing file, so the old one has to go first. This point
    // is reached only after the new workbook was closed without an error.
    QFile::remove(file);
    if (!QFile::rename(temp, file)) {
        QFile::remove(temp);
        return fail(QStringLiteral("写入文件失败: ") + file);
    }
    return true;
}

bool ExportSearchToWorkbook(QSqlDatabase db, const CaseArchiveStatement& st, const QStringList& columns,
                            const QString& file, const QStringList& titles, QString* error,
                            const std::function<void(int)>& progress) {
    DbQuery q(db);
    q.setForwardOnly(true);
    // The limit is the number of data rows a sheet can take below its titles, so the newest cases
    // are kept when a search finds more.
    if (!ExecBound(q, CaseArchiveRowsSql(st, columns, kWorkbookRowLimit - 1), st.values, error))
        return false;
    // Looked up once per column instead of once per cell; the types stand in the same order as the
    // selected columns.
    QList<ColType> types;
    for (const QString& c : columns)
        types << columnType(c);
    return ExportRowsToWorkbook(
        file, titles,
        [&](QStringList* row, QString* e) {
            // The end of the data leaves the error text empty, while a broken read fills it, which
            // makes the export drop the unfinished file.
            if (!q.next()) {
                if (q.lastError().isValid())
                    *e = q.lastError().text();
                return false;
            }
            for (int i = 0; i < columns.size(); ++i)
                *row << cellText(types[i], q.value(i));
            return true;
        },
        error, progress);
}
