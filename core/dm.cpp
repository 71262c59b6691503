/*
 * Opens the program's two named database connections, brings the schema up to date and loads the
 * site values, then serves shared record sets and small lookups on them. CreateDataModule sets dm
 * before DataModuleCreate runs, so code reached during the creation can already use the pointer.
 * Connections are looked up by name in Qt's registry rather than kept as handles, so a reconnect
 * under the same name reaches later lookups. A failure of the day list or the study schema ends
 * the creation; failures of the later upkeep steps are logged and the creation goes on.
 */
#include "core/dm.h"

#include "core/datalink.h"
#include "core/daylog.h"
#include "core/db/routines.h"
#include "core/db/schema.h"
#include "core/db/serverconfig.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "platform/seams.h"

#include "core/db/query.h"
#include <QFileInfo>
#include <QSqlError>

Tdm* dm = nullptr;

// Builds one SELECT from the requested columns and copies its row into texts in the same order, so
// texts[i] belongs to columns[i]. Column names go into the statement text through SqlName because
// identifiers cannot be bound; only the StudyId is bound.
bool ReadInHandRecord(const QStringList& columns, QStringList* texts, QString* error) {
    texts->clear();
    const int studyId = ExamInHand().StudyId();
    // A negative StudyId means nothing is in hand. Three columns then give three empty texts and
    // true, so a caller may index texts after any true result.
    if (!dm || studyId < 0) {
        for (qsizetype i = 0; i < columns.size(); ++i)
            texts->append(QString());
        return true;
    }
    QStringList names;
    for (const QString& c : columns)
        names << SqlName(c);
    DbQuery q(dm->mainConnection());
    if (!ExecBound(q,
                   QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) +
                       QStringLiteral(" FROM 检查档案 WHERE StudyId = ?"),
                   {studyId}, error))
        return false;
    // An examination is in hand but its row is gone: unlike the case above this is a failure, and
    // texts stays empty.
    if (!q.next()) {
        if (error)
            *error = QStringLiteral("检查记录不存在: ") + QString::number(studyId);
        return false;
    }
    for (qsizetype i = 0; i < columns.size(); ++i)
        texts->append(q.value(int(i)).toString());
    q.finish();
    return true;
}

// The module is returned even when its creation handler stopped early; Created() tells the two
// cases apart.
QObject* CreateDataModule() {
    dm = new Tdm();
    dm->DataModuleCreate();
    return dm;
}

namespace {
const QString kMain = QStringLiteral("mainConnection");
const QString kMod = QStringLiteral("ModConnect");

// Closes the connection and opens it again on link; a failure leaves it closed and gives the reason.
bool reconnect(const QString& name, const DataLink& link, QString* error) {
    // The false argument fetches the connection without opening it first.
    if (QSqlDatabase::contains(name))
        QSqlDatabase::database(name, false).close();
    if (OpenDataLink(link, name, error))
        return true;
    // Keep a closed connection of that name, so every query on it fails the same way.
    if (!QSqlDatabase::contains(name))
        QSqlDatabase::addDatabase(link.provider == DataLink::Provider::PostgreSQL ? QStringLiteral("QPSQL")
                                                                                  : QStringLiteral("QSQLITE"),
                                  name);
    return false;
}
} // namespace

// The sets receive the connection's name, not a handle, so they can be built before
// DataModuleCreate opens it. The sets given write targets here are the same five whose edits are
// forwarded as RecordEdited.
Tdm::Tdm(QObject* parent)
    : QObject(parent), PatiengQry(kMain, StudyViewTargets()), Qry_TodayLst(kMain, {}), qrydj(kMain, {}),
      SQD_BL_Qry(kMain, StudyViewTargets()), Qry_BiaoBenRpt(kMain, {}),
      Qry_BiaoBen(kMain, {{QStringLiteral("送检标本"), QStringLiteral("id"), QStringLiteral("id"), {}}}),
      Qry_Queue_JZ(kMain, {}), Qry_Queue_YY(kMain, {}), Qry_prs(kMain, StudyViewTargets()),
      QueryBaList(kMain, StudyViewTargets()) {
    QStringList archive, pathology;
    for (const ViewColumn& c : StudyViewColumns()) {
        if (c.archive)
            archive << c.name;
        if (c.pathology)
            pathology << c.name;
    }
    QueryBaList.SetFieldList(archive);
    SQD_BL_Qry.SetFieldList(pathology);
    for (RecordSet* set : {&PatiengQry, &SQD_BL_Qry, &Qry_prs, &QueryBaList, &Qry_BiaoBen})
        connect(set, &RecordSet::Edited, this, &Tdm::RecordEdited);
    // The specimens follow the pathology list's current row.
    auto followPathologyRow = [this] {
        // Closing comes before the row check, so a list without a current row does not keep
        // showing the previous row's specimens.
        Qry_BiaoBenRpt.Close();
        if (SQD_BL_Qry.RecNo() >= 0)
            Qry_BiaoBenRpt.Open(QStringLiteral("SELECT * FROM 送检标本 WHERE 档案号 = ?"),
                                {SQD_BL_Qry.AsString(QStringLiteral("档案号")).left(50)});
    };
    connect(&SQD_BL_Qry, &RecordSet::Scrolled, this, followPathologyRow);
    // Opened is wired as well as Scrolled, so a newly opened list refreshes the specimens without
    // depending on a row move.
    connect(&SQD_BL_Qry, &RecordSet::Opened, this, followPathologyRow);
}

