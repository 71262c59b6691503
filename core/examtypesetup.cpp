/*
 * Reads and writes examination types in 检查类型 and their scope models in 仪器类别, checks typed names
 * and prefixes, and prepares the files a type needs. The jid of a type links its models to it, and
 * lookups by name compare trimmed text and give -1 or nothing when no row fits. Form files are
 * named after the type, so the copying functions run ExamTypeNameFault before they build a path.
 * CopyReportFormats and PrepareGridForms then pair each target with its pattern by position and
 * leave existing files alone. StartGridDesigner opens such a file in a separate program.
 */
#include "core/examtypesetup.h"

#include "core/daylog.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/wholefile.h"
#include "core/workstation.h"
#include "platform/seams.h"

#include "core/db/query.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QVariant>
#include <algorithm>

namespace {

// Keeps the query's order and drops null, blank and repeated values, compared after trimming: "A",
// " A", "", "B" gives "A", "B".
QStringList trimmedOnce(DbQuery q) {
    QStringList out;
    while (q.next()) {
        const QString v = q.isNull(0) ? QString() : q.value(0).toString().trimmed();
        if (!v.isEmpty() && !out.contains(v))
            out << v;
    }
    return out;
}

// No row gives -1, which the Find functions pass on as "not found"; a null value in a row reads as
// 0.
int firstInt(DbQuery q) {
    const int v = q.next() ? q.value(0).toInt() : -1;
    q.finish();
    return v;
}

// The values of the columns an add and a change write, in the order of kWrittenColumns.
QVariantList writtenValues(const ExamTypeFields& f) {
    // Values are matched to writtenColumns by position, so the two lists must change together. The
    // constant 1 is fifth and goes to 档案号增量, which a change therefore sets to 1 again. Only the
    // name is trimmed.
    return {f.name.trimmed(), f.reportTitle,     f.archivePrefix,      f.diagramPicture,      1,
            f.modality,       f.useGrid ? 1 : 0, f.useDiagram ? 1 : 0, f.useStopwatch ? 1 : 0};
}
const QStringList& writtenColumns() {
    static const QStringList c = {
        QStringLiteral("检查类型"), QStringLiteral("报告单标题"),    QStringLiteral("档案号前缀"),
        QStringLiteral("标注图片"), QStringLiteral("档案号增量"),    QStringLiteral("Modality"),
        QStringLiteral("UseGrid"),  QStringLiteral("UseBiaoZhuImg"), QStringLiteral("UseCapTimer")};
    return c;
}

// Copies pattern to target when target does not exist; a missing pattern makes nothing.
void copyIfMissing(const QString& pattern, const QString& target, PatternCopies& out,
                   bool logMissingPattern) {
    // An existing target is left as it is, so a form already adapted for the type is not replaced
    // by the pattern, and calling again is harmless.
    if (QFileInfo::exists(target))
        return;
    if (!QFileInfo(pattern).isFile()) {
        if (logMissingPattern)
            DayLogWrite(QStringLiteral("模板文件不存在: ") + pattern);
        return;
    }
    // The target's folder is created first, as it may not exist yet.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QString error;
    if (CopyWholeFile(pattern, target, &error))
        out.made << target;
    else
        out.errors << error;
}

} // namespace

QStringList ListExamTypeNames(const QSqlDatabase& db) {
    return trimmedOnce(RunLookup(db, QStringLiteral("SELECT 检查类型 FROM 检查类型 ORDER BY jid")));
}

std::optional<ExamTypeFields> ReadExamTypeFields(const QSqlDatabase& db, const QString& name) {
    // The indexes used below follow the order of this column list. When several rows share the
    // trimmed name, the one with the lowest jid is read.
    DbQuery q =
        RunLookup(db,
                  QStringLiteral("SELECT 检查类型, 报告单标题, 档案号前缀, 标注图片, 默认仪器, Modality, "
                                 "UseGrid, UseBiaoZhuImg, UseCapTimer FROM 检查类型 "
                                 "WHERE trim(检查类型) = ? ORDER BY jid LIMIT 1"),
                  {name.trimmed()});
    if (!q.next())
        return std::nullopt;
    auto text = [&q](int i) { return q.isNull(i) ? QString() : q.value(i).toString().trimmed(); };
    // Null counts as off and any number other than 0 as on.
    auto flag = [&q](int i) { return !q.isNull(i) && q.value(i).toInt() != 0; };
    ExamTypeFields f;
    f.name = text(0);
    f.reportTitle = text(1);
    f.archivePrefix = text(2);
    f.diagramPicture = text(3);
    f.defaultModel = text(4);
    f.modality = text(5);
    f.useGrid = flag(6);
    f.useDiagram = flag(7);
    f.useStopwatch = flag(8);
    return f;
}

