/*
 * Holds the database's tables, indexes and views as data and turns them into SQL for SQLite or
 * PostgreSQL. The list kView feeds the patient table, the examination table, the joined view 检查档案
 * and the column lookups, so a column entered there reaches them together. CreateSchema builds an
 * empty database from these lists in one transaction. UpgradeStudySchemaOn and
 * EnsureTemplateTreeSchema bring an existing database forward: each takes a lock first, looks at
 * what is there, and commits its changes as one piece. The remaining functions add single unique
 * indexes, report repeated values, and translate column types, dates and field names between the
 * program and the two engines.
 */
#include "core/db/schema.h"

#include "core/daylog.h"
#include "core/db/routines.h"
#include "core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include "core/db/query.h"

// Decisions about the schema, settled here once for the whole program:
// - Sizes: a column without a stated size gets 50 characters for names and codes, 200 for remarks and
//   paths, long text for memos, SQL clauses and addresses. Columns whose stated size cannot hold what
//   is written into them are widened: 检查部位 and HisItemId hold several names or ids joined by "|"
//   (1000), 活检部位 holds the specimen summary (1000), 医生建议 grows with follow-along appends (2000),
//   报告格式 holds a full template path with Chinese names (1000, Unicode), 文字标图n holds the caption
//   and a trailing blank (100). SQLite does not enforce sizes; PostgreSQL does, with varchar(n).
// - 检查收费, 费用 and every other amount: decimal with two places (numeric(18,2)).
// - Booleans are integers 0/1 on both engines; marks (capReportstatus, WeriteReportStatus) are 1 = set.
// - 检查类型.lastNo holds the serial the next registration receives and starts at 1.
// - Surrogate keys (id) for the tables that editors change by "current row" or that have no key:
//   科室, 脏器列表, 系统设置, 收费类型, GridShow, ExFieldItemLst, workroom, Interface_Free,
//   病理申请单当日流水 (whose 档案号 is unique: one serial per examination).
// - pguid, sguid and gid are unique (identity read-back goes through them); 档案号 is indexed but
//   not unique (reservations hold '0' for a moment).
// - No foreign keys: a reservation writes pid 0, and deletes must leave the related rows in place.
// - Writes "through the view" 检查档案 go to the base tables through the record layer
//   (shell/db/record.h), never through the view; the view itself is read-only.
// - Queue entries carry the room they wait for (roomid) apart from the last room that called them
//   (lastRoomId).
// - The day's pathology serials are counted per date in 病理流水计数.

