/*
 * Runs a search dialog with two stacked lists: the upper one holds the examinations a search
 * found, the lower one the items of the examination clicked above. A search checks the configured
 * column list, builds a bound statement and replaces the upper rows once the result has the
 * columns the window needs. A click above loads the lower rows by that row's accnu. The pop-up
 * menus send the current row's keys through the host and show the outcome in the bottom label.
 * Both models share one sort state that the dialog owns.
 */
#include "patients/feeconfirmform.h"
#include "core/editablecombo.h"

#include "core/daylog.h"
#include "core/db/record.h"
#include "core/dm.h"
#include "core/feeconfirmhost.h"
#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "core/rights.h"
#include "core/workstation.h"
#include "patients/daylist.h"
#include "patients/examitems.h"
#include "patients/feeconfirm.h"
#include "patients/rowcopymodel.h"
#include "platform/seams.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

// The last sorted column and its direction, one for both lists.
struct FeeConfirmSort {
    int column = -1;
    bool ascending = true;
};

// The rows of one list, coloured by their 确费状态.
class FeeConfirmModel : public TitledRowCopyModel {
public:
    FeeConfirmModel(QString doneText, FeeConfirmSort* sort, QObject* parent)
        : TitledRowCopyModel(parent), m_done(std::move(doneText)), m_sort(sort) {}

    // Callers pass a local RecordSet, so the rows are copied. The reset also clears the view's
    // current index, and the menus find row -1 until a row is picked again.
    void load(RecordSet& set) {
        beginResetModel();
        copyTitledRows(set);
        endResetModel();
    }
    // Both colours depend on the row's 确费状态, not on the cell, so a whole row has one colour.
    // selected is passed as false because a model knows nothing of the selection;
    // FeeConfirmDelegate colours that.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::BackgroundRole || role == Qt::ForegroundRole) {
            const FeeConfirmColours c = FeeConfirmRowColours(
                value(index.row(), QStringLiteral("确费状态")).toString(), m_done, false);
            return role == Qt::BackgroundRole ? c.background : c.text;
        }
        return TitledRowCopyModel::data(index, role);
    }
    // Takes over the sort state the other list may have changed, sorts, and writes the result
    // back. If the upper list was last sorted by column 2, a click in the lower list starts from
    // column 2 and that direction.
    void sortShared(int column) {
        m_sorted = m_sort->column;
        m_ascending = m_sort->ascending;
        sortByTitle(column);
        m_sort->column = m_sorted;
        m_sort->ascending = m_ascending;
    }

private:
    QString m_done;
    FeeConfirmSort* m_sort;
};

namespace {

// A selected cell that is not the focused one is drawn green with white text.
class FeeConfirmDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call comes first because it fills the option from the model. With whole-row
    // selection the focused cell keeps the normal highlight while the rest of its row turns green.
    void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(o, index);
        if ((o->state & QStyle::State_Selected) && !(o->state & QStyle::State_HasFocus)) {
            const FeeConfirmColours c = FeeConfirmRowColours(QString(), QString(), true);
            o->palette.setColor(QPalette::Highlight, c.background);
            o->palette.setColor(QPalette::HighlightedText, c.text);
        }
    }
};

const QStringList& requiredColumns() {
    static const QStringList c = {"超声号", "姓名",     "病人id", "性别", "年龄", "病人来源",
                                  "工号",   "确费状态", "诊室",   "日期", "accnu"};
    return c;
}

QTableView* makeList(const char* name, QAbstractItemModel* model, QWidget* parent) {
    auto* v = new QTableView(parent);
    v->setObjectName(QString::fromUtf8(name));
    v->setModel(model);
    v->setItemDelegate(new FeeConfirmDelegate(v));
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    v->verticalHeader()->hide();
    v->horizontalHeader()->setSectionsClickable(true);
    return v;
}

