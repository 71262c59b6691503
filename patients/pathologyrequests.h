// The pathology list without its window: the search of examinations of a period with their sent
// flag (检查信息.是否送检), the flag changes, the submission to the pathology department and the
// marking of a printed list. Values are bound; flags are written to 检查信息 by key.
#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

class RecordSet;

inline const QString kAnyExamType = QStringLiteral("不限");

struct PathologyCriteria {
    QDateTime from, to; // both included, to the second
    QString examType = kAnyExamType;
    bool sent = false; // "已送检": flag 1; otherwise flag 0 or empty
    QString name, outpatientNo, inpatientNo;
    int mode = 0; // other than 0: the one kept examination
    QString keptAccnu;
};

struct PathologyStatement {
    QString sql;
    QVariantList values;
};

// The templates in the program folder.
QString PathologyListTemplate();        // ReportFormat/病理送检.fr3
QString PathologyRequisitionTemplate(); // ReportFormat/病理申请单.fr3
// "<name> 不存在!" for a template file.
QString MissingPathologyTemplateText(const QString& file);

// The day the window opens with: today 00:00:00 to 23:59:59.
void PathologyDayPeriod(const QDate& day, QDateTime* from, QDateTime* to);

// The list's statement on 检查档案, by 检查日期.
PathologyStatement MakePathologySearch(const PathologyCriteria& c);
// "全选" / "全不选": the flag of every examination the search with c lists.
PathologyStatement MakeSentFlagForSearch(const PathologyCriteria& c, bool sent);
// The statement with its values as text, for the diagnostic copy.
QString PathologyStatementText(const PathologyStatement& st);
// The diagnostic copy 送检病理.sql in the program folder; a failure is logged, never returned.
void WritePathologySqlCopy(const QString& text);

// Runs the search into set (the data module's SQD_BL_Qry).
bool SearchPathologyList(RecordSet& set, const PathologyCriteria& c, QString* error = nullptr);
// "勾选" / "不勾选": the flag of one examination.
bool SetSentFlag(QSqlDatabase db, int studyId, bool sent, QString* error = nullptr);
// "全选" / "全不选": the flag of the search's examinations; *changed receives the rows changed.
bool SetSentFlagForSearch(QSqlDatabase db, const PathologyCriteria& c, bool sent, int* changed = nullptr,
                          QString* error = nullptr);

// What the submission puts beside each row's own values.
struct SubmissionContext {
    QString deptName; // [科室] 科室名称
    QString deptCode; // [科室] 科室代码
    QString doctor;   // the operator
    QDateTime now;
};

struct SubmissionResult {
    int rows = 0;
    int submitted = 0;
    QStringList failed; // "姓名(档案号): reason"
    bool connected = true;
};

// Calls sp_Submit_BLSQD for every row of list from the first; the connection is checked before
// each call ("数据连接失败!" and that row is skipped).
SubmissionResult SubmitPathologyList(QSqlDatabase db, RecordSet& list, const SubmissionContext& ctx);
// "共" + the calls that succeeded + "例 病理申请单已提交到病理科！", and the rows that failed.
QString SubmissionMessage(const SubmissionResult& r);

// The print view's marking: every listed examination's flag set to 1 (by 档案号); the day log gets
// the numbers and the statement; a failure is logged only. False when nothing was marked.
bool MarkListSent(QSqlDatabase db, RecordSet& list);
