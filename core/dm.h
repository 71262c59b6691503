// The data module: the workstation's two database connections, the current examination record and
// the site values read at its creation. Created third at start-up; other windows build their own
// short-lived queries on mainConnection().
#pragma once

#include "core/db/record.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class Tdm : public QObject {
    Q_OBJECT
public:
    explicit Tdm(QObject* parent = nullptr);
    ~Tdm() override;

    // Qt connections "mainConnection" (every query of the program) and "ModConnect" (the template
    // tree), both on the data-link file the settings choose. Closed until DataModuleCreate opens them.
    QSqlDatabase mainConnection() const;
    QSqlDatabase ModConnect() const;

    // The creation handler: connects, opens the day list, runs the schema upkeep and reads the site
    // values. A failure is shown once with the standard error message; the remaining steps are then
    // skipped and the module exists with what it has (closed connections when they failed).
    void DataModuleCreate();
    // True when the last DataModuleCreate ran every step.
    bool Created() const { return m_created; }

    // Adds the missing columns of 检查信息 and re-defines 检查档案 (copy of the statement in
    // sql/alterViewjcda.sql). *added receives the columns added.
    bool UpgradeStudySchema(QStringList* added = nullptr, QString* error = nullptr);

    // icode of the 脏器列表 row whose 脏器 equals Organ, the current examination type's row first;
    // empty when there is none.
    void ReadOrganCode(const QString& Organ, QString& Code) const;
    QString ReadOrganCode(const QString& Organ) const;
    // The 机器名称 of every 系统设置 row of the department, then "不限".
    void ListDepartmentMachines(QStringList& Strings, const QString& Department) const;
    // The PostgreSQL database's name, or the SQLite file's base name; empty when not connected.
    void ReadDatabaseName(QString& Name) const;
    QString ReadDatabaseName() const;

    // The data-link file DataModuleCreate uses: Connect_Local.udl when RunLocal, else Connect_Remote.udl.
    QString DataLinkFileName() const;

    // Site values, set at the creation.
    bool RunLocal = false;            // [host] 本地运行
    bool BodyPartTypeFilter = false;  // ServerConfig 检查项目关联检查类型 = "是"
    bool AutoSelectFreeItems = false; // ServerConfig 自动选择未绑定的检查项目 = "是"
    QString ServerDeptCode;           // ServerConfig 科室代码
    QString DatabaseName;             // ReadDatabaseName

    // Shared datasets on mainConnection; each window opens and closes the ones it uses. The sets on
    // 检查档案 write their changes to 病人信息 and 检查信息; a new record is always appended at the end.
    RecordSet PatiengQry;                 // the current examination record
    RecordSet Qry_TodayLst;               // the day list (read only)
    RecordSet qrydj;                      // outside registrations, vDengJi (read only)
    RecordSet SQD_BL_Qry;                 // the pathology list: the view's pathology field list
    RecordSet Qry_BiaoBenRpt;             // specimens of the pathology list's current row (read only)
    RecordSet Qry_BiaoBen;                // specimens (送检标本)
    RecordSet Qry_Queue_JZ, Qry_Queue_YY; // queue lists (read only)
    RecordSet Qry_prs;                    // the record search
    RecordSet QueryBaList;                // the case archive: the view's archive field list

    // Writes the current record as Folder/report.xml and starts the export program (reportxml.h).
    void ExportReportXml(const QString& ArchiveNumber, const QString& Folder);

    // The day list's statement at the creation: examinations dated today.
    bool OpenTodayList(QString* error = nullptr);

Q_SIGNALS:
    // A shared dataset was edited: the main window enables "保存病人".
    void RecordEdited();

private:
    bool m_created = false;
};

extern Tdm* dm;

// Columns of the view 检查档案 (names from the caller's fixed list) of the examination in hand, read
// from its row now: what an action for that examination sends or opens, never what a field shows.
// With nothing in hand every text is empty; false with *error when the row cannot be read.
bool ReadInHandRecord(const QStringList& columns, QStringList* texts, QString* error = nullptr);

// The icode of the first 脏器列表 row named Organ, ExamType's row before the others; empty when there
// is none or the connection is closed.
QString ReadOrganCodeOn(QSqlDatabase db, const QString& Organ, const QString& ExamType);

// The data module's creation step at start-up: makes dm and runs its creation handler.
QObject* CreateDataModule();