namespace {

using C = ColType;

// One table as data. The columns appear in CREATE TABLE in the order they are listed here.
struct TableDef {
    // UTF-8 literal, so it has to be read with QString::fromUtf8 where it may hold Chinese
    // characters.
    const char* name;
    // Entries give name, type, size and default in that order. The default is SQL text copied as
    // it stands, so a string default brings its own quotes, as 'user' does for 类别.
    QList<ColumnDef> columns;
};

// View column: name, type, size, patient column.
struct VC {
    // Spelling matters: studyColumns compares pid and StudyId letter for letter, and so do the two
    // lists of left-out names.
    const char* name;
    ColType type;
    // Characters for Text; the other types carry 0, since ColumnTypeSql reads a size for Text
    // alone.
    int size;
    // Decides where the column lives: true puts it in 病人信息 and makes the view read it there, false
    // does the same with 检查信息.
    bool patient;
};

// The order here is the order of the view's columns and of the indexes StudyViewColumnIndex
// returns, so inserting a row shifts the positions after it. pid and StudyId are listed because
// the view shows them, although studyColumns writes their table definitions itself. Both are taken
// from 检查信息, as their patient flag is false.
const VC kView[] = {
    {"姓名", C::Text, 50, true},
    {"性别", C::Text, 2, true},
    {"年龄", C::Integer, 0, true},
    {"年龄单位", C::Text, 4, true},
    {"身高", C::Integer, 0, true},
    {"体重", C::Integer, 0, true},
    {"体表面积", C::Integer, 0, true},
    {"电话", C::Text, 26, true},
    {"身份证", C::Text, 50, true},
    {"单位", C::Text, 60, true},
    {"职业", C::Text, 50, true},
    {"地址", C::Text, 50, true},
    {"劳保号", C::Text, 50, true},
    {"照片", C::Blob, 0, true},
    {"档案号", C::Text, 50, false},
    {"pid", C::Integer, 0, false},
    {"病史", C::Text, 100, false},
    {"主诉", C::Text, 100, false},
    {"病历号", C::Text, 50, false},
    {"门诊号", C::Text, 50, false},
    {"初/复诊", C::Text, 50, false},
    {"住院号", C::Text, 50, false},
    {"病区号", C::Text, 50, false},
    {"床位号", C::Text, 50, false},
    {"医技号", C::Text, 50, false},
    {"收费类型", C::Text, 50, false},
    {"检查收费", C::Money, 0, false},
    {"仪器型号", C::Text, 50, false},
    {"送检科室", C::Text, 50, false},
    {"送检医生", C::Text, 50, false},
    {"检查类型", C::Text, 50, false},
    {"检查医生", C::Text, 50, false},
    {"实习医生", C::Text, 50, false},
    {"手术病理", C::Text, 100, false},
    {"检查部位", C::Text, 1000, false},
    {"检查日期", C::DateTime, 0, false},
    {"内镜所见", C::LongText, 0, false},
    {"镜下诊断", C::LongText, 0, false},
    {"活检部位", C::Text, 1000, false},
    {"病理诊断", C::Text, 1000, false},
    {"病理号", C::Text, 50, false},
    {"HP", C::Text, 50, false},
    {"打印者", C::Text, 50, false},
    {"医生建议", C::Text, 2000, false},
    {"标注图像", C::Text, 200, false},
    {"打印图像1", C::Text, 200, false},
    {"打印图像2", C::Text, 200, false},
    {"打印图像3", C::Text, 200, false},
    {"打印图像4", C::Text, 200, false},
    {"打印图像5", C::Text, 200, false},
    {"打印图像6", C::Text, 200, false},
    {"打印图像7", C::Text, 200, false},
    {"打印图像8", C::Text, 200, false},
    {"内部编号", C::Integer, 0, false},
    {"标图1X", C::Integer, 0, false},
    {"标图2X", C::Integer, 0, false},
    {"标图1Y", C::Integer, 0, false},
    {"标图2Y", C::Integer, 0, false},
    {"标图3X", C::Integer, 0, false},
    {"标图3Y", C::Integer, 0, false},
    {"标图4X", C::Integer, 0, false},
    {"标图4Y", C::Integer, 0, false},
    {"标图5X", C::Integer, 0, false},
    {"标图5Y", C::Integer, 0, false},
    {"标图6X", C::Integer, 0, false},
    {"标图6Y", C::Integer, 0, false},
    {"标图7X", C::Integer, 0, false},
    {"标图7Y", C::Integer, 0, false},
    {"标图8X", C::Integer, 0, false},
    {"标图8Y", C::Integer, 0, false},
    {"PhotoIsBmp", C::Bool, 0, true},
    {"StudyId", C::Identity, 0, false},
    {"报告格式", C::Text, 1000, false},
    {"临床诊断", C::Text, 2000, false},
    {"文字标图1", C::Text, 100, false},
    {"文字标图2", C::Text, 100, false},
    {"文字标图3", C::Text, 100, false},
    {"文字标图4", C::Text, 100, false},
    {"文字标图5", C::Text, 100, false},
    {"文字标图6", C::Text, 100, false},
    {"文字标图7", C::Text, 100, false},
    {"文字标图8", C::Text, 100, false},
    {"ImageDir", C::Text, 50, false},
    {"已上传", C::Bool, 0, false},
    {"治疗", C::Text, 2000, false},
    {"站点标识", C::Text, 2000, false},
    {"ReportState", C::Bool, 0, false},
    {"state", C::Bool, 0, false},
    {"Ris_PatientId", C::Text, 200, false},
    {"UpToRis", C::Bool, 0, false},
    {"Modality", C::Text, 50, false},
    {"科室", C::Text, 50, false},
    {"体检号", C::Text, 50, false},
    {"His_pid", C::Text, 50, false},
    {"卡号", C::Text, 50, true},
    {"检查方法", C::Text, 50, false},
    {"HisItemId", C::Text, 1000, false},
    {"手术者", C::Text, 50, false},
    {"麻醉师", C::Text, 50, false},
    {"洗手护士", C::Text, 50, false},
    {"记录者", C::Text, 50, false},
    {"手术开始日期", C::DateTime, 0, false},
    {"手术开始时间", C::DateTime, 0, false},
    {"手术结束日期", C::DateTime, 0, false},
    {"手术结束时间", C::DateTime, 0, false},
    {"主管医师", C::Text, 50, false},
    {"助手", C::Text, 50, false},
    {"DjAccnu", C::Text, 50, false},
    {"术前诊断", C::Text, 2000, false},
    {"是否送检", C::Bool, 0, false},
    {"化验", C::Text, 200, false},
    {"病人来源", C::Text, 50, false},
    {"ExFiedNvarchar0", C::Text, 2000, false},
    {"mainpath", C::Text, 255, false},
    {"hbSQDid", C::Text, 50, false},
    {"DocGH", C::Text, 50, false},
    {"capReportstatus", C::Integer, 0, false},
    {"WeriteReportStatus", C::Integer, 0, false},
    {"PrintedCount", C::Integer, 0, false},
    {"术前用药", C::Text, 100, false},
    {"LastEditRoom", C::Text, 50, false},
    {"LastEditDate", C::DateTime, 0, false},
    {"内镜所见Richedit", C::LongText, 0, false},
    {"镜下诊断Richedit", C::LongText, 0, false},
    {"打印图像9", C::Text, 200, false},
    {"打印图像10", C::Text, 200, false},
    {"打印图像11", C::Text, 200, false},
    {"打印图像12", C::Text, 200, false},
    {"打印图像13", C::Text, 200, false},
    {"打印图像14", C::Text, 200, false},
    {"打印图像15", C::Text, 200, false},
    {"打印图像16", C::Text, 200, false},
    {"文字标图9", C::Text, 100, false},
    {"文字标图10", C::Text, 100, false},
    {"文字标图11", C::Text, 100, false},
    {"文字标图12", C::Text, 100, false},
    {"文字标图13", C::Text, 100, false},
    {"文字标图14", C::Text, 100, false},
    {"文字标图15", C::Text, 100, false},
    {"文字标图16", C::Text, 100, false},
};

// Defaults of 检查信息 columns (every column but StudyId allows null).
const char* studyDefault(const QString& name) {
    // The names match without regard to case. A new database and an upgraded one both get their
    // defaults here, through studyColumns and UpkeepColumnSql, so the two cannot drift apart.
    static const QStringList zero = {
        "已上传",          "ReportState",        "state",        "UpToRis", "是否送检",
        "capReportstatus", "WeriteReportStatus", "PrintedCount", "内部编号"};
    for (const QString& z : zero)
        if (z.compare(name, Qt::CaseInsensitive) == 0)
            return "0";
    // A null pointer makes ColumnTypeSql leave out the DEFAULT clause, so a row inserted without
    // the column holds null there.
    return nullptr;
}

// Columns the case archive's field list leaves out; the pathology list also leaves out kPathologyOut.
const QStringList kArchiveOut = {
    "mainpath",     "DocGH",        "capReportstatus",  "WeriteReportStatus", "PrintedCount",
    "LastEditRoom", "LastEditDate", "内镜所见Richedit", "镜下诊断Richedit",   "打印图像9",
    "打印图像10",   "打印图像11",   "打印图像12",       "打印图像13",         "打印图像14",
    "打印图像15",   "打印图像16",   "文字标图9",        "文字标图10",         "文字标图11",
    "文字标图12",   "文字标图13",   "文字标图14",       "文字标图15",         "文字标图16"};
// These two lists set flags in StudyViewColumns and nothing else: the columns stay in the table
// and in the view. The lookup is case-sensitive, so an entry has to be spelled exactly as in kView
// to have an effect.
const QStringList kPathologyOut = {"化验", "病人来源", "ExFiedNvarchar0", "hbSQDid", "术前用药"};

// The patient table is the generated key, then the kView rows flagged as patient columns, then the
// guid.
QList<ColumnDef> patientColumns() {
    QList<ColumnDef> cols{{"pid", C::Identity}};
    for (const VC& v : kView)
        if (v.patient)
            cols.append({v.name, v.type, v.size});
    // Not part of kView, so 检查档案 does not show it and StudyViewColumnIndex answers -1 for it. Its
    // unique index is ix_patient_pguid in kIndexes.
    cols.append({"pguid", C::Text, 40});
    return cols;
}

// The examination table is the complement of patientColumns: the kView rows without the patient
// flag, framed by the keys and the bookkeeping columns that the view does not carry.
QList<ColumnDef> studyColumns() {
    // An examination stored without a patient gets pid 0. Generated patient ids start at 1, so the
    // inner join of 检查档案 finds no partner for such a row and leaves it out until a real pid is
    // written.
    QList<ColumnDef> cols{{"StudyId", C::Identity}, {"pid", C::Integer, 0, "0"}};
    for (const VC& v : kView) {
        // pid and StudyId are already in the list from the line above the loop. Without this test
        // CREATE TABLE would name them twice and both engines would reject it.
        if (v.patient || QLatin1String(v.name) == QLatin1String("pid") ||
            QLatin1String(v.name) == QLatin1String("StudyId"))
            continue;
        // For example 已上传 comes out as INTEGER DEFAULT 0, while 检查日期 gets its type and no default.
        cols.append({v.name, v.type, v.size, studyDefault(QString::fromUtf8(v.name))});
    }
    // From here on the columns are outside kView, so code that needs them has to read 检查信息 itself
    // and not the view. RowVersion and PrintToken are spelled out a second time in
    // UpgradeStudySchemaOn; a change of type or default has to be made in both places.
    cols.append({"sguid", C::Text, 40});
    cols.append({"gid", C::Text, 40});
    // Bumped by every save of the examination: a save names the version it loaded.
    cols.append({"RowVersion", C::Integer, 0, "0"});
    // The print that made the last printed mark (its room and id), written with the mark: a print
    // cut short tells by it whether the mark is its own.
    cols.append({"PrintToken", C::Text, 100});
    return cols;
}

// The table list is built at the first call and kept for the life of the program, so the returned
// reference stays valid. CreateSchema creates the tables in this order; since there are no foreign
// keys, no table has to come before another.
const QList<TableDef>& tables() {
    static const QList<TableDef> t = {
        {"病人信息", patientColumns()},
        {"检查信息", studyColumns()},
        {"检查类型",
         {{"jid", C::Identity},
          {"检查类型", C::Text, 50},
          {"默认仪器", C::Text, 50},
          {"档案号前缀", C::Text, 20},
          {"报告单标题", C::Text, 200},
          {"标注图片", C::Text, 255},
          {"档案号增量", C::Integer, 0, "1"},
          {"Modality", C::Text, 20},
          {"UseGrid", C::Bool, 0, "0"},
          {"UseBiaoZhuImg", C::Bool, 0, "0"},
          {"UseCapTimer", C::Bool, 0, "0"},
          {"lastNo", C::Integer, 0, "1"}}},
        {"仪器类别", {{"id", C::Identity}, {"仪器类别", C::Text, 50}, {"jid", C::Integer}}},
        {"科室",
         {{"id", C::Identity},
          {"科室", C::Text, 50},
          {"医生", C::Text, 50},
          {"用户简称", C::Text, 50},
          {"密码", C::Text, 200},
          {"输入法", C::Text, 100},
          {"浏览", C::Bool, 0, "0"},
          {"删除", C::Bool, 0, "0"},
          {"增加", C::Bool, 0, "0"},
          {"设置", C::Bool, 0, "0"},
          {"打印", C::Bool, 0, "0"},
          {"采集", C::Bool, 0, "0"},
          {"录像", C::Bool, 0, "0"},
          {"类别", C::Text, 20, "'user'"}}},
        {"系统设置",
         {{"id", C::Identity},
          {"机器名称", C::Text, 50},
          {"科室名称", C::Text, 50},
          {"医院名称", C::Text, 100},
          {"程序标题", C::Text, 100},
          {"computerName", C::Text, 100},
          {"ip", C::Text, 50},
          {"默认检查类型", C::Text, 50},
          {"enableJianChaItem", C::Text, 1000}}},
        {"ServerConfig", {{"cName", C::Text, 100}, {"cValues", C::LongText}}},
        {"收费类型", {{"id", C::Identity}, {"收费类型", C::Text, 50}}},
        {"模板",
         {{"modid", C::Identity},
          {"fid", C::Integer, 0, "0"},
          {"名称", C::Text, 200},
          {"内容A", C::LongText},
          {"内容B", C::LongText},
          {"检查类型", C::Bool, 0, "0"},
          {"RowVersion", C::Integer, 0, "0"}}},
        {"ModGeneal",
         {{"mGuid", C::Text, 40},
          {"MTitle", C::Text, 200},
          {"MValue", C::LongText},
          {"MClass", C::Text, 50},
          {"MDisplayIndex", C::Integer, 0, "0"},
          {"MField", C::Text, 50},
          {"MType", C::Text, 50}}},
        {"脏器列表",
         {{"id", C::Identity},
          {"脏器", C::Text, 100},
          {"费用", C::Money, 0, "0"},
          {"检查类型", C::Text, 50},
          {"icode", C::Text, 50},
          {"DisPlayIndex", C::Integer, 0, "0"}}},
        {"GridShow",
         {{"id", C::Identity},
          {"ClassTitle", C::Text, 50},
          {"Show", C::Bool, 0, "1"},
          {"FieldName", C::Text, 50},
          {"Alias", C::Text, 50},
          {"DisplayOrder", C::Integer, 0, "0"},
          {"DisplayWidth", C::Integer, 0, "10"}}},
        {"ExFieldItemLst",
         {{"id", C::Identity},
          {"ExFieldName", C::Text, 100},
          {"ExFieldItemName", C::LongText},
          {"ExFieldItemValues", C::LongText}}},
        {"workroom", {{"id", C::Identity}, {"workroomname", C::Text, 50}, {"roomid", C::Integer}}},
        {"queue_room",
         {{"roomid", C::Identity},
          {"roomBianHao", C::Text, 50},
          {"roomName", C::Text, 50},
          {"RoomJianShu", C::Text, 200},
          {"DisplayOrder", C::Integer, 0, "0"},
          {"status", C::Text, 20},
          {"dlid", C::Integer}}},
        {"queue_duiLie", {{"dlid", C::Identity}, {"dlname", C::Text, 50}}},
        {"Queue_YouXianJi",
         {{"yxid", C::Identity}, {"yxjName", C::Text, 50}, {"youxianji", C::Integer, 0, "0"}}},
        {"Queue_ZiDuiLie",
         {{"zdlid", C::Identity},
          {"PaiDuiHao", C::Text, 20},
          {"roomid", C::Integer},
          {"dlid", C::Integer},
          {"yxid", C::Integer},
          {"hjstate", C::Integer, 0, "0"},
          {"lastRoomId", C::Integer},
          {"PDStatite", C::Text, 20},
          {"beizhu", C::Text, 200},
          {"patientname", C::Text, 50},
          {"sex", C::Text, 10},
          {"age", C::Text, 10},
          {"ageunit", C::Text, 10},
          {"LianXiFangShi", C::Text, 50},
          {"ybkh", C::Text, 50},
          {"address", C::Text, 200},
          {"FullHisNo", C::Text, 50},
          {"BingQu", C::Text, 50},
          {"bed_Hao", C::Text, 50},
          {"LinChuang_Keshi", C::Text, 50},
          {"linchuang_Doctor", C::Text, 50},
          {"LinChuang_ZhengDuan", C::Text, 2000},
          {"menzhenhao", C::Text, 50},
          {"ZhuYuanHao", C::Text, 50},
          {"DanganHao", C::Text, 50},
          {"HBguid", C::Text, 50},
          {"itemcodes", C::Text, 1000},
          {"statTime", C::DateTime},
          {"CheckPart", C::Text, 200},
          {"IsPred", C::Integer, 0, "0"},
          {"Doctor", C::Text, 50},
          {"PatientFrom", C::Text, 50},
          {"moneyS", C::Money},
          {"items", C::Text, 2000},
          {"LastEditDate", C::DateTime}}},
        {"Inteface_item",
         {{"id", C::Identity},
          {"accnu", C::Text, 50, "''"},
          {"studyid", C::Text, 50, "''"},
          {"itemid", C::Text, 50, "''"},
          {"hbSQDid", C::Text, 50, "''"},
          {"itemname", C::Text, 200},
          {"feetag", C::Text, 10, "'false'"},
          {"fph", C::Text, 50},
          {"displayindex", C::Integer, 0, "0"},
          {"smoney", C::Money, 0, "0"}}},
        {"Interface_Free", {{"id", C::Identity}, {"itemid", C::Text, 50}}},
        {"送检标本",
         {{"id", C::Identity},
          {"标本编号", C::Text, 50},
          {"标本名称", C::Text, 100},
          {"采取部位", C::Text, 100},
          {"数量", C::Integer, 0, "1"},
          {"单位", C::Text, 20},
          {"档案号", C::Text, 50}}},
        {"送检标本模板",
         {{"id", C::Identity},
          {"采取部位", C::Text, 100},
          {"标本名称", C::Text, 100},
          {"单位", C::Text, 20},
          {"数量", C::Integer, 0, "1"},
          {"项目分类", C::Text, 50}}},
        {"病理申请单当日流水",
         {{"id", C::Identity}, {"档案号", C::Text, 50}, {"流水号", C::Text, 50}, {"流水日期", C::Text, 10}}},
        {"病理流水计数", {{"流水日期", C::Text, 10}, {"lastNo", C::Integer, 0, "0"}}},
        // The examination log behind sp_ExamLog.
        {"检查日志",
         {{"id", C::Identity},
          {"记录时间", C::DateTime},
          {"Accnu", C::Text, 50},
          {"pName", C::Text, 50},
          {"pAge", C::Integer},
          {"pSex", C::Text, 2},
          {"pExamDate", C::DateTime},
          {"pExamSuoJian", C::LongText},
          {"pExamJieLun", C::LongText},
          {"pExamJianYi", C::LongText},
          {"pExamDoctor", C::Text, 50},
          {"pReportDoctor", C::Text, 50},
          {"patientID", C::Text, 200},
          {"StudyID", C::Text, 50},
          {"SubImgPath", C::Text, 255}}},
        // The pathology requisitions behind sp_Submit_BLSQD.
        {"病理申请单",
         {{"id", C::Identity},
          {"sAccnu", C::Text, 50},
          {"Name", C::Text, 50},
          {"Sex", C::Text, 2},
          {"Age", C::Text, 10},
          {"AgeUnit", C::Text, 4},
          {"MenZhenHao", C::Text, 50},
          {"ZhuYuanHao", C::Text, 50},
          {"TiJIanHao", C::Text, 50},
          {"BingQu", C::Text, 50},
          {"BedNum", C::Text, 50},
          {"LinChuangKeShi", C::Text, 50},
          {"LinChuangKeShiCode", C::Text, 50},
          {"SongJianKeShi", C::Text, 50},
          {"SongJianKeShiCode", C::Text, 50},
          {"SongJianDoctor", C::Text, 50},
          {"SongJianDoctorCode", C::Text, 50},
          {"BiaoBenName", C::Text, 1000},
          {"BiaoBenCont", C::Text, 20},
          {"SongJianDate", C::DateTime},
          {"SongJianTag", C::Integer, 0, "0"},
          {"Itemid", C::Text, 50},
          {"LinChuangZhenDuan", C::LongText}}},
        // The outside registration system's store behind vDengJi.
        {"登记信息",
         {{"id", C::Identity},         {"Accnu", C::Text, 50},       {"brxm", C::Text, 50},
          {"sex", C::Text, 10},        {"Age", C::Text, 10},         {"AgeUnit", C::Text, 10},
          {"BingQu", C::Text, 50},     {"Bed_Hao", C::Text, 50},     {"HisItemName", C::Text, 1000},
          {"menzhenhao", C::Text, 50}, {"ZhuYuanHao", C::Text, 50},  {"blCardid", C::Text, 50},
          {"MoneyS", C::Money},        {"HisSQDNo", C::Text, 50},    {"Doctor", C::Text, 50},
          {"CheckPart", C::Text, 200}, {"PatientFrom", C::Text, 50}, {"Lczd", C::Text, 2000},
          {"FeiBie", C::Text, 50},     {"jzClass", C::Text, 50},     {"jzCardid", C::Text, 50},
          {"sq_date", C::DateTime},    {"DJ_date", C::DateTime},     {"yu_date", C::DateTime},
          {"yy_time", C::Text, 20},    {"PatientID", C::Text, 50},   {"JCState", C::Integer, 0, "0"},
          {"ExamClass", C::Text, 50},  {"ksmc", C::Text, 50},        {"FullHisNo", C::Text, 50},
          {"phone", C::Text, 50},      {"ybkh", C::Text, 50},        {"Address", C::Text, 200},
          {"lczz", C::Text, 2000},     {"idcardno", C::Text, 50},    {"sq_keshi", C::Text, 50},
          {"sq_doctor", C::Text, 50},  {"modality", C::Text, 20}}},
    };
    return t;
}

// One index over a whole table. It has no field for a WHERE condition, which is why the partial
// indexes are written out as statements of their own.
struct IndexDef {
    const char* name;
    const char* table;
    // Copied into the statement as it stands, with commas between the columns and without passing
    // through SqlName. A column with a slash in its name would therefore have to be quoted here.
    const char* columns;
    // True adds the word UNIQUE to the statement in CreateSchema.
    bool unique;
};

// Both engines treat nulls as different from each other in a unique index, so rows whose pguid,
// sguid or gid is still null do not collide. The three columns of ix_item_key have a non-null
// default in Inteface_item for the opposite reason: a row that leaves one of them out still takes
// part in the uniqueness check.
const IndexDef kIndexes[] = {
    {"ix_patient_pguid", "病人信息", "pguid", true},
    {"ix_patient_name", "病人信息", "姓名, 性别", false},
    {"ix_study_date", "检查信息", "检查日期", false},
    {"ix_study_accnu", "检查信息", "档案号", false},
    {"ix_study_pid", "检查信息", "pid", false},
    {"ix_study_edit", "检查信息", "LastEditRoom, LastEditDate", false},
    {"ix_study_sguid", "检查信息", "sguid", true},
    {"ix_study_gid", "检查信息", "gid", true},
    {"ix_servercfg_name", "ServerConfig", "cName", true},
    {"ix_modgeneal_guid", "ModGeneal", "mGuid", true},
    {"ix_mod_fid", "模板", "fid", false},
    {"ix_queue_room", "Queue_ZiDuiLie", "roomid, hjstate", false},
    {"ix_queue_state", "Queue_ZiDuiLie", "PDStatite, dlid", false},
    {"ix_item_key", "Inteface_item", "studyid, itemid, hbSQDid", true},
    {"ix_item_accnu", "Inteface_item", "accnu", false},
    {"ix_specimen_accnu", "送检标本", "档案号", false},
    {"ix_plserial_accnu", "病理申请单当日流水", "档案号", true},
    {"ix_plcount_day", "病理流水计数", "流水日期", true},
    {"ix_organ_name", "脏器列表", "脏器", false},
    {"ix_host_name", "系统设置", "机器名称, 科室名称", false},
    // One row per room and department, also when two stations enrol at once (the enrolment's
    // insert-or-update relies on it; the start-up upkeep adds it to older databases).
    {"ix_host_unique", "系统设置", "机器名称, 科室名称", true},
    {"ix_examlog_accnu", "检查日志", "Accnu", false},
    {"ix_dengji_date", "登记信息", "DJ_date", false},
};

// Views other than 检查档案; each is one statement valid on both engines, except where engine-specific.
QStringList otherViews(DbEngine e) {
    // Fills the %1 in v_patient_ItemStatus. SQLite has no current_database(), so there the column
    // iDBName is a constant.
    const QString dbName =
        e == DbEngine::PostgreSQL ? QStringLiteral("current_database()") : QStringLiteral("''");
    // None of these views has an ORDER BY; a reader that needs a row order states it. The queue
    // view uses left joins so that an entry without room, queue or priority still shows, with
    // nulls. In v_patient_ItemStatus an examination with two items tagged 'true' and 'false' gives
    // FeeTag 1 and 0, and 未完成 on both rows. The coalesce there makes a null feetag count as
    // unpaid; without it NOT IN would yield null and the item would pass as paid. The deptcode
    // subquery relies on ix_servercfg_name for returning at most one row.
    return {
        // Scope models per examination type.
        QStringLiteral(
            "CREATE VIEW 设备类型 AS SELECT 检查类型.检查类型 AS 检查类型, 仪器类别.仪器类别 AS 仪器类别, "
            "检查类型.默认仪器 AS 默认仪器 FROM 仪器类别 INNER JOIN 检查类型 ON 仪器类别.jid = 检查类型.jid"),
        // Queue entries with their room, queue and priority, in the order the lists show them.
        QStringLiteral(
            "CREATE VIEW queue_duiLieingView AS SELECT z.zdlid AS zdlid, z.PaiDuiHao AS PaiDuiHao, "
            "z.patientname AS PatientName, z.sex AS sex, z.age AS age, z.ageunit AS ageunit, z.hjstate AS "
            "hjstate, "
            "r.roomName AS roomName, z.roomid AS roomid, d.dlname AS DLName, z.dlid AS dlid, z.beizhu AS "
            "beizhu, "
            "z.yxid AS yxid, y.yxjName AS yxjName, y.youxianji AS youxianji, z.statTime AS statTime, "
            "z.CheckPart AS CheckPart, z.IsPred AS IsPred, z.Doctor AS Doctor, z.PDStatite AS PDStatite, "
            "z.FullHisNo AS FullHisNo, z.PatientFrom AS PatientFrom, z.moneyS AS moneyS, "
            "z.LinChuang_ZhengDuan AS LinChuang_ZhengDuan, z.linchuang_Doctor AS linchuang_Doctor, "
            "z.DanganHao AS DangAnHao, z.ZhuYuanHao AS ZhuYuanHao, z.bed_Hao AS Bed_Hao, "
            "z.LianXiFangShi AS LianXiFangShi, z.items AS items, z.LastEditDate AS LastEditDate "
            "FROM Queue_ZiDuiLie z LEFT JOIN queue_room r ON r.roomid = z.roomid "
            "LEFT JOIN queue_duiLie d ON d.dlid = z.dlid LEFT JOIN Queue_YouXianJi y ON y.yxid = z.yxid"),
        QStringLiteral(
            "CREATE VIEW vDengJi AS SELECT id, Accnu, brxm, sex, Age, AgeUnit, BingQu, Bed_Hao, HisItemName, "
            "menzhenhao, ZhuYuanHao, blCardid, MoneyS, HisSQDNo, Doctor, CheckPart, PatientFrom, Lczd, "
            "FeiBie, "
            "jzClass, jzCardid, sq_date, DJ_date, yu_date, yy_time, PatientID, JCState, ExamClass, ksmc, "
            "FullHisNo, "
            "phone, ybkh, Address, lczz, idcardno, sq_keshi, sq_doctor, modality FROM 登记信息"),
        // The items of a combined requisition (studyid is the requisition's id, not 检查信息.StudyId).
        QStringLiteral(
            "CREATE VIEW v_SQD_Items AS SELECT studyid, itemid, itemname, feetag, accnu, displayindex, "
            "smoney, hbSQDid AS hbsqdid FROM Inteface_item"),
        QStringLiteral(
            "CREATE VIEW v_tb_inteerface_item AS SELECT icode AS itemid, 费用 AS freemoney FROM 脏器列表"),
        // One row per requisition item of an examination; the last ten columns serve the configured
        // select list of the fee-confirmation window (its 确费状态 is the examination's, as feetagall,
        // so a distinct list shows one row per examination). The number classes written into 病人来源
        // ("门诊号", ...) are given as the source names the status texts map ("门诊", ...).
        QStringLiteral(
            "CREATE VIEW v_patient_ItemStatus AS SELECT i.accnu AS accnu, i.itemid AS itemid, "
            "i.itemname AS itemname, CASE WHEN lower(i.feetag) IN ('true', '1') THEN 1 ELSE 0 END AS FeeTag, "
            "i.studyid AS studyid, s.Ris_PatientId AS Ris_PatientId, "
            "CASE s.病人来源 WHEN '门诊号' THEN '门诊' WHEN '住院号' THEN '住院' WHEN '体检号' THEN '体检' "
            "ELSE s.病人来源 END AS patientsource, "
            "(SELECT cValues FROM ServerConfig WHERE cName = '科室代码') AS deptcode, s.DocGH AS DocGH, "
            "%1 AS iDBName, s.LastEditDate AS baogaoriqi, p.姓名 AS name, s.LastEditRoom AS WorkRoomName, "
            "CASE WHEN EXISTS (SELECT 1 FROM Inteface_item o WHERE o.accnu = i.accnu "
            "AND lower(coalesce(o.feetag, '')) NOT IN ('true', '1')) THEN '未完成' ELSE '完成' END AS "
            "feetagall, "
            "s.档案号 AS 超声号, p.姓名 AS 姓名, s.Ris_PatientId AS 病人id, p.性别 AS 性别, p.年龄 AS 年龄, "
            "s.病人来源 AS 病人来源, s.DocGH AS 工号, "
            "CASE WHEN EXISTS (SELECT 1 FROM Inteface_item o WHERE o.accnu = i.accnu "
            "AND lower(coalesce(o.feetag, '')) NOT IN ('true', '1')) THEN '未完成' ELSE '完成' END AS 确费状态, "
            "s.LastEditRoom AS 诊室, s.LastEditDate AS 日期 "
            "FROM Inteface_item i INNER JOIN 检查信息 s ON s.档案号 = i.accnu "
            "INNER JOIN 病人信息 p ON p.pid = s.pid WHERE i.accnu <> ''")
            .arg(dbName),
    };
}

// Runs the statements in order and stops at the first that fails. It opens no transaction, so what
// ran before the failure stays until the caller rolls back, as CreateSchema does.
bool execAll(QSqlDatabase& db, const QStringList& stmts, QString* error) {
    DbQuery q(db);
    for (const QString& s : stmts) {
        if (!q.exec(s)) {
            // The driver's text alone may not tell which of the many statements failed, so the
            // start of the statement is added, cut to 200 characters because the table and view
            // statements run long.
            if (error)
                *error = q.lastError().text() + QStringLiteral(" [") + s.left(200) + QLatin1Char(']');
            return false;
        }
    }
    return true;
}

// Example for PostgreSQL: Interface_Free becomes CREATE TABLE Interface_Free (id integer GENERATED
// BY DEFAULT AS IDENTITY PRIMARY KEY, itemid varchar(50)). There is no IF NOT EXISTS, so a table
// that already exists makes the statement fail.
QString createTableSql(DbEngine e, const TableDef& t) {
    QStringList cols;
    // Names go through SqlName here and in StudyViewSql, so that a column is quoted in the same
    // way where it is created and where it is read.
    for (const ColumnDef& c : t.columns)
        cols << SqlName(QString::fromUtf8(c.name)) + QLatin1Char(' ') +
                    ColumnTypeSql(e, c.type, c.size, c.defaultValue);
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(QString::fromUtf8(t.name), cols.join(QStringLiteral(", ")));
}

// ModGeneal.mGuid: a braced upper-case GUID made by the database.
QString guidDefault(DbEngine e) {
    // The uuid text has 36 characters, 38 with the braces, and so fits the 40 of the mGuid column.
    // The outer parentheses are needed because SQLite accepts an expression as a default only
    // inside them; PostgreSQL takes them as well.
    if (e == DbEngine::PostgreSQL)
        return QStringLiteral("('{' || upper(gen_random_uuid()::text) || '}')");
    // SQLite has no uuid function in its core, so the shape is put together from random bytes: 4,
    // 2, 2, 2 and 6 bytes give 8, 4, 4, 4 and 12 hex digits, the same length and hyphens as on
    // PostgreSQL.
    return QStringLiteral(
        "('{' || upper(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-' || "
        "hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(6))) || '}')");
}

} // namespace