Tdm::~Tdm() {
    PatiengQry.Close();
    // Each handle here is a temporary that ends with its statement, so this loop leaves none alive
    // when removeDatabase runs below.
    for (const QString& n : {kMain, kMod})
        if (QSqlDatabase::contains(n))
            QSqlDatabase::database(n, false).close();
    for (const QString& n : {kMain, kMod})
        QSqlDatabase::removeDatabase(n);
    // The global is cleared only if it still points to this object; a module created later stays
    // reachable.
    if (dm == this)
        dm = nullptr;
}

// The false argument keeps Qt from opening a closed connection during the lookup, so a failed
// connect stays visible as closed instead of being retried at each call.
QSqlDatabase Tdm::mainConnection() const {
    return QSqlDatabase::database(kMain, false);
}
QSqlDatabase Tdm::ModConnect() const {
    return QSqlDatabase::database(kMod, false);
}

QString Tdm::DataLinkFileName() const {
    return ProgramDataLinkFile(RunLocal);
}

// Can run again on the same module: it resets the created flag, closes the sets and reconnects
// from freshly read settings.
void Tdm::DataModuleCreate() {
    m_created = false;
    // Must be read before DataLinkFileName(), which picks the link file by RunLocal.
    RunLocal = GlobalConfig().ReadBool(QStringLiteral("host"), QStringLiteral("本地运行"), false);
    const DataLink link = ReadDataLinkFile(DataLinkFileName());
    // The sets are closed before reconnect closes the connection their queries run on.
    for (RecordSet* set : {&PatiengQry, &Qry_TodayLst, &qrydj, &SQD_BL_Qry, &Qry_BiaoBenRpt, &Qry_BiaoBen,
                           &Qry_Queue_JZ, &Qry_Queue_YY, &Qry_prs, &QueryBaList})
        set->Close();

    QString mainError, e;
    reconnect(kMain, link, &mainError);
    reconnect(kMod, link, &e);

    // The day list's initial statement: examinations dated today. A closed connection fails here,
    // and that is the one message about it.
    if (!OpenTodayList(&e)) {
        // On a closed connection the useful reason is the one from connecting; the statement's own
        // error counts only when the connection is open.
        const QString why = mainConnection().isOpen() ? e : DbDownText(mainError);
        DayLogWrite(QStringLiteral("数据模块创建失败:") + why);
        sd::ShowStandardError(why);
        return;
    }

    QString upkeepError;
    if (!UpgradeStudySchema(nullptr, &upkeepError)) {
        DayLogWrite(QStringLiteral("数据库升级失败:") + upkeepError);
        sd::ShowStandardError(upkeepError);
        return;
    }

    QSqlDatabase db = mainConnection();
    // A room entered twice in an older database keeps the program running; its enrolment then fails
    // with the database's message until the rows are cleaned up.
    if (QString indexError; !EnsureStationIndex(db, &indexError))
        DayLogWrite(QStringLiteral("系统设置 唯一索引无法建立:") + indexError);
    // The template tree all rooms edit: versions of its rows, one root per type.
    QStringList mergedRoots;
    if (QString treeError; !EnsureTemplateTreeSchema(db, &mergedRoots, &treeError)) {
        DayLogWrite(QStringLiteral("模板表升级失败:") + treeError);
        sd::ShowWarning(QStringLiteral("模板表升级失败，模板的修改可能无法保存:\n") + treeError,
                        QStringLiteral("数据库"));
    } else if (!mergedRoots.isEmpty())
        DayLogWrite(QStringLiteral("模板表中重复的检查类型根结点已合并:") +
                    mergedRoots.join(QLatin1Char(',')));
    // Repeated examination numbers from before the unique index are reported, not a failed start.
    if (QString accnuError; !EnsureUniqueAccession(db, nullptr, &accnuError)) {
        DayLogWrite(QStringLiteral("检查号唯一索引无法建立:") + accnuError);
        sd::ShowWarning(accnuError, QStringLiteral("数据库"));
    }
    // Examinations sharing a folder from before the index share their pictures: named, not a failed start.
    if (QString folderError; !EnsureUniqueImageDir(db, nullptr, &folderError)) {
        DayLogWrite(QStringLiteral("图像目录唯一索引无法建立:") + folderError);
        sd::ShowWarning(folderError, QStringLiteral("数据库"));
    }
    // Only the exact text 是 switches this on; a missing row or a failed read leaves it off.
    BodyPartTypeFilter =
        ReadServerConfigValue(db, QStringLiteral("检查项目关联检查类型")) == QStringLiteral("是");
    AutoSelectFreeItems =
        ReadServerConfigValue(db, QStringLiteral("自动选择未绑定的检查项目")) == QStringLiteral("是");
    ServerDeptCode = ReadServerConfigValue(db, QStringLiteral("科室代码"));
    DatabaseName = ReadDatabaseName();
    m_created = true;
}

