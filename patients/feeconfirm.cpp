/*
 * Builds the SQL text and bound values for searching v_patient_ItemStatus, and picks the colours
 * and column widths for showing the result. A configured select list goes through
 * UsableFeeConfirmSelectList, which rebuilds it from checked names; its result is what
 * MakeFeeConfirmStatement expects, since that function puts the list into the SQL unchanged.
 * Search values are bound and never written into the text. No query is run here.
 */
#include "patients/feeconfirm.h"

#include "core/db/schema.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Returns false so that a check can give its reason and end in one statement; why may be null.
bool refuse(QString* why, const QString& reason) {
    if (why)
        *why = reason;
    return false;
}

// Compares the whole name in lower case, so "FROM" is refused while "fromdate" passes.
bool reservedWord(const QString& name) {
    static const QStringList words = {"select", "from",   "join",  "union",  "where",  "into",  "distinct",
                                      "as",     "insert", "update", "delete", "drop",  "create", "alter",
                                      "exec",   "execute", "order", "group",  "having", "limit", "offset"};
    return words.contains(name.toLower());
}

bool isViewColumn(const QString& name) {
    return FeeConfirmViewColumns().contains(name, Qt::CaseInsensitive);
}

// One item: a name, optionally followed by "as" and a name that is no column of the view (accnu is
// the key the window reads).
bool checkedItem(const QString& item, QString* out, QString* why) {
    // Letters of any script are accepted, which the Chinese column names need. Dots, brackets,
    // quotes and operators do not match, so expressions and function calls are refused.
    static const QRegularExpression shape(
        QStringLiteral("^([\\p{L}_][\\p{L}\\p{N}_]*)(?:\\s+as\\s+([\\p{L}_][\\p{L}\\p{N}_]*))?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = shape.match(item.trimmed());
    if (!m.hasMatch())
        return refuse(why, QStringLiteral("列表项不是字段名: ") + item.trimmed());
    // Without an alias the second capture is empty and is skipped.
    for (const QString& n : {m.captured(1), m.captured(2)})
        if (!n.isEmpty() && reservedWord(n))
            return refuse(why, QStringLiteral("列表中不能有 ") + n);
    // An alias such as "name as accnu" would put another value under the name the window reads as
    // its key.
    if (!m.captured(2).isEmpty() && isViewColumn(m.captured(2)))
        return refuse(why, QStringLiteral("别名不能是视图 v_patient_ItemStatus 的字段名: ") + m.captured(2));
    *out = m.captured(1);
    // The item is put together again from its captures, so "name   AS  患者" comes out as "name as
    // 患者".
    if (!m.captured(2).isEmpty())
        *out += QStringLiteral(" as ") + m.captured(2);
    return true;
}

} // namespace

const QStringList& FeeConfirmViewColumns() {
    static const QStringList columns = {
        "accnu",  "itemid", "itemname", "FeeTag", "studyid", "Ris_PatientId", "patientsource", "deptcode",
        "DocGH",  "iDBName", "baogaoriqi", "name", "WorkRoomName", "feetagall", "超声号", "姓名",
        "病人id", "性别",   "年龄",     "病人来源", "工号",   "确费状态",      "诊室",          "日期"};
    return columns;
}

// An empty result means the list cannot be used, with the reason in why. One bad item rejects the
// whole list. "SELECT distinct name" becomes "select distinct name, accnu".
QString UsableFeeConfirmSelectList(const QString& configured, QString* why) {
    static const QRegularExpression head(QStringLiteral("^select\\s+(distinct\\s+)?"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString c = configured.trimmed();
    if (c.isEmpty()) {
        refuse(why, QStringLiteral("没有设置"));
        return QString();
    }
    const QRegularExpressionMatch m = head.match(c);
    if (!m.hasMatch()) {
        refuse(why, QStringLiteral("列表不以 select 开头"));
        return QString();
    }
    QStringList items;
    // Empty parts are kept, so a doubled or trailing comma reaches checkedItem as an empty item
    // and is refused.
    for (const QString& item : c.mid(m.capturedLength()).split(QLatin1Char(','))) {
        QString checked;
        if (!checkedItem(item, &checked, why))
            return QString();
        items << checked;
    }
    // The key the window reads is always there under its own name.
    if (!items.contains(QStringLiteral("accnu"), Qt::CaseInsensitive))
        items << QStringLiteral("accnu");
    return (m.captured(1).isEmpty() ? QStringLiteral("select ") : QStringLiteral("select distinct ")) +
           items.join(QStringLiteral(", "));
}

// The values must be in the order of the "?" marks, so each condition is added together with its
// value.
FeeConfirmStatement MakeFeeConfirmStatement(const QString& selectList, const FeeConfirmSearch& s) {
    FeeConfirmStatement st;
    // The end day is taken whole: everything before the next day's start.
    st.sql = selectList + QStringLiteral(" from v_patient_ItemStatus where baogaoriqi >= ? and baogaoriqi < ?");
    // With an end day of 2024-03-05 the upper bound is 2024-03-06 00:00, which is itself excluded.
    st.values = {DbDateTime(s.start.startOfDay()), DbDateTime(s.end.addDays(1).startOfDay())};
    // A blank search field adds no condition at all, and other values are trimmed before they are
    // compared.
    const auto add = [&st](const char* column, const QString& value) {
        if (value.trimmed().isEmpty())
            return;
        st.sql += QStringLiteral(" and ") + QString::fromUtf8(column) + QStringLiteral(" = ?");
        st.values << value.trimmed();
    };
    add("accnu", s.accnu);
    add("name", s.name);
    if (s.room.trimmed() != kFeeConfirmAnyRoom)
        add("WorkRoomName", s.room);
    add("DocGH", s.staff);
    add("feetagall", s.state);
    return st;
}

// A FeeTag other than 1, NULL included, reads as "否".
FeeConfirmStatement MakeFeeConfirmItemsStatement(const QString& accnu) {
    return {QStringLiteral("select studyid as 申请单号, itemid as 项目编号, itemname as 项目名称, "
                           "case when FeeTag = 1 then '是' else '否' end as 确费状态, accnu "
                           "from v_patient_ItemStatus where accnu = ? order by studyid, itemid"),
            {accnu}};
}

// Selection wins over the state, so a selected row looks the same whether confirmed or not. The
// state is trimmed before comparing but doneText is not.
FeeConfirmColours FeeConfirmRowColours(const QString& state, const QString& doneText, bool selected) {
    if (selected)
        return {QColor(58, 158, 94), Qt::white};
    if (state.trimmed() == doneText)
        return {QColor(244, 240, 151), QColor(0, 0, 128)};
    return {QColor(255, 89, 89), Qt::white};
}

// The item list shows 确费状态 wider, 6 instead of 1, so that case comes before the table lookup. A
// field not in the table gives 0.
int FeeConfirmColumnWidth(const QString& field, bool itemList) {
    if (itemList && field == QStringLiteral("确费状态"))
        return 6;
    static const QList<QPair<QString, int>> widths = {
        {QStringLiteral("超声号"), 12}, {QStringLiteral("姓名"), 6},     {QStringLiteral("病人id"), 12},
        {QStringLiteral("性别"), 1},    {QStringLiteral("年龄"), 2},     {QStringLiteral("病人来源"), 2},
        {QStringLiteral("工号"), 5},    {QStringLiteral("确费状态"), 1}, {QStringLiteral("诊室"), 8},
        {QStringLiteral("日期"), 10},   {QStringLiteral("accnu"), 6},    {QStringLiteral("申请单号"), 4},
        {QStringLiteral("项目编号"), 5}, {QStringLiteral("项目名称"), 18}};
    for (const auto& [name, w] : widths)
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            return w;
    return 0;
}