// Goes by the name of the Qt driver, so the answer does not need an open connection.
DbEngine EngineOf(const QSqlDatabase& db) {
    const QString d = db.driverName();
    if (d == QLatin1String("QSQLITE"))
        return DbEngine::SQLite;
    if (d == QLatin1String("QPSQL"))
        return DbEngine::PostgreSQL;
    // CreateSchema refuses this value. ColumnTypeSql does not check for it and gives SQLite's
    // spelling for whatever is not PostgreSQL.
    return DbEngine::Other;
}

// Built once from kView, in the same order, with the names already converted from UTF-8. The list
// is not changed afterwards, so references to its entries stay valid.
const QList<ViewColumn>& StudyViewColumns() {
    static const QList<ViewColumn> list = [] {
        QList<ViewColumn> l;
        for (const VC& v : kView) {
            const QString n = QString::fromUtf8(v.name);
            // True when the case archive's field list shows the column.
            const bool archive = !kArchiveOut.contains(n);
            // The last flag, for the pathology list, includes the archive flag, so a column left
            // out of the archive is left out there too. 姓名 gets true and true, 化验 true and false,
            // mainpath false and false.
            l.append({n, v.type, v.size, v.patient, archive, archive && !kPathologyOut.contains(n)});
        }
        return l;
    }();
    return list;
}