// Sets widths by column position, so it must run again when a load may have changed the columns.
// With a width of 10, an average character of 7 pixels and a title of 60 pixels, the column gets
// max(10 * 7 + 16, 60 + 24) = 86 pixels.
void applyWidths(QTableView* v, FeeConfirmModel* m, bool itemList) {
    const int ch = v->fontMetrics().averageCharWidth();
    const QStringList fields = m->fields();
    for (int i = 0; i < fields.size(); ++i) {
        // accnu is hidden but stays in the model, where the menu handlers read it by name.
        if (itemList && fields[i].compare(QStringLiteral("accnu"), Qt::CaseInsensitive) == 0) {
            v->setColumnHidden(i, true);
            continue;
        }
        // A position hidden for accnu by an earlier load may now hold another column, so it is
        // shown again.
        v->setColumnHidden(i, false);
        if (const int w = FeeConfirmColumnWidth(fields[i], itemList); w > 0)
            v->setColumnWidth(i, std::max(w * ch + 16, v->fontMetrics().horizontalAdvance(fields[i]) + 24));
    }
}

} // namespace

TReportStateQueRenState::TReportStateQueRenState(FeeConfirmHost* host, QWidget* parent)
    : QDialog(parent), m_host(host) {
    setObjectName(QStringLiteral("TReportStateQueRenState"));
    setWindowTitle(QStringLiteral("报告确认状态查询"));
    setModal(true);
    resize(1000, 700);
    m_sort = new FeeConfirmSort;
    m_exams = new FeeConfirmModel(QStringLiteral("完成"), m_sort, this);
    m_items = new FeeConfirmModel(QStringLiteral("是"), m_sort, this);

    auto* search = new QWidget(this);
    auto* g = new QGridLayout(search);
    // A field takes two grid columns, caption then editor: col 3 gives grid columns 6 and 7, which
    // is why the buttons span two columns from 6 in the row below.
    auto addField = [&](int row, int col, const QString& caption, QWidget* w) {
        auto* l = new QLabel(caption, search);
        g->addWidget(l, row, col * 2);
        g->addWidget(w, row, col * 2 + 1);
        return l;
    };
    Edt_Accnu = new QLineEdit(search);
    Edt_Accnu->setObjectName(QStringLiteral("Edt_Accnu"));
    Edt_name = new QLineEdit(search);
    Edt_name->setObjectName(QStringLiteral("Edt_name"));
    Edt_Wrokroom = new QComboBox(search);
    Edt_Wrokroom->setObjectName(QStringLiteral("Edt_Wrokroom"));
    MakeComboEditable(Edt_Wrokroom);
    Edt_gh = new QLineEdit(search);
    Edt_gh->setObjectName(QStringLiteral("Edt_gh"));
    Edt_gh->setEnabled(false);
    DP_Start = new QDateEdit(search);
    DP_Start->setObjectName(QStringLiteral("DP_Start"));
    DP_Start->setCalendarPopup(true);
    DP_Start->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dp_end = new QDateEdit(search);
    dp_end->setObjectName(QStringLiteral("dp_end"));
    dp_end->setCalendarPopup(true);
    dp_end->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Edt_feeStatus = new QComboBox(search);
    Edt_feeStatus->setObjectName(QStringLiteral("Edt_feeStatus"));
    // Editable so that it can be emptied: then every state is listed.
    MakeComboEditable(Edt_feeStatus);
    Edt_feeStatus->addItems({QStringLiteral("完成"), QStringLiteral("未完成")});
    addField(0, 0, QStringLiteral("超声号"), Edt_Accnu);
    addField(0, 1, QStringLiteral("姓名"), Edt_name);
    addField(0, 2, QStringLiteral("诊室"), Edt_Wrokroom);
    Label4 = addField(0, 3, QStringLiteral("工号"), Edt_gh);
    Label4->setObjectName(QStringLiteral("Label4"));
    // QLabel has no double-click signal, so eventFilter watches for it.
    Label4->installEventFilter(this);
    addField(1, 0, QStringLiteral("日期"), DP_Start);
    addField(1, 1, QStringLiteral("至"), dp_end);
    addField(1, 2, QStringLiteral("状态"), Edt_feeStatus);
    auto* buttons = new QHBoxLayout;
    const struct {
        const char* name;
        const char* text;
        void (TReportStateQueRenState::*handler)();
    } commands[] = {{"RzBitBtn1", "查询", &TReportStateQueRenState::RzBitBtn1Click},
                    {"SpeedButton1", "三天", &TReportStateQueRenState::SpeedButton1Click},
                    {"SpeedButton2", "当天", &TReportStateQueRenState::SpeedButton2Click}};
    for (const auto& c : commands) {
        auto* b = new QPushButton(QString::fromUtf8(c.text), search);
        b->setObjectName(QString::fromUtf8(c.name));
        // Buttons in a QDialog are auto-default, so without this Enter in a search field would
        // press one of them.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, c.handler);
        buttons->addWidget(b);
    }
    g->addLayout(buttons, 1, 6, 1, 2);

    sspliter = new QSplitter(Qt::Vertical, this);
    sspliter->setObjectName(QStringLiteral("sspliter"));
    sspliter->setChildrenCollapsible(false);
    RzDBGrid1 = makeList("RzDBGrid1", m_exams, sspliter);
    RzDBGrid2 = makeList("RzDBGrid2", m_items, sspliter);
    sspliter->addWidget(RzDBGrid1);
    sspliter->addWidget(RzDBGrid2);
    connect(RzDBGrid1, &QTableView::clicked, this, &TReportStateQueRenState::RzDBGrid1CellClick);
    connect(RzDBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        m_exams->sortShared(c);
        applyWidths(RzDBGrid1, m_exams, false);
    });
    connect(RzDBGrid2->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        m_items->sortShared(c);
        applyWidths(RzDBGrid2, m_items, true);
    });

    auto* lowerMenu = new QMenu(this);
    lowerMenu->setObjectName(QStringLiteral("PopupMenu2"));
    QAction* qf = lowerMenu->addAction(QStringLiteral("确费"));
    qf->setObjectName(QStringLiteral("N_qf"));
    connect(qf, &QAction::triggered, this, &TReportStateQueRenState::N_qfClick);
    QAction* qx = lowerMenu->addAction(QStringLiteral("取消"));
    qx->setObjectName(QStringLiteral("N_qx"));
    connect(qx, &QAction::triggered, this, &TReportStateQueRenState::N_qxClick);
    auto* upperMenu = new QMenu(this);
    upperMenu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* mqf = upperMenu->addAction(QStringLiteral("确费"));
    mqf->setObjectName(QStringLiteral("N_mqf"));
    connect(mqf, &QAction::triggered, this, &TReportStateQueRenState::N_mqfClick);
    connect(RzDBGrid1, &QWidget::customContextMenuRequested, this,
            [this, upperMenu](const QPoint& p) { upperMenu->popup(RzDBGrid1->viewport()->mapToGlobal(p)); });
    connect(RzDBGrid2, &QWidget::customContextMenuRequested, this,
            [this, lowerMenu](const QPoint& p) { lowerMenu->popup(RzDBGrid2->viewport()->mapToGlobal(p)); });

    Lbl_SendState = new QLabel(this);
    Lbl_SendState->setObjectName(QStringLiteral("Lbl_SendState"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search);
    layout->addWidget(sspliter, 1);
    layout->addWidget(Lbl_SendState);
}