int FindExamTypeId(const QSqlDatabase& db, const QString& name) {
    // Without this check a blank name would match a row whose stored name is blank.
    if (name.trimmed().isEmpty())
        return -1;
    return firstInt(RunLookup(
        db, QStringLiteral("SELECT jid FROM 检查类型 WHERE trim(检查类型) = ? ORDER BY jid LIMIT 1"),
        {name.trimmed()}));
}

// The type's own jid is left out, so a type saved under its unchanged name does not count as its
// own duplicate.
int CountOtherExamTypesNamed(const QSqlDatabase& db, const QString& name, int jid) {
    return firstInt(
        RunLookup(db, QStringLiteral("SELECT count(*) FROM 检查类型 WHERE trim(检查类型) = ? AND jid <> ?"),
                  {name.trimmed(), jid}));
}

int AddExamType(const QSqlDatabase& db, const ExamTypeFields& f) {
    QStringList columns = writtenColumns();
    QVariantList values = writtenValues(f);
    // An empty model leaves the column out of the insert, so the database fills it with its
    // default.
    if (!f.defaultModel.isEmpty()) {
        columns << QStringLiteral("默认仪器");
        values << f.defaultModel;
    }
    // One placeholder for each column, nine or ten depending on the default model, so the
    // statement fits the values in both cases.
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    return firstInt(RunLookup(db,
                              QStringLiteral("INSERT INTO 检查类型 (%1) VALUES (%2) RETURNING jid")
                                  .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                              values));
}

void UpdateExamType(const QSqlDatabase& db, int jid, const ExamTypeFields& f) {
    QStringList columns = writtenColumns();
    QVariantList values = writtenValues(f);
    // An empty model leaves the stored 默认仪器 unchanged rather than blanking it.
    if (!f.defaultModel.isEmpty()) {
        columns << QStringLiteral("默认仪器");
        values << f.defaultModel;
    }
    // Changes this function's own copy; the shared list in writtenColumns keeps the bare names for
    // the next call.
    for (QString& c : columns)
        c += QStringLiteral(" = ?");
    // The jid is bound last because its placeholder stands in the WHERE clause, after all the
    // assignments.
    values << jid;
    RunLookup(db,
              QStringLiteral("UPDATE 检查类型 SET %1 WHERE jid = ?").arg(columns.join(QStringLiteral(", "))),
              values);
}

void DeleteExamType(const QSqlDatabase& db, int jid) {
    RunLookup(db, QStringLiteral("DELETE FROM 检查类型 WHERE jid = ?"), {jid});
}

QStringList ListScopeModelNames(const QSqlDatabase& db, int jid) {
    return trimmedOnce(
        RunLookup(db, QStringLiteral("SELECT 仪器类别 FROM 仪器类别 WHERE jid = ? ORDER BY id"), {jid}));
}

int FindScopeModelId(const QSqlDatabase& db, int jid, const QString& model) {
    // A jid of -1 is what FindExamTypeId gives for an unknown type, so its result can be passed in
    // unchecked.
    if (jid == -1 || model.trimmed().isEmpty())
        return -1;
    return firstInt(RunLookup(
        db,
        QStringLiteral("SELECT id FROM 仪器类别 WHERE trim(仪器类别) = ? AND jid = ? ORDER BY id LIMIT 1"),
        {model.trimmed(), jid}));
}

void AddScopeModel(const QSqlDatabase& db, int jid, const QString& model) {
    RunLookup(db, QStringLiteral("INSERT INTO 仪器类别 (仪器类别, jid) VALUES (?, ?)"), {model, jid});
}

// Writes the jid along with the name, so the same call can also move a model to another type.
void UpdateScopeModel(const QSqlDatabase& db, int id, const QString& model, int jid) {
    RunLookup(db, QStringLiteral("UPDATE 仪器类别 SET 仪器类别 = ?, jid = ? WHERE id = ?"), {model, jid, id});
}

void DeleteScopeModel(const QSqlDatabase& db, int id) {
    RunLookup(db, QStringLiteral("DELETE FROM 仪器类别 WHERE id = ?"), {id});
}

// The name becomes part of file names under ReportFormat and grid, where a separator or ".." would
// lead to another folder. "A.B" passes and "A/B" does not. An empty name passes too, so callers
// that need one test for it themselves. An empty result means no fault.
QString ExamTypeNameFault(const QString& name) {
    bool control = false;
    for (QChar c : name)
        control = control || c.category() == QChar::Other_Control;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String("..")) || control || name != name.trimmed())
        return QStringLiteral("检查类型名称不能含有“/”、“\\”、“..”或控制字符，首尾也不能有空格，请重新输入!");
    return {};
}

// Letters and digits are meant in the Unicode sense, so Chinese characters pass as well.
bool IsAccessionCharacter(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_');
}