// Positions in this list are the ones StudyViewColumnIndex returns. The list is assembled anew at
// each call, so a loop should keep its result.
QStringList StudyViewColumnNames() {
    QStringList n;
    for (const ViewColumn& c : StudyViewColumns())
        n << c.name;
    return n;
}

int StudyViewColumnIndex(const QString& name) {
    // Looked up for every field each time a record loads: by the case-folded name, not by a walk
    // through the list.
    static const QHash<QString, int> index = [] {
        // Filled from StudyViewColumns at the first lookup, so the table and the list describe the
        // same columns and share their numbering.
        QHash<QString, int> h;
        const auto& cols = StudyViewColumns();
        // The first entry keeps a key, so if two names ever differed in case alone, the earlier
        // one would be found, as in a search from the front.
        for (int i = 0; i < cols.size(); ++i)
            if (const QString key = cols[i].name.toCaseFolded(); !h.contains(key))
                h.insert(key, i);
        return h;
    }();
    // Both sides are case-folded, so studyid finds StudyId; this matters because PostgreSQL
    // reports unquoted names in lower case. An unknown name gives -1, which callers test before
    // they index the list.
    return index.value(name.toCaseFolded(), -1);
}

// Quotes 初/复诊, whose slash would otherwise be read as a division. Other names stay bare on
// purpose: PostgreSQL folds a bare StudyId to studyid but takes a quoted "StudyId" literally, so
// quoting it in one place and not in another would name two different columns.
QString SqlName(const QString& column) {
    if (column.contains(QLatin1Char('/')))
        return QLatin1Char('"') + column + QLatin1Char('"');
    return column;
}