// The models are children and are freed later, by the base destructor; they use m_sort in
// sortShared alone, so they do not need it by then.
TReportStateQueRenState::~TReportStateQueRenState() {
    delete m_sort;
}

void TReportStateQueRenState::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

bool TReportStateQueRenState::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label4 && event->type() == QEvent::MouseButtonDblClick) {
        Label4DblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// accept() and reject() end here, and the title bar's close button goes through reject(), so the
// splitter place is saved on those ways too. It is read before QDialog::done hides the window.
void TReportStateQueRenState::done(int r) {
    FormClose();
    QDialog::done(r);
}

// Prepares a showing without searching: the lists, 超声号 and 姓名 keep what they held.
void TReportStateQueRenState::FormShow() {
    const int pos = GlobalConfig().ReadInteger(kSettingsSection, QStringLiteral("sspliter_postion"), 500);
    // The layout is forced now, since the splitter's height is needed below and may still be
    // stale.
    if (layout())
        layout()->activate();
    // At least 2, so that both parts can have 1 pixel and the clamp range stays valid. With a
    // height of 605 and a handle of 5, total is 600: a stored 500 gives 500 and 100, a stored 900
    // gives 599 and 1.
    const int total = std::max(sspliter->height() - sspliter->handleWidth(), 2);
    const int upper = std::clamp(pos, 1, std::max(total - 1, 1));
    sspliter->setSizes({upper, std::max(total - upper, 1)});

    QStringList rooms;
    if (dm)
        dm->ListDepartmentMachines(rooms, stationValues().WorkstationDepartment);
    if (!rooms.contains(kFeeConfirmAnyRoom))
        rooms << kFeeConfirmAnyRoom;
    Edt_Wrokroom->clear();
    Edt_Wrokroom->addItems(rooms);
    // Sets the text, not an index, so the station's room appears even if the list lacks it.
    Edt_Wrokroom->setEditText(mainSettings().ThisRoomName);
    SpeedButton2Click();
    Edt_feeStatus->setCurrentIndex(Edt_feeStatus->findText(QStringLiteral("未完成")));
    Edt_gh->setText(Operator().OperatorShortName);
    Lbl_SendState->clear();
}

void TReportStateQueRenState::FormClose() {
    if (sspliter->sizes().isEmpty())
        return;
    // The window closes all the same; only the splitter's place is not remembered.
    try {
        GlobalConfig().WriteInteger(kSettingsSection, QStringLiteral("sspliter_postion"),
                                    sspliter->sizes().first());
    } catch (const ConfigWriteError& e) {
        DayLogWrite(QStringLiteral("确认状态窗口分隔条位置无法保存: ") + QString::fromUtf8(e.what()));
    }
}

// Three days counting today: on the 10th the range is the 8th to the 10th.
void TReportStateQueRenState::SpeedButton1Click() {
    const QDate today = sd::Now().date();
    DP_Start->setDate(today.addDays(-2));
    dp_end->setDate(today);
}

void TReportStateQueRenState::SpeedButton2Click() {
    const QDate today = sd::Now().date();
    DP_Start->setDate(today);
    dp_end->setDate(today);
}

void TReportStateQueRenState::Label4DblClick() {
    Edt_gh->setEnabled(!Edt_gh->isEnabled());
}

// A failed step returns before m_exams->load, so the upper list keeps its earlier rows. The
// configured text reaches the statement just as UsableFeeConfirmSelectList rebuilt it.
void TReportStateQueRenState::RzBitBtn1Click() {
    QString configured;
    if (!m_host->ReadServerConfigValue(kFeeConfirmListKey, configured))
        return;
    QString why;
    const QString list = UsableFeeConfirmSelectList(configured, &why);
    if (list.isEmpty()) {
        sd::ShowWarning(QStringLiteral("服务器配置(ServerConfig)中的 \"%1\" 不能使用: %2\n%3")
                            .arg(kFeeConfirmListKey, why, configured),
                        windowTitle(), this);
        return;
    }
    // The order must follow FeeConfirmSearch: five members are strings, and swapping two would
    // still compile. 工号 counts even while its editor is disabled, so the user's short name is part
    // of the search unless the field is unlocked and emptied.
    const FeeConfirmSearch s{DP_Start->date(),
                             dp_end->date(),
                             Edt_Accnu->text(),
                             Edt_name->text(),
                             Edt_Wrokroom->currentText(),
                             Edt_gh->text(),
                             Edt_feeStatus->currentText()};
    const FeeConfirmStatement st = MakeFeeConfirmStatement(list, s);
    // A copy for diagnosis; a copy that cannot be written never stops the search.
    SaveStatementCopy(kFeeConfirmStatementCopy, StatementWithValues(st.sql, st.values));
    RecordSet set(MainDb().connectionName(), {});
    QString error;
    if (!set.Open(st.sql, st.values, &error)) {
        sd::ShowStandardError(error, this);
        return;
    }
    // Field names exist even with no rows, so an empty result passes and clears the list, while a
    // configured list without 诊室 is refused.
    for (const QString& c : requiredColumns())
        if (!set.HasField(c)) {
            sd::ShowStandardError(QStringLiteral("\"%1\" 没有字段 %2").arg(kFeeConfirmListKey, c), this);
            return;
        }
    m_exams->load(set);
    applyWidths(RzDBGrid1, m_exams, false);
}

// Looks accnu up by name, so a click on any column works. On a failed query the lower list keeps
// the items shown before.
void TReportStateQueRenState::RzDBGrid1CellClick(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const QString accnu = m_exams->value(index.row(), QStringLiteral("accnu")).toString().trimmed();
    const FeeConfirmStatement st = MakeFeeConfirmItemsStatement(accnu);
    RecordSet set(MainDb().connectionName(), {});
    QString error;
    if (!set.Open(st.sql, st.values, &error)) {
        sd::ShowStandardError(error, this);
        return;
    }
    m_items->load(set);
    applyWidths(RzDBGrid2, m_items, true);
}

// Row numbers of the view are row numbers of the model because no proxy sits between, also after
// sorting. Callers check for row -1 first.
QString TReportStateQueRenState::currentValue(QTableView* view, FeeConfirmModel* model,
                                              const QString& field) const {
    return model->value(view->currentIndex().row(), field).toString().trimmed();
}

// An error wins over the counts. With 3 rows, 1 sent and an error, the text says 1 / 3 and a
// warning opens; 3 sent without an error reads 已发送 3 条; 0 rows says there was nothing to send.
void TReportStateQueRenState::showOutcome(const QString& what, int rows, int sent, const QString& error) {
    QString text;
    // error goes in last: chained arg() calls would replace a marker such as %2 inside text
    // already inserted.
    if (!error.isEmpty())
        text = QStringLiteral("%1没有全部送到Kestrel(已发送 %2 / %3): %4")
                   .arg(what)
                   .arg(sent)
                   .arg(rows)
                   .arg(error);
    else if (rows == 0)
        text = QStringLiteral("%1: 没有可发送的项目").arg(what);
    else
        text = QStringLiteral("%1: 已发送 %2 条到Kestrel").arg(what).arg(sent);
    Lbl_SendState->setStyleSheet(error.isEmpty() ? QString() : QStringLiteral("color: rgb(200, 0, 0);"));
    Lbl_SendState->setText(text);
    if (!error.isEmpty())
        sd::ShowWarning(text, windowTitle(), this);
}

// Confirms the item on the lower list's current row by sending status 1. accnu comes from that row
// too, so the item goes with its own examination even if another row above is current.
void TReportStateQueRenState::N_qfClick() {
    if (!m_items->isOpen() || RzDBGrid2->currentIndex().row() < 0) {
        sd::ShowMessage(QStringLiteral("没有数据集"), this);
        return;
    }
    const StatusSendOutcome o = m_host->ReportItemStatus(
        currentValue(RzDBGrid2, m_items, QStringLiteral("accnu")), QStringLiteral("1"),
        currentValue(RzDBGrid2, m_items, QStringLiteral("项目编号")));
    showOutcome(QStringLiteral("确费"), o.rows, o.sent, o.error);
}

void TReportStateQueRenState::N_qxClick() {
    if (!m_items->isOpen() || RzDBGrid2->currentIndex().row() < 0) {
        sd::ShowMessage(QStringLiteral("没有数据集"), this);
        return;
    }
    const StatusSendOutcome o = m_host->ReportItemStatus(
        currentValue(RzDBGrid2, m_items, QStringLiteral("accnu")), QStringLiteral("0"),
        currentValue(RzDBGrid2, m_items, QStringLiteral("项目编号")));
    showOutcome(QStringLiteral("取消"), o.rows, o.sent, o.error);
}

// Sends status 1 for the examination's accnu without an item number, so which items are sent is
// left to the host; the lower list plays no part.
void TReportStateQueRenState::N_mqfClick() {
    if (!m_exams->isOpen() || RzDBGrid1->currentIndex().row() < 0) {
        sd::ShowMessage(QStringLiteral("没有数据集"), this);
        return;
    }
    const StatusSendOutcome o = m_host->ReportRequisitionStatus(
        currentValue(RzDBGrid1, m_exams, QStringLiteral("accnu")), QStringLiteral("1"));
    showOutcome(QStringLiteral("确费"), o.rows, o.sent, o.error);
}