// The range is half open, from today's midnight up to but excluding tomorrow's: an examination at
// 23:59:59 today is listed, one at 00:00:00 tomorrow is not.
bool Tdm::OpenTodayList(QString* error) {
    const QDate day = sd::Now().date();
    return Qry_TodayLst.Open(
        QStringLiteral("SELECT studyid, 档案号, 姓名, 内部编号, 性别, 年龄, 检查日期 FROM 检查档案 "
                       "WHERE 检查日期 >= ? AND 检查日期 < ?"),
        {DbDateTime(day.startOfDay()), DbDateTime(day.addDays(1).startOfDay())}, error);
}

// The columns are collected locally first, so the log entry is written even when the caller passes
// no list.
bool Tdm::UpgradeStudySchema(QStringList* added, QString* error) {
    QStringList columns;
    const bool ok = UpgradeStudySchemaOn(
        mainConnection(), AppDir() + QStringLiteral("/sql/alterViewjcda.sql"), &columns, error);
    if (ok && !columns.isEmpty())
        DayLogWrite(QStringLiteral("检查信息 增加字段:") + columns.join(QLatin1Char(',')));
    if (added)
        *added = columns;
    return ok;
}

// Ranks by the examination type current at the moment of the call, so the same Organ can give
// another code after the type changes.
void Tdm::ReadOrganCode(const QString& Organ, QString& Code) const {
    Code = ReadOrganCodeOn(mainConnection(), Organ, examTypeValues().CurrentExamType);
}

QString Tdm::ReadOrganCode(const QString& Organ) const {
    QString c;
    ReadOrganCode(Organ, c);
    return c;
}

// 不限 is appended even when the connection is closed or the query fails, so the list is never
// empty; a failure therefore looks like a department without machines.
void Tdm::ListDepartmentMachines(QStringList& Strings, const QString& Department) const {
    Strings.clear();
    DbQuery q(mainConnection());
    if (DbReady(mainConnection())) {
        q.prepare(QStringLiteral("SELECT 机器名称 FROM 系统设置 WHERE 科室名称 = ? ORDER BY id"));
        q.addBindValue(Department);
        if (q.exec())
            while (q.next())
                Strings << q.value(0).toString();
    }
    Strings << QStringLiteral("不限");
}

void Tdm::ReadDatabaseName(QString& Name) const {
    Name.clear();
    QSqlDatabase db = mainConnection();
    if (!DbReady(db))
        return;
    if (EngineOf(db) == DbEngine::SQLite) {
        // Only the last suffix is dropped: a file named site.v2.db gives site.v2.
        Name = QFileInfo(db.databaseName()).completeBaseName();
        return;
    }
    DbQuery q(db);
    if (q.exec(QStringLiteral("SELECT current_database()")) && q.next())
        Name = q.value(0).toString();
}

QString Tdm::ReadDatabaseName() const {
    QString n;
    ReadDatabaseName(n);
    return n;
}

QString ReadOrganCodeOn(QSqlDatabase db, const QString& Organ, const QString& ExamType) {
    if (!DbReady(db))
        return QString();
    // The same name under several types: the current type's own item comes first.
    DbQuery q(db);
    // The CASE ranks rows of ExamType 0 and others 1, and id breaks ties. If Organ has row 3 under
    // type A and row 7 under type B, asking with B gives row 7, while asking with C gives row 3.
    q.prepare(QStringLiteral("SELECT icode FROM 脏器列表 WHERE 脏器 = ? "
                             "ORDER BY CASE WHEN 检查类型 = ? THEN 0 ELSE 1 END, id LIMIT 1"));
    q.addBindValue(Organ);
    q.addBindValue(ExamType);
    if (q.exec() && q.next())
        return q.value(0).toString();
    return QString();
}