// Gives the part of a column definition that follows the name: the type and, if there is one, the
// default. It serves new tables and ALTER TABLE alike, which keeps both kinds of database on the
// same types.
QString ColumnTypeSql(DbEngine e, ColType type, int size, const char* defaultValue) {
    const bool pg = e == DbEngine::PostgreSQL;
    QString t;
    switch (type) {
    case C::Text:
        // A size of 0 or less becomes 50 on PostgreSQL. SQLite gets plain TEXT, so a text that is
        // too long is refused on PostgreSQL alone.
        t = pg ? QStringLiteral("varchar(%1)").arg(size > 0 ? size : 50) : QStringLiteral("TEXT");
        break;
    case C::LongText:
        t = QStringLiteral("TEXT");
        break;
    case C::Integer:
    case C::Bool:
        t = QStringLiteral("INTEGER");
        break;
    case C::DateTime:
        // SQLite has no date type, so it keeps the text DbDateTime writes. The three decimals on
        // PostgreSQL match the milliseconds in that text.
        t = pg ? QStringLiteral("timestamp(3)") : QStringLiteral("TEXT");
        break;
    case C::Money:
        // PostgreSQL rounds to two places when it stores the value. NUMERIC in SQLite is an
        // affinity and sets no number of places.
        t = pg ? QStringLiteral("numeric(18,2)") : QStringLiteral("NUMERIC");
        break;
    case C::Blob:
        t = pg ? QStringLiteral("bytea") : QStringLiteral("BLOB");
        break;
    case C::Identity:
        // Returns at once, so a default passed for an identity column is ignored. The text
        // includes PRIMARY KEY, which means a table can have one such column at most. SQLite wants
        // exactly INTEGER PRIMARY KEY for a generated id, and AUTOINCREMENT keeps it from handing
        // out the id of a deleted row again.
        return pg ? QStringLiteral("integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                  : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    }
    // Added as raw SQL without quoting: Integer with "0" gives INTEGER DEFAULT 0. The text has to
    // come from the lists in the program and not from input.
    if (defaultValue)
        t += QStringLiteral(" DEFAULT ") + QString::fromUtf8(defaultValue);
    return t;
}

// Builds the view 检查档案 from StudyViewColumns. CreateSchema and UpgradeStudySchemaOn both use it,
// so a new and an upgraded database have the same view.
QString StudyViewSql() {
    QStringList cols;
    for (const ViewColumn& c : StudyViewColumns()) {
        const QString table = c.patient ? QStringLiteral("病人信息") : QStringLiteral("检查信息");
        // The table prefix is necessary because pid exists in both tables and would be ambiguous
        // alone. The alias keeps the output name plain: 姓名 becomes 病人信息.姓名 AS 姓名.
        cols << table + QLatin1Char('.') + SqlName(c.name) + QStringLiteral(" AS ") + SqlName(c.name);
    }
    // An inner join: an examination whose pid matches no patient does not appear in the view,
    // although its row is in 检查信息.
    return QStringLiteral("CREATE VIEW 检查档案 AS SELECT ") + cols.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM 病人信息 INNER JOIN 检查信息 ON 病人信息.pid = 检查信息.pid");
}

// Columns of 检查信息 that UpgradeStudySchemaOn adds where a database lacks them. Each has to be in
// kView as well, because UpkeepColumnSql takes type and default from there.
QStringList UpkeepColumns() {
    QStringList l;
    for (int i = 1; i <= 16; ++i)
        l << QStringLiteral("文字标图%1").arg(i);
    l << QStringLiteral("ImageDir");
    // Starts at 7, unlike the captions above, which start at 1: the upkeep does not add 打印图像1 to
    // 打印图像6.
    for (int i = 7; i <= 16; ++i)
        l << QStringLiteral("打印图像%1").arg(i);
    l << QStringLiteral("标图7X") << QStringLiteral("标图7Y") << QStringLiteral("标图8X")
      << QStringLiteral("标图8Y");
    l << QStringLiteral("已上传") << QStringLiteral("治疗") << QStringLiteral("站点标识")
      << QStringLiteral("ReportState") << QStringLiteral("state");
    return l;
}

// Gives the same type and default that studyColumns gives a new database. The default counts for
// rows already stored too: after ADD COLUMN 已上传 INTEGER DEFAULT 0 they read 0 and not null.
QString UpkeepColumnSql(DbEngine engine, const QString& column) {
    const int i = StudyViewColumnIndex(column);
    // An empty text means the column is not in kView, so there is no type to give.
    if (i < 0)
        return QString();
    const ViewColumn& c = StudyViewColumns()[i];
    return ColumnTypeSql(engine, c.type, c.size, studyDefault(c.name));
}

namespace {
// One root row per examination type, also when two rooms add the first root of a new type at once.
QString templateRootIndexSql() {
    // The condition limits the rule to rows with 检查类型 = 1; templates below a root may share a
    // name. IF NOT EXISTS lets EnsureTemplateTreeSchema run it again and again, but it still fails
    // while two roots have the same name, so repeated roots have to be merged first.
    return QStringLiteral(
        "CREATE UNIQUE INDEX IF NOT EXISTS ix_mod_root_unique ON 模板 (名称) WHERE 检查类型 = 1");
}
// The few rows that hold a mark, by room: the room's capture examination is found by its mark whatever
// its day, and taking a mark lets the room's others go; both cost what the room holds, not all it ever
// edited.
QStringList markIndexSql() {
    // Partial indexes: a query profits from them when its own WHERE contains the same condition,
    // for instance capReportstatus = 1. IF NOT EXISTS allows CreateSchema and the repeated upkeep
    // to share these statements.
    return {QStringLiteral("CREATE INDEX IF NOT EXISTS ix_study_capture ON 检查信息 (LastEditRoom, LastEditDate) "
                           "WHERE capReportstatus = 1"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS ix_study_writemark ON 检查信息 (LastEditRoom) WHERE "
                           "WeriteReportStatus = 1")};
}
} // namespace

// Meant for a database without these tables, since the table and view statements fail on names
// that exist. Both engines can roll back CREATE statements, so a failure halfway undoes the tables
// already made. db is passed by value, but a QSqlDatabase is a handle and the copy works on the
// same connection.
bool CreateSchema(QSqlDatabase db, QString* error) {
    const DbEngine e = EngineOf(db);
    if (e == DbEngine::Other) {
        if (error)
            *error = QStringLiteral("不支持的数据库");
        return false;
    }
    // The order counts: tables first, then the indexes on them, then the views that read them.
    QStringList stmts;
    for (const TableDef& t : tables()) {
        QString sql = createTableSql(e, t);
        // ColumnDef cannot express NOT NULL or a default that differs by engine, so this one
        // column is patched in the finished text. On PostgreSQL "mGuid varchar(40)" gains " NOT
        // NULL DEFAULT (...)". The searched text has to equal what createTableSql wrote: if the
        // size of mGuid changes in tables(), the 40 here has to change with it, or the replacement
        // silently finds nothing.
        if (QLatin1String(t.name) == QLatin1String("ModGeneal"))
            sql.replace(QStringLiteral("mGuid ") + ColumnTypeSql(e, C::Text, 40),
                        QStringLiteral("mGuid ") + ColumnTypeSql(e, C::Text, 40) +
                            QStringLiteral(" NOT NULL DEFAULT ") + guidDefault(e));
        stmts << sql;
    }
    // Passing the four values in one arg() call fills the placeholders in a single pass, so text
    // that was inserted is not searched again for markers.
    for (const IndexDef& ix : kIndexes)
        stmts << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                     .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), QString::fromUtf8(ix.name),
                          QString::fromUtf8(ix.table), QString::fromUtf8(ix.columns));
    // Null and empty numbers may repeat; any other may occur once. Name and condition are the same
    // as in EnsureUniqueAccession, so that function finds the index already there in a database
    // made here.
    stmts << QStringLiteral("CREATE UNIQUE INDEX ix_study_accnu_unique ON 检查信息 (档案号) WHERE 档案号 IS NOT "
                            "NULL AND 档案号 <> ''");
    // The same rule for the image folder, with the index name and condition that
    // EnsureUniqueImageDir uses.
    stmts << QStringLiteral("CREATE UNIQUE INDEX ix_study_imagedir_unique ON 检查信息 (ImageDir) WHERE ImageDir IS "
                            "NOT NULL AND ImageDir <> ''");
    stmts << templateRootIndexSql();
    stmts << markIndexSql();
    stmts << StudyViewSql();
    stmts << otherViews(e);

    if (!DbBegin(db, error))
        return false;
    // The error text is set by execAll before the rollback, so it describes the statement that
    // failed.
    if (!execAll(db, stmts, error)) {
        DbRollback(db);
        return false;
    }
    return DbCommit(db, error);
}

