// The data module: the workstation's two database connections, the current examination record and
// the site values read at its creation. Created third at start-up; other windows build their own
// short-lived queries on mainConnection().
#pragma once

#include "shell/db/record.h"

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

    // icode of the first 脏器列表 row whose 脏器 equals Organ; empty when there is none.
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

    // The current examination record: a row of 检查档案 ("select * from 检查档案 where StudyId = ?").
    RecordSet PatiengQry;

Q_SIGNALS:
    // A shared dataset was edited: the main window enables "保存病人".
    void RecordEdited();

private:
    bool m_created = false;
};

extern Tdm* dm;
