// The statements of the fee-confirmation state window: the configured select list of its upper list
// (ServerConfig "确费查询左侧sql列") with the search fields, and the items of one examination for the
// lower list. The window itself writes nothing; confirmations go to the image service.
#pragma once

#include <QStringList>

#include <QColor>
#include <QDate>
#include <QString>
#include <QVariantList>

inline const QString kFeeConfirmListKey = QStringLiteral("确费查询左侧sql列");
inline const QString kFeeConfirmAnyRoom = QStringLiteral("不限");
// The columns of the view v_patient_ItemStatus the list selects from.
const QStringList& FeeConfirmViewColumns();
inline const QString kFeeConfirmStatementCopy = QStringLiteral("sql/查询确费状态主表.sql");

// The configured list rebuilt from its checked items: "select [distinct]" and a comma-separated list
// of column names, each optionally renamed with "as". Anything else (a statement separator, a
// comment, a from, join or union, an expression) is refused: empty, with the reason in *why. An alias
// may not name a column of v_patient_ItemStatus (the window reads accnu, which is added when the list
// lacks it).
QString UsableFeeConfirmSelectList(const QString& configured, QString* why = nullptr);

struct FeeConfirmSearch {
    QDate start, end;
    QString accnu, name, room, staff, state;
};
struct FeeConfirmStatement {
    QString sql;
    QVariantList values;
};
// The upper list's statement; every field is bound, an empty field or the room "不限" adds nothing.
FeeConfirmStatement MakeFeeConfirmStatement(const QString& selectList, const FeeConfirmSearch& s);
// The lower list: the examination's items with 申请单号, 项目编号, 项目名称, 确费状态 and accnu.
FeeConfirmStatement MakeFeeConfirmItemsStatement(const QString& accnu);

// The colours of a row by its 确费状态 (the upper list done is "完成", the lower list's "是"); selected
// cells are green with white text.
struct FeeConfirmColours {
    QColor background, text;
};
FeeConfirmColours FeeConfirmRowColours(const QString& state, const QString& doneText, bool selected);

// The display width, in characters, of a column of the upper list (itemList false) or the lower
// list; 0 for a column the list does not format.
int FeeConfirmColumnWidth(const QString& field, bool itemList);