// Column names in table order, read from the database at each call. An empty list stands for a
// table that does not exist as well as for a query that failed; the function does not tell the two
// apart.
QStringList TableColumns(QSqlDatabase db, const QString& table) {
    QStringList names;
    if (EngineOf(db) == DbEngine::PostgreSQL) {
        // The catalogue, not the driver's cached record: it sees columns another room just added.
        DbQuery q(db);
        // PostgreSQL stores unquoted names in lower case, hence lower() on the table name. The
        // column names come back in lower case too, ImageDir as imagedir, so callers have to
        // compare them without regard to case. current_schema() keeps a table of the same name in
        // another schema out of the result.
        q.prepare(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                                 "current_schema() AND table_name = lower(?) ORDER BY ordinal_position"));
        q.addBindValue(table);
        if (q.exec())
            while (q.next())
                names << q.value(0).toString();
        return names;
    }
    // Here the name goes into the statement as a string literal, so a single quote in it is
    // doubled.
    DbQuery q(db);
    if (q.exec(QStringLiteral("SELECT name FROM pragma_table_info('%1')")
                   .arg(QString(table).replace(QLatin1Char('\''), QStringLiteral("''")))))
        while (q.next())
            names << q.value(0).toString();
    return names;
}

// The most characters a view column takes, or 0 for no stated limit: 性别 gives 2, while 内镜所见 and an
// unknown name give 0. Callers have to read 0 as "do not cut" and not as "no room". The answer is
// the same for both engines, although SQLite does not enforce it.
int StudyColumnTextLimit(const QString& column) {
    const int i = StudyViewColumnIndex(column);
    if (i < 0)
        return 0;
    const ViewColumn& c = StudyViewColumns()[i];
    return c.type == ColType::Text ? c.size : 0;
}