QString ArchivePrefixFault(const QString& prefix) {
    // Length and characters are judged on the trimmed text, control characters on the text as
    // typed. " AB-1 " passes and "A B" fails on its inner blank; "AB" with a line break at the end
    // would survive trimming but fails the last test. An empty prefix passes.
    const QString p = prefix.trimmed();
    // The prefix begins every examination number, so it takes only what a number may hold; blanks
    // may stand around it (they are trimmed where it is used), a line break may not.
    const bool bad = p.size() > kArchivePrefixMaxLength ||
                     !std::all_of(p.begin(), p.end(), IsAccessionCharacter) ||
                     std::any_of(prefix.begin(), prefix.end(),
                                 [](QChar c) { return c.category() == QChar::Other_Control; });
    if (!bad)
        return {};
    return QStringLiteral("档案号前缀只能由字母、数字、“-”和“_”组成，长度不能超过%1个字符，请重新输入!")
        .arg(kArchivePrefixMaxLength);
}

// The order matters: ReportFormatFiles returns its paths in it, and CopyReportFormats matches
// patterns to them by index.
const QStringList& ReportPapers() {
    static const QStringList papers = {QStringLiteral("A4"), QStringLiteral("B5"), QStringLiteral("16K")};
    return papers;
}

QStringList ReportFormatFiles(const QString& appDir, const QString& type) {
    QStringList out;
    // Type and paper are joined without a separator, so type "X" on A4 is looked up as
    // ReportFormat/XA4.fr3.
    for (const QString& paper : ReportPapers())
        out << FindNoCase(appDir, QStringLiteral("ReportFormat/%1%2.fr3").arg(type, paper));
    return out;
}

PatternCopies CopyReportFormats(const QString& appDir, const QString& type) {
    PatternCopies out;
    // Blanks around the type are trimmed off here, whereas PrepareGridForms makes nothing for such
    // a name.
    const QString t = type.trimmed();
    if (t.isEmpty() || !ExamTypeNameFault(t).isEmpty())
        return out;
    const QStringList targets = ReportFormatFiles(appDir, t);
    // The pattern carries the paper's name alone: ReportFormat/A4.fr3 is copied to
    // ReportFormat/XA4.fr3 for type "X". A paper without a pattern is skipped with no log entry.
    for (int i = 0; i < ReportPapers().size(); ++i)
        copyIfMissing(FindNoCase(appDir, QStringLiteral("ReportFormat/%1.fr3").arg(ReportPapers()[i])),
                      targets[i], out, false);
    return out;
}

// The Info form comes first and the Print form second; PrepareGridForms relies on these positions.
QStringList GridFormFiles(const QString& appDir, const QString& type) {
    return {FindNoCase(appDir, QStringLiteral("grid/%1_Info.tab").arg(type)),
            FindNoCase(appDir, QStringLiteral("grid/%1_Print.tab").arg(type))};
}

PatternCopies PrepareGridForms(const QString& appDir, const QString& type) {
    PatternCopies out;
    // An empty or faulty type returns an empty result, with nothing made and no errors, before any
    // path is built.
    if (type.isEmpty() || !ExamTypeNameFault(type).isEmpty())
        return out;
    const QStringList targets = GridFormFiles(appDir, type);
    copyIfMissing(FindNoCase(appDir, QStringLiteral("grid/mod/Info.tab")), targets[0], out, true);
    copyIfMissing(FindNoCase(appDir, QStringLiteral("grid/mod/Print.tab")), targets[1], out, true);
    return out;
}

QString GridDesignerPath() {
    // A blank setting means the program beside the application, an absolute path is taken as it
    // stands, and a relative one goes through AppPath.
    const QString configured =
        GlobalConfig().ReadString(QStringLiteral("grid"), QStringLiteral("designer"), QString()).trimmed();
    if (configured.isEmpty())
        return QCoreApplication::applicationDirPath() + QLatin1Char('/') + GridDesignerProgramName();
    return QDir::isAbsolutePath(configured) ? configured : AppPath(configured);
}

bool StartGridDesigner(const QString& file) {
    const QString program = GridDesignerPath();
    const QFileInfo fi(program);
    // Checked before the start so that the log can tell a missing or non-executable program from
    // one that would not start.
    if (!fi.isFile() || !fi.isExecutable()) {
        DayLogWrite(QStringLiteral("表格设计程序不存在: ") + program);
        return false;
    }
    // The designer runs on its own with the file's folder as its working directory. True means
    // only that it was started; nothing here waits for it or learns what it saves.
    if (!sd::launcher().startDetached(program, {file}, QFileInfo(file).absolutePath(), false)) {
        DayLogWrite(QStringLiteral("表格设计程序无法启动: ") + program + QStringLiteral(" ") + file);
        return false;
    }
    return true;
}