// Can run at each start, as it does nothing once the index exists. Rows that repeat a pair of room
// and department make it fail with the engine's message; nothing is merged or deleted here. The
// index name and columns equal the entry in kIndexes, so new databases already have it.
bool EnsureStationIndex(QSqlDatabase db, QString* error) {
    DbQuery q(db);
    if (q.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ix_host_unique ON 系统设置 (机器名称, 科室名称)")))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

namespace {

// The non-empty values of a 检查信息 column that more than one row holds. column comes from a fixed list.
QStringList repeatedStudyValues(QSqlDatabase db, const QString& column, QString* error) {
    // The empty result has two meanings, no repeats or a failed query, and *error tells them
    // apart. It is written on failure alone, so the caller has to pass in an empty string. With
    // the values A1, A1, A2 and an empty one the result is A1.
    QStringList out;
    DbQuery q(db);
    // A column name cannot be a bound value, so it is put into the text; arg() replaces each %1
    // with it.
    if (!q.exec(QStringLiteral("SELECT %1, count(*) FROM 检查信息 WHERE %1 IS NOT NULL AND %1 <> '' "
                               "GROUP BY %1 HAVING count(*) > 1 ORDER BY %1")
                    .arg(column))) {
        if (error)
            *error = q.lastError().text();
        return out;
    }
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// The partial unique index on a 检查信息 column (empty values left out); not made while values repeat:
// they go to *repeated and, after refusal, to *error.
bool ensureUniqueStudyIndex(QSqlDatabase db, const QString& index, const QString& column, const QString& refusal,
                            QStringList* repeated, QString* error) {
    // Emptied first, so a caller that reuses its list does not see values from an earlier call.
    if (repeated)
        repeated->clear();
    // A local string, because the caller's error pointer may be null and a failed query would then
    // look like a column without repeats.
    QString e;
    const QStringList dup = repeatedStudyValues(db, column, &e);
    if (!e.isEmpty()) {
        if (error)
            *error = e;
        return false;
    }
    // CREATE UNIQUE INDEX would fail on these rows as well, but here the caller learns each value
    // that has to be sorted out.
    if (!dup.isEmpty()) {
        if (repeated)
            *repeated = dup;
        if (error)
            *error = refusal + dup.join(QStringLiteral(", "));
        return false;
    }
    // Search and creation are two statements. If another station stores a repeated value in
    // between, the engine refuses the index and its message is returned, with *repeated left
    // empty.
    DbQuery q(db);
    if (q.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON 检查信息 (%2) WHERE %2 IS NOT NULL AND %2 <> ''")
                   .arg(index, column)))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

} // namespace

// Reports and changes nothing. An empty list means no repeats as long as *error stays empty.
QStringList DuplicateAccessions(QSqlDatabase db, QString* error) {
    return repeatedStudyValues(db, QStringLiteral("档案号"), error);
}

bool EnsureUniqueAccession(QSqlDatabase db, QStringList* duplicates, QString* error) {
    // Examinations without a number yet (a queue entry before registration) are left out.
    return ensureUniqueStudyIndex(db, QStringLiteral("ix_study_accnu_unique"), QStringLiteral("档案号"),
                                  QStringLiteral("检查号重复，无法建立唯一索引: "), duplicates, error);
}

// The same report for image folders: the folders that more than one examination names.
QStringList SharedImageDirs(QSqlDatabase db, QString* error) {
    return repeatedStudyValues(db, QStringLiteral("ImageDir"), error);
}

// Returns true when the index exists afterwards, whether it was made now or earlier. On false, a
// filled *shared means repeated folders and an empty one means a database error.
bool EnsureUniqueImageDir(QSqlDatabase db, QStringList* shared, QString* error) {
    return ensureUniqueStudyIndex(db, QStringLiteral("ix_study_imagedir_unique"), QStringLiteral("ImageDir"),
                                  QStringLiteral("多个检查共用图像目录，无法建立唯一索引: "), shared, error);
}

// Brings 检查信息 and its view up to the lists above: lock, read the columns, add those not there,
// make the mark indexes, rebuild the view, commit. A second run adds no columns and still returns
// true. *added is written after the commit alone, so on failure it keeps what the caller had in
// it.
bool UpgradeStudySchemaOn(QSqlDatabase db, const QString& viewCopyFile, QStringList* added, QString* error) {
    const DbEngine e = EngineOf(db);
    // Returns false so that an error exit fits in one return statement.
    auto fail = [&](const QString& msg) {
        if (error)
            *error = msg;
        return false;
    };
    if (QString why; !DbReady(db, &why))
        return fail(why);

    // The copy for diagnosis: written when possible, never read back, never stopping the upkeep.
    const QString viewSql = StudyViewSql();
    // An empty path means no copy is wanted.
    if (!viewCopyFile.isEmpty()) {
        QDir().mkpath(QFileInfo(viewCopyFile).absolutePath());
        // Hides the parameter of the same name on purpose: a copy that could not be written goes
        // to the day log and does not reach the caller as a failed upgrade.
        QString error;
        if (!SaveWholeFile(viewCopyFile, viewSql.toUtf8(), &error))
            DayLogWrite(QStringLiteral("保存视图语句失败:") + error);
    }

    // Declared before the transaction because the rollback helper below also uses it.
    DbQuery q(db);
    // Rooms starting together run this one after the other: SQLite takes the write lock at BEGIN
    // IMMEDIATE, PostgreSQL a transaction-scoped advisory lock; each then sees the other's columns.
    if (QString why; !DbBegin(db, &why, true))
        return fail(why);
    // The message is taken from the query before finish() and the rollback can replace its error.
    // finish() comes before DbRollback because a statement still open can keep SQLite from ending
    // the transaction.
    auto rollback = [&](const QString& msg) {
        q.finish();
        DbRollback(db);
        return fail(msg);
    };
    // A transaction-scoped lock ends with commit or rollback, so no exit below has to release it.
    if (e == DbEngine::PostgreSQL && !q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(4242103)")))
        return rollback(q.lastError().text());

    // Read after the lock is held. Read earlier, the list could lack a column that another room is
    // just adding, and the ADD COLUMN below would then fail because the column exists.
    const QStringList have = TableColumns(db, QStringLiteral("检查信息"));
    if (have.isEmpty())
        return rollback(QStringLiteral("数据库中没有表 检查信息"));
    // Ignores case because PostgreSQL returns imagedir where UpkeepColumns says ImageDir; an exact
    // comparison would try to add the column again.
    auto has = [&](const QString& c) {
        for (const QString& h : have)
            if (h.compare(c, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // Collected apart from *added, since a rollback further down would undo these columns.
    QStringList addedHere;
    for (const QString& c : UpkeepColumns()) {
        if (has(c))
            continue;
        // For example: ALTER TABLE 检查信息 ADD COLUMN 已上传 INTEGER DEFAULT 0.
        const QString sql =
            QStringLiteral("ALTER TABLE 检查信息 ADD COLUMN %1 %2").arg(SqlName(c), UpkeepColumnSql(e, c));
        if (!q.exec(sql))
            return rollback(q.lastError().text());
        addedHere << c;
    }
    // Not in kView, so UpkeepColumnSql cannot supply its type and it is written out here as in
    // studyColumns. Through the default, examinations already stored start at version 0.
    if (!has(QStringLiteral("RowVersion"))) {
        if (!q.exec(QStringLiteral("ALTER TABLE 检查信息 ADD COLUMN RowVersion ") +
                    ColumnTypeSql(e, ColType::Integer, 0, "0")))
            return rollback(q.lastError().text());
        addedHere << QStringLiteral("RowVersion");
    }
    // No default: in examinations already stored the token is null.
    if (!has(QStringLiteral("PrintToken"))) {
        if (!q.exec(QStringLiteral("ALTER TABLE 检查信息 ADD COLUMN PrintToken ") +
                    ColumnTypeSql(e, ColType::Text, 100, nullptr)))
            return rollback(q.lastError().text());
        addedHere << QStringLiteral("PrintToken");
    }
    for (const QString& index : markIndexSql())
        if (!q.exec(index))
            return rollback(q.lastError().text());
    // A view keeps the column list it was created with, so it is dropped and made again on each
    // run. This comes after the ADD COLUMN statements because the view names those columns.
    // PostgreSQL refuses to drop a view that others read; none of those in otherViews reads 检查档案.
    // Inside the transaction, other stations do not see a moment without it.
    if (!q.exec(QStringLiteral("DROP VIEW IF EXISTS 检查档案")) || !q.exec(viewSql))
        return rollback(q.lastError().text());
    // Closes the last statement before the commit, for the same reason as before a rollback.
    q.finish();
    if (QString why; !DbCommit(db, &why))
        return fail(why);
    if (added)
        *added = addedHere;
    return true;
}

// Three steps in one transaction: add RowVersion to 模板, merge repeated roots of a type, then
// create the unique index on roots. The index has to be last because it cannot be made while a
// name repeats. *merged is filled before the commit, so it is meaningful when the function returns
// true.
bool EnsureTemplateTreeSchema(QSqlDatabase db, QStringList* merged, QString* error) {
    if (merged)
        merged->clear();
    auto fail = [&](const QString& msg) {
        if (error)
            *error = msg;
        return false;
    };
    if (QString why; !DbReady(db, &why))
        return fail(why);
    const DbEngine e = EngineOf(db);
    // One room at a time, and not while a room changes the tree's shape (the same lock).
    if (QString why; !DbBegin(db, &why, true))
        return fail(why);
    DbQuery q(db);
    auto rollback = [&](const QString& msg) {
        q.finish();
        DbRollback(db);
        return fail(msg);
    };
    QString failure;
    // PostgreSQL alone needs this; on SQLite the write lock taken at the start of the transaction
    // does the same work.
    if (e == DbEngine::PostgreSQL &&
        !ExecBound(q, QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kTemplateTreeLock}, &failure))
        return rollback(failure);
    q.finish();
    // Looked up under the lock and without regard to case, since PostgreSQL returns the name as
    // rowversion.
    bool versioned = false;
    for (const QString& c : TableColumns(db, QStringLiteral("模板")))
        versioned = versioned || c.compare(QStringLiteral("RowVersion"), Qt::CaseInsensitive) == 0;
    if (!versioned && !q.exec(QStringLiteral("ALTER TABLE 模板 ADD COLUMN RowVersion ") +
                              ColumnTypeSql(e, ColType::Integer, 0, "0")))
        return rollback(q.errorText());
    // Types that got a second root before the key: the first root keeps the type, the rows below
    // the others move under it and the others go, so no template drops out of the type's tree.
    QList<QPair<QString, QList<int>>> repeated;
    // Sorted by name and then by modid: equal names have to be neighbours for the grouping below,
    // and the lowest modid, the root that is kept, has to come first.
    if (!q.exec(QStringLiteral(
            "SELECT 名称, modid FROM 模板 WHERE 检查类型 = 1 AND 名称 IN (SELECT 名称 FROM 模板 "
            "WHERE 检查类型 = 1 GROUP BY 名称 HAVING count(*) > 1) ORDER BY 名称, modid")))
        return rollback(q.errorText());
    while (q.next()) {
        const QString name = q.value(0).toString();
        // A new group starts when the name changes. Rows (A, 3), (A, 9), (B, 4), (B, 7) become A
        // with 3 and 9, and B with 4 and 7.
        if (repeated.isEmpty() || repeated.last().first != name)
            repeated.append({name, {}});
        repeated.last().second << q.value(1).toInt();
    }
    q.finish();
    for (const auto& [name, roots] : repeated) {
        // Starts at 1 because roots[0] stays. With the roots 3, 9 and 12, the rows whose fid is 9
        // or 12 get fid 3, and then the rows 9 and 12 are deleted. The children move first, so a
        // deleted root leaves no row pointing at it.
        for (int i = 1; i < roots.size(); ++i) {
            DbQuery m(db);
            if (!ExecBound(m, QStringLiteral("UPDATE 模板 SET fid = ? WHERE fid = ?"), {roots[0], roots[i]},
                           &failure) ||
                !ExecBound(m, QStringLiteral("DELETE FROM 模板 WHERE modid = ?"), {roots[i]}, &failure))
                return rollback(failure);
        }
        // Outside the inner loop, so a type is named once, however many extra roots it had.
        if (merged)
            *merged << name;
    }
    // By now each type has one root, which is what this index requires.
    if (!q.exec(templateRootIndexSql()))
        return rollback(q.errorText());
    q.finish();
    if (QString why; !DbCommit(db, &why))
        return rollback(why);
    return true;
}

// The form in which a time is written to the database, the same text for both engines. An invalid
// time becomes a null of string type, so the column is stored as NULL and not as an empty text.
QVariant DbDateTime(const QDateTime& t) {
    if (!t.isValid())
        return QVariant(QMetaType::fromType<QString>());
    // Year first, fixed width and padded with zeros, so SQLite's text comparison puts the values
    // in time order. No time zone is written; the text holds the clock time that t shows.
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The counterpart of DbDateTime. Null and text that cannot be read both give an invalid QDateTime,
// so callers test isValid().
QDateTime DateTimeFromDb(const QVariant& v) {
    if (v.isNull())
        return QDateTime();
    // A driver that delivers a real date and time needs no parsing; text columns, as in SQLite, go
    // on to the formats below.
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString s = v.toString().trimmed();
    // A format has to fit the whole text: a value with seconds but no milliseconds fails the first
    // and passes the second, and a bare date passes the last and means midnight.
    for (const char* f :
         {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime t = QDateTime::fromString(s, QString::fromLatin1(f));
        if (t.isValid())
            return t;
    }
    // The last try covers ISO text with a T between date and time. If that fails too, the result
    // is invalid.
    return QDateTime::fromString(s, Qt::ISODateWithMs);
}

// Position of a field in a query result, or -1 if it is not there. The comparison ignores case, so
// the program's StudyId finds PostgreSQL's studyid; of two fields with the same name the first is
// returned.
int FieldIndex(const QSqlRecord& rec, const QString& name) {
    for (int i = 0; i < rec.count(); ++i)
        if (rec.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
