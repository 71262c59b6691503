/*
 * Shows a room's waiting, emergency, appointment and called lists in one stay-on-top window, and
 * turns clicks into calls, state changes, referrals and new examinations. A refresh builds each
 * query from the room and the window's filters, loads the rows into the list's own model and
 * updates the counters. A click on a grid stores the entry's id in SelectedEntryId, which the
 * later actions work on. Those actions hold m_busy while they run, so a message box or dialog
 * inside one cannot start another. FormShow has to read the room before the lists can be queried.
 */
#include "patients/queueform.h"
#include "core/editablecombo.h"
#include "core/windowmanners.h"

#include "core/daylog.h"
#include "core/db/query.h"
#include "core/db/routines.h"
#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "core/queuehost.h"
#include "core/workstation.h"
#include "patients/examitems.h"
#include "patients/patientform.h"
#include "patients/queueentry.h"
#include "patients/queuetexts.h"
#include "platform/seams.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>

namespace {

// "呼叫到达时自动新建病例" is kept while the program runs only.
bool g_autoNew = false;

const QString kPleaseChoose = QStringLiteral("请重新选择病人记录");

// The object name makes the button findable from outside, and the visible text doubles as the
// accessible name.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setText(text);
    b->setAccessibleName(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

QAction* menuAction(QMenu* m, const char* name, const QString& text) {
    QAction* a = m->addAction(text);
    a->setObjectName(QString::fromUtf8(name));
    return a;
}

} // namespace

// ---- model ----

QueueListModel::QueueListModel(bool calledList, QueueSortState* sort, QObject* parent)
    : QAbstractTableModel(parent), m_called(calledList), m_sort(sort), m_columns(QueueColumns(calledList)) {}

// The rows are replaced by a full reset, which also drops the view's selection; the window's
// SelectedEntryId is not touched by it. The new rows stand in the order of the query, so
// m_sortedHere is cleared and the header loses its arrow until somebody clicks it again.
void QueueListModel::setRows(const QueueRows& rows) {
    beginResetModel();
    m_rows = rows;
    m_sortedHere = false;
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// The click is recorded in the sort state that the window's four models share, but only this
// model's rows are put in order. m_sortedHere therefore marks the list that was really sorted, and
// a list nobody clicked shows plain titles.
void QueueListModel::sortByColumn(int column) {
    if (column < 0 || column >= m_columns.size())
        return;
    m_sort->click(m_columns[column].field);
    beginResetModel();
    SortQueueRows(m_rows, *m_sort);
    m_sortedHere = true;
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QVariant QueueListModel::data(const QModelIndex& index, int role) const {
    // An empty variant tells the view to use its own default for that role.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QueueRow& r = m_rows[index.row()];
    const QueueColumn& c = m_columns[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return QueueCellText(r, c);
    case Qt::ToolTipRole: {
        // A copy is needed because replace works in place. A cell "A|B" keeps its bar in the grid
        // and reads "A◆B" in the tooltip.
        QString t = QueueCellText(r, c);
        return t.replace(QLatin1Char('|'), QStringLiteral("◆"));
    }
    case Qt::TextAlignmentRole:
        // The flags are cast to int so that the variant holds a plain number, a form in which
        // views accept an alignment.
        return int((c.left ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        // The called list keeps the palette's colours; only waiting entries are coloured by their
        // state.
        if (m_called)
            return {};
        // Background and text come from one lookup on the state's text, so the pair always belongs
        // together.
        const QueueRowColours col = QueueRowColoursFor(HjStateText(r.value(QStringLiteral("hjstate"))));
        return role == Qt::BackgroundRole ? col.background : col.text;
    }
    default:
        return {};
    }
}

QVariant QueueListModel::headerData(int section, Qt::Orientation o, int role) const {
    // Row headers, other roles and sections outside the column list fall back to the base class.
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, o, role);
    const QueueColumn& c = m_columns[section];
    // Since the sort state is shared, it alone cannot say whether this list is in that order.
    if (!m_sortedHere)
        return c.title;
    // Only the first column of a field carries the arrow (呼叫状态 and hjstate share one).
    for (int i = 0; i < section; ++i)
        if (m_columns[i].field == c.field)
            return c.title;
    return m_sort->decorate(c.title, c.field);
}

// ---- referral ----

Tziduilie& ReferralEntry() {
    // One static instance carries the entry to the referral dialog: TQueueFrom::N10Click writes
    // the entry and queue ids into it, and FillQueues and ReferClick read them. It has to be set
    // before the dialog is filled.
    static Tziduilie t;
    return t;
}

// The list starts empty. The window reuses one dialog, so FillQueues has to run before each exec
// to show the queues as they are now.
TReferralForm::TReferralForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TReferralForm"));
    setWindowTitle(QStringLiteral("转诊"));
    auto* lay = new QVBoxLayout(this);
    Lst_dl = new QListWidget(this);
    Lst_dl->setObjectName(QStringLiteral("Lst_dl"));
    Lst_dl->setAccessibleName(QStringLiteral("队列"));
    lay->addWidget(Lst_dl);
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral(" 转诊"), this);
    ok->setObjectName(QStringLiteral("Btn_ZhuanZhen"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    lay->addLayout(row);
    resize(300, 320);
    // The button leads to ReferClick and not to accept, so the dialog closes as done only after
    // the referral has been written.
    connect(ok, &QPushButton::clicked, this, &TReferralForm::ReferClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TReferralForm::FillQueues() {
    Lst_dl->clear();
    QSqlDatabase db = MainDb();
    // The entry's present queue is left out, as is the "no limit" choice, which is a filter and
    // not a queue that can take a patient.
    const QString own = QueueNameOfId(db, ReferralEntry().dlid);
    for (const QString& n : ::FillQueueNames(db))
        if (n != kNotLimited && n != own)
            Lst_dl->addItem(n);
    // The first queue is preselected. With no other queue the list has no current item, and
    // ReferClick then asks for a choice.
    if (Lst_dl->count() > 0)
        Lst_dl->setCurrentRow(0);
}

void TReferralForm::ReferClick() {
    QListWidgetItem* item = Lst_dl->currentItem();
    if (!item) {
        sd::ShowMessage(QStringLiteral("请选择要转入的队列"), this);
        return;
    }
    QSqlDatabase db = MainDb();
    QString error;
    // The list was read when the dialog opened; the queue system may have renamed or removed the
    // queue since.
    const int dlid = QueueIdOfName(db, item->text(), &error);
    // A failed lookup leaves an error text, and testing that first keeps ReferEntry from running
    // with an id that was not found.
    if (error.isEmpty() && ReferEntry(db, ReferralEntry().zdlid, dlid, &error)) {
        accept();
        return;
    }
    // When the queue has gone, the list is read again and the dialog stays open for another
    // choice. Any other error leaves the list and the selection as they are, so the same referral
    // can be tried again.
    if (error == QueueGoneText()) {
        sd::ShowMessage(error, this);
        FillQueues();
    } else {
        sd::ShowStandardError(error, this);
    }
}

// ---- window ----

TQueueFrom::TQueueFrom(QueueHost* host, const QString& station, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_host(host), m_station(station) {
    setObjectName(QStringLiteral("TQueueFrom"));
    setWindowTitle(QStringLiteral("工作列表"));
    // All four models point at the same SortState, so a header click in one list changes the state
    // the others hold too.
    m_normal = new QueueListModel(false, &SortState, this);
    m_emergency = new QueueListModel(false, &SortState, this);
    m_appointment = new QueueListModel(false, &SortState, this);
    m_called = new QueueListModel(true, &SortState, this);
    // The models must exist before build, because the grids are bound to them there.
    build();
    // The common room is looked up once for the life of the window; every query takes this stored
    // id.
    CommonRoomId = RoomIdOfName(MainDb(), kCommonRoomName);
    Timer_lock = new QTimer(this);
    Timer_lock->setObjectName(QStringLiteral("Timer_lock"));
    // Btn_ReHjClick starts this timer and UnlockCallButtons stops it, so the call buttons stay
    // locked for 3 seconds.
    Timer_lock->setInterval(3000);
    connect(Timer_lock, &QTimer::timeout, this, &TQueueFrom::UnlockCallButtons);
    m_linkTimer = new QTimer(this);
    m_linkTimer->setObjectName(QStringLiteral("Timer_Link"));
    // Polls the connection once a second, but only between FormShow and closeEvent.
    m_linkTimer->setInterval(1000);
    connect(m_linkTimer, &QTimer::timeout, this, &TQueueFrom::showLinkState);
    m_hideTimer = new QTimer(this);
    // Runs only after the pointer has entered the window and stops once it has left, so a hidden
    // window costs no polling.
    m_hideTimer->setInterval(100);
    connect(m_hideTimer, &QTimer::timeout, this, &TQueueFrom::autoHideTick);
    GiveWayOut(this);
}

// The window is set below a caption and two toolbar heights, flush with the left edge, which
// autoHideTick needs in order to slide it away. With an available height of 1040, a caption of 30
// and a toolbar of 40, it starts 110 pixels down and is 930 high. The height never falls below
// 200.
void TQueueFrom::PlaceAtLeftEdge(int toolbarHeight) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QRect avail = screen->availableGeometry();
    const int top = caption + 2 * toolbarHeight;
    setGeometry(0, avail.top() + top, 861, std::max(200, avail.height() - caption - 2 * toolbarHeight));
}

// Builds one list view and ties it to its model. The kind is captured by the click handlers, so
// SelectEntry knows which model a row number belongs to.
QTableView* TQueueFrom::makeGrid(const char* name, QueueListModel* model, QueueListKind kind) {
    auto* v = new QTableView(this);
    v->setObjectName(QString::fromUtf8(name));
    v->setModel(model);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without mouse tracking the view would send entered only while a button is held, and the
    // hover text below would not follow the pointer.
    v->setMouseTracking(true);
    v->verticalHeader()->setDefaultSectionSize(22);
    v->verticalHeader()->hide();
    QPalette pal = v->palette();
    // The inactive group gets the same colours, so the chosen row stays just as visible while
    // another window has the focus.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::Highlight, kQueueSelectedBackground);
        pal.setColor(g, QPalette::HighlightedText, Qt::white);
    }
    v->setPalette(pal);
    // Twice the average character width is halved again below, so a column's width counts average
    // characters plus 12 pixels. A width of 10 with 7-pixel characters gives 10 * 14 / 2 + 12 =
    // 82.
    const int cw = v->fontMetrics().averageCharWidth() * 2;
    // A reset of the model (every refresh) brings the header's hidden sections back: set again.
    auto applyColumns = [v, model, cw] {
        const auto& cols = model->columns();
        for (int i = 0; i < cols.size(); ++i) {
            v->setColumnWidth(i, cols[i].width * cw / 2 + 12);
            v->setColumnHidden(i, cols[i].hidden);
        }
    };
    applyColumns();
    // The view is the context object, so the connection ends with it and the lambda cannot run on
    // a deleted view.
    connect(model, &QAbstractItemModel::modelReset, v, applyColumns);
    connect(v->horizontalHeader(), &QHeaderView::sectionClicked, model, &QueueListModel::sortByColumn);
    connect(v, &QTableView::clicked, this,
            [this, kind](const QModelIndex& i) { SelectEntry(kind, i.row()); });
    // Hovering shows the full cell text at once, without the usual tooltip delay, and also writes
    // it into edt_JcItem with each bar turned into a line end. The next click on a row puts that
    // entry's items back there through SelectEntry.
    connect(v, &QTableView::entered, this, [this, v](const QModelIndex& i) {
        const QString text = i.data(Qt::DisplayRole).toString();
        const QRect r = v->visualRect(i);
        QToolTip::showText(v->viewport()->mapToGlobal(r.topLeft() + QPoint(6, 12)),
                           i.data(Qt::ToolTipRole).toString(), v);
        QString items = text;
        edt_JcItem->setText(items.replace(QLatin1Char('|'), QStringLiteral(";\n")));
    });
    // A double click on an appointment takes the patient over directly. The row is selected first
    // because mniN23Click works on SelectedEntryId and not on the row that was clicked.
    if (kind == QueueListKind::Appointment)
        connect(v, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
            SelectEntry(QueueListKind::Appointment, i.row());
            mniN23Click();
        });
    if (kind == QueueListKind::Called)
        connect(v, &QTableView::doubleClicked, this,
                [this](const QModelIndex& i) { SelectEntry(QueueListKind::Called, i.row()); });
    // With this policy the view only sends a signal; build connects it to the menu that suits the
    // list.
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    return v;
}

// Creates the widgets from top to bottom, then the pop-up menus, then the connections. Stored
// settings are not read here but in FormShow, on each showing of the window.
void TQueueFrom::build() {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);

    auto* bar = new QHBoxLayout;
    RzToolButton1 = toolButton(this, "RzToolButton1", QStringLiteral("呼叫指定病人"));
    Btn_shenHu = toolButton(this, "Btn_shenHu", QStringLiteral("顺呼"));
    Btn_ReHj = toolButton(this, "Btn_ReHj", QStringLiteral("重复呼叫"));
    auto* refresh = toolButton(this, "RzToolButton3", QStringLiteral("刷新"));
    auto* arrived = toolButton(this, "BtnOK", QStringLiteral("呼叫到达"));
    auto* arrivedMenu = new QMenu(arrived);
    QAction* both = menuAction(arrivedMenu, "mniN23", QStringLiteral("采集+报告"));
    menuAction(arrivedMenu, "mniCapOnly", QStringLiteral("采图"));
    menuAction(arrivedMenu, "mniReportOnly", QStringLiteral("报告"));
    arrived->setMenu(arrivedMenu);
    arrived->setPopupMode(QToolButton::MenuButtonPopup);
    BT_setMang = toolButton(this, "BT_setMang", QStringLiteral("置\"忙\""));
    Bt_setXian = toolButton(this, "Bt_setXian", QStringLiteral("置\"闲\""));
    // The two buttons are checkable on their own and not an exclusive group, so both can be
    // released when the room has neither status. SetRoomStatusClick and ShowRoomStatus keep them
    // from both being pressed.
    for (QToolButton* b : {BT_setMang, Bt_setXian}) {
        b->setCheckable(true);
        b->setAutoRaise(false);
    }
    auto* options = toolButton(this, "Btn_Options", QStringLiteral("选项"));
    auto* quit = toolButton(this, "Btn_Quit", QStringLiteral("退出"));
    for (QToolButton* b :
         {RzToolButton1, Btn_shenHu, Btn_ReHj, refresh, arrived, BT_setMang, Bt_setXian, options, quit})
        bar->addWidget(b);
    bar->addStretch();
    lay->addLayout(bar);

    auto* info = new QHBoxLayout;
    L_siteName = new QLabel(QStringLiteral("  当前站点:"), this);
    L_siteName->setObjectName(QStringLiteral("L_siteName"));
    L_ZSName = new QLabel(QStringLiteral("  当前诊室:"), this);
    L_ZSName->setObjectName(QStringLiteral("L_ZSName"));
    m_queueLabel = new QLabel(QStringLiteral("  叫号队列:"), this);
    m_queueLabel->setObjectName(QStringLiteral("L_DuiLie"));
    m_queueLabel->installEventFilter(this);
    m_queueBox = new QComboBox(this);
    m_queueBox->setObjectName(QStringLiteral("Cbx_DuiLie"));
    m_queueBox->setAccessibleName(QStringLiteral("叫号队列"));
    MakeComboEditable(m_queueBox);
    // The queue box starts locked against accidental changes. A double click on its label, caught
    // by eventFilter, unlocks it or locks it again.
    m_queueBox->setEnabled(false);
    m_queueBox->setMinimumWidth(120);
    Check_notLimitDL = new QCheckBox(QStringLiteral("不限"), this);
    Check_notLimitDL->setObjectName(QStringLiteral("Check_notLimitDL"));
    Check_MyZhenShi = new QCheckBox(QStringLiteral("仅显示  本诊室  的排队病人"), this);
    Check_MyZhenShi->setObjectName(QStringLiteral("Check_MyZhenShi"));
    // The list type is written out because the pointers have different widget types, from which
    // the compiler could not deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{L_siteName, L_ZSName, m_queueLabel, m_queueBox,
                                                      Check_notLimitDL, Check_MyZhenShi})
        info->addWidget(w);
    info->addStretch();
    lay->addLayout(info);

    m_options1 = new QGroupBox(QStringLiteral("选项"), this);
    m_options1->setObjectName(QStringLiteral("Panel_Options"));
    auto* o1 = new QHBoxLayout(m_options1);
    Check_UseUdp = new QCheckBox(QStringLiteral("使用UDP通讯"), m_options1);
    Check_UseUdp->setObjectName(QStringLiteral("Check_UseUdp"));
    check_showHint = new QCheckBox(QStringLiteral("实时显示提示"), m_options1);
    check_showHint->setObjectName(QStringLiteral("check_showHint"));
    Check_AutoNew = new QCheckBox(QStringLiteral("呼叫到达时自动新建病例"), m_options1);
    Check_AutoNew->setObjectName(QStringLiteral("Check_AutoNew"));
    Check_NotSendToScreen = new QCheckBox(QStringLiteral("不发送到屏幕"), m_options1);
    Check_NotSendToScreen->setObjectName(QStringLiteral("Check_NotSendToScreen"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{Check_UseUdp, check_showHint, Check_AutoNew, Check_NotSendToScreen})
        o1->addWidget(w);
    lay->addWidget(m_options1);
    m_options2 = new QGroupBox(QStringLiteral("预约检索"), this);
    m_options2->setObjectName(QStringLiteral("Panel_Options2"));
    auto* o2 = new QHBoxLayout(m_options2);
    cbx_tj_Yy = new QComboBox(m_options2);
    cbx_tj_Yy->setObjectName(QStringLiteral("cbx_tj_Yy"));
    cbx_tj_Yy->setAccessibleName(QStringLiteral("预约检索条件"));
    cbx_tj_Yy->addItems({QStringLiteral("所有预约病人"), QStringLiteral("预约时间>=当前时间"),
                         QStringLiteral("预约时间<=当前时间")});
    o2->addWidget(cbx_tj_Yy);
    o2->addStretch();
    lay->addWidget(m_options2);

    auto* status = new QHBoxLayout;
    // The count label is handed back through a reference to the member, because it is created
    // inside this helper. Box, caption and number all carry the page as a property and share the
    // event filter, so a click anywhere on the panel opens the list it counts.
    auto panel = [&](const char* name, const QString& title, QLabel*& count, int page) {
        auto* g = new QGroupBox(title, this);
        g->setObjectName(QString::fromUtf8(name));
        auto* gl = new QHBoxLayout(g);
        auto* l = new QLabel(QStringLiteral("排队人数:"), g);
        count = new QLabel(QStringLiteral("0000"), g);
        gl->addWidget(l);
        gl->addWidget(count);
        for (QObject* o : std::initializer_list<QObject*>{g, l, count}) {
            o->setProperty("queuePage", page);
            o->installEventFilter(this);
        }
        status->addWidget(g);
    };
    panel("Panel_Normal", QStringLiteral("正常候诊队列状态"), L_Normal, 0);
    L_Normal->setObjectName(QStringLiteral("L_Normal"));
    panel("Panel_JiZhen", QStringLiteral("急诊队列状态"), L_JiZhen, 1);
    L_JiZhen->setObjectName(QStringLiteral("L_JiZhen"));
    panel("Panel_YY", QStringLiteral("预约队列状态"), L_YY, 2);
    L_YY->setObjectName(QStringLiteral("L_YY"));
    auto* last = new QGroupBox(QStringLiteral("最后一次呼叫信息"), this);
    last->setObjectName(QStringLiteral("Panel_LastInfo"));
    auto* ll = new QVBoxLayout(last);
    L_LastInfo = new QLabel(last);
    L_LastInfo->setObjectName(QStringLiteral("L_LastInfo"));
    ll->addWidget(L_LastInfo);
    status->addWidget(last, 1);
    lay->addLayout(status);

    // The text is left empty on purpose: showLinkState reads an empty text as "not painted yet"
    // and so fills the button in on its first call.
    Bt_LinkToJH = toolButton(this, "Bt_LinkToJH", QString());
    Bt_LinkToJH->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lay->addWidget(Bt_LinkToJH);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("Splitter_Queue"));
    PG_Queue = new QTabWidget(m_splitter);
    PG_Queue->setObjectName(QStringLiteral("PG_Queue"));
    QTableView* normal = makeGrid("Grid_Normal", m_normal, QueueListKind::Normal);
    QTableView* emergency = makeGrid("Grid_JiZhen", m_emergency, QueueListKind::Emergency);
    QTableView* appointment = makeGrid("Grid_YY", m_appointment, QueueListKind::Appointment);
    // The tab order has to match the page numbers given to the status panels: 0 normal, 1
    // emergency, 2 appointment.
    PG_Queue->addTab(normal, QStringLiteral("正常排队"));
    PG_Queue->addTab(emergency, QStringLiteral("急诊队列"));
    PG_Queue->addTab(appointment, QStringLiteral("预约队列"));
    // The called list is the second part of the splitter, which is the part the arrow button gives
    // 65 or 300 pixels.
    auto* calledBox = new QGroupBox(QStringLiteral("当天已叫号病人"), m_splitter);
    calledBox->setObjectName(QStringLiteral("Panel_Called"));
    auto* cl = new QVBoxLayout(calledBox);
    QTableView* called = makeGrid("Grid_Called", m_called, QueueListKind::Called);
    cl->addWidget(called);
    lay->addWidget(m_splitter, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("检查项目："), this));
    edt_JcItem = new QLineEdit(this);
    edt_JcItem->setObjectName(QStringLiteral("edt_JcItem"));
    edt_JcItem->setAccessibleName(QStringLiteral("检查项目："));
    edt_JcItem->setReadOnly(true);
    bottom->addWidget(edt_JcItem, 1);
    sb_lowBt = toolButton(this, "sb_lowBt", QStringLiteral("↓"));
    bottom->addWidget(sb_lowBt);
    lay->addLayout(bottom);

    // Pop-up menus.
    auto* waitingMenu = new QMenu(this);
    waitingMenu->setObjectName(QStringLiteral("PopupQueue"));
    connect(menuAction(waitingMenu, "N_CallChosen", QStringLiteral("呼叫指定病人")), &QAction::triggered,
            this, &TQueueFrom::RzToolButton1Click);
    connect(menuAction(waitingMenu, "N_CallNext", QStringLiteral("顺呼")), &QAction::triggered, this,
            &TQueueFrom::Btn_shenHuClick);
    connect(menuAction(waitingMenu, "N_CallAgain", QStringLiteral("重复呼叫")), &QAction::triggered, this,
            &TQueueFrom::Btn_ReHjClick);
    connect(menuAction(waitingMenu, "N23", QStringLiteral("发送语音信息（不显示在屏幕）")),
            &QAction::triggered, this, &TQueueFrom::N23Click);
    waitingMenu->addSeparator();
    // Names and actions are paired by position, so this array needs at least as many names as
    // QueueStateActions returns entries.
    const char* stateNames[] = {"N1", "N2", "N3", "N4"};
    for (int i = 0; i < QueueStateActions().size(); ++i) {
        // Each handler captures its own copy of the action, so it does not depend on this loop
        // variable.
        const QueueStateAction a = QueueStateActions()[i];
        connect(menuAction(waitingMenu, stateNames[i], a.menuText), &QAction::triggered, this,
                [this, a] { StateAction(a); });
    }
    connect(menuAction(waitingMenu, "N21", QStringLiteral("备注消息")), &QAction::triggered, this,
            &TQueueFrom::N21Click);
    // SelectedEntryId is read when the menu item is triggered, not when the menu is built, so the
    // call gets the entry chosen at that time.
    connect(menuAction(waitingMenu, "N8", QStringLiteral("改为\"憋尿\"")), &QAction::triggered, this,
            [this] { ChangeEntryPriority(QStringLiteral("憋尿"), SelectedEntryId); });
    connect(menuAction(waitingMenu, "N10", QStringLiteral("转诊(不改变排队号)")), &QAction::triggered, this,
            &TQueueFrom::N10Click);
    waitingMenu->addSeparator();
    menuAction(waitingMenu, "N_Refresh", QStringLiteral("刷新"));
    // One menu serves the three waiting lists. The position arrives in viewport coordinates, so it
    // is mapped through the viewport and not through the view, whose header would shift it.
    for (QTableView* v : {normal, emergency, appointment})
        connect(v, &QWidget::customContextMenuRequested, this,
                [v, waitingMenu](const QPoint& p) { waitingMenu->popup(v->viewport()->mapToGlobal(p)); });
    auto* calledMenu = new QMenu(this);
    calledMenu->setObjectName(QStringLiteral("PopupCalled"));
    connect(menuAction(calledMenu, "N6", QStringLiteral("重新排队")), &QAction::triggered, this,
            &TQueueFrom::N6Click);
    connect(called, &QWidget::customContextMenuRequested, this,
            [called, calledMenu](const QPoint& p) { calledMenu->popup(called->viewport()->mapToGlobal(p)); });

    // Wiring.
    connect(RzToolButton1, &QToolButton::clicked, this, &TQueueFrom::RzToolButton1Click);
    connect(Btn_shenHu, &QToolButton::clicked, this, &TQueueFrom::Btn_shenHuClick);
    connect(Btn_ReHj, &QToolButton::clicked, this, &TQueueFrom::Btn_ReHjClick);
    connect(refresh, &QToolButton::clicked, this, &TQueueFrom::RzToolButton3Click);
    connect(arrived, &QToolButton::clicked, this, &TQueueFrom::BtnOKClick);
    connect(both, &QAction::triggered, this, &TQueueFrom::mniN23Click);
    connect(BT_setMang, &QToolButton::clicked, this, [this] { SetRoomStatusClick(true); });
    connect(Bt_setXian, &QToolButton::clicked, this, [this] { SetRoomStatusClick(false); });
    // Both boxes follow the state of the first, so they open and close together even if they had
    // come to differ.
    connect(options, &QToolButton::clicked, this, [this] {
        const bool show = !m_options1->isVisible();
        m_options1->setVisible(show);
        m_options2->setVisible(show);
    });
    connect(quit, &QToolButton::clicked, this, &QWidget::close);
    connect(Bt_LinkToJH, &QToolButton::clicked, this, [this] {
        if (m_host)
            m_host->ConnectCallScreen();
    });
    // The arrow's own text is the state. In a splitter 700 high, "↓" sets 635 and 65 and turns
    // into "↑"; the next click sets 400 and 300. The lower limit of 0 covers a splitter shorter
    // than the part asked for.
    connect(sb_lowBt, &QToolButton::clicked, this, [this] {
        const bool down = sb_lowBt->text() == QStringLiteral("↓");
        const int total = m_splitter->height();
        const int fromBottom = down ? 65 : 300;
        m_splitter->setSizes({std::max(0, total - fromBottom), fromBottom});
        sb_lowBt->setText(down ? QStringLiteral("↑") : QStringLiteral("↓"));
    });
    // The check boxes listen to clicked, which setChecked does not send, so FormShow can restore
    // them without writing the settings back. Taking the tick away fills the names again and picks
    // the room's own queue.
    connect(Check_notLimitDL, &QCheckBox::clicked, this, [this](bool on) {
        writeSetting("叫号系统", "B_HuJiao_DuiLieNotLimit", on);
        if (on)
            m_queueBox->setCurrentText(kNotLimited);
        else
            FillQueueNames();
    });
    connect(cbx_tj_Yy, &QComboBox::currentIndexChanged, this,
            [this](int i) { writeSetting("叫号系统", "预约检索条件", i); });
    connect(Check_UseUdp, &QCheckBox::clicked, this,
            [this](bool on) { writeSetting("叫号系统", "Check_UseUdp", on); });
    connect(check_showHint, &QCheckBox::clicked, this,
            [this](bool on) { writeSetting("叫号系统", "check_showHint", on); });
    // The value goes to the settings too, but FormShow restores the tick from g_autoNew.
    connect(Check_AutoNew, &QCheckBox::clicked, this, [this](bool on) {
        g_autoNew = on;
        writeSetting("叫号系统", "自动新建", on);
    });
    paintToggles();
    showLinkState();
}

// The type held by the variant picks the writer: bool, int, or text for the rest. A failed write
// is logged and goes no further, so a setting that cannot be stored does not stop the click or the
// closing that caused it.
void TQueueFrom::writeSetting(const char* section, const char* key, const QVariant& v) {
    try {
        const TpubConfig ini = GlobalConfig();
        if (v.typeId() == QMetaType::Bool)
            ini.WriteBool(QString::fromUtf8(section), QString::fromUtf8(key), v.toBool());
        else if (v.typeId() == QMetaType::Int)
            ini.WriteInteger(QString::fromUtf8(section), QString::fromUtf8(key), v.toInt());
        else
            ini.WriteString(QString::fromUtf8(section), QString::fromUtf8(key), v.toString());
    } catch (const std::exception& e) {
        DayLogWrite(QStringLiteral("工作列表，设置写入失败:") + QString::fromUtf8(e.what()));
    }
}

void TQueueFrom::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, such as a restore after minimising, and must
    // not reset the filters. The zero timer lets the show finish first, so a warning raised in
    // FormShow appears over a visible window.
    if (!e->spontaneous())
        QTimer::singleShot(0, this, &TQueueFrom::FormShow);
}

// Restores the filters, reads the room, chooses the queue and then refreshes. The order matters:
// the queue choice needs the room, and the refresh needs all of them.
void TQueueFrom::FormShow() {
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();

    const TpubConfig ini = GlobalConfig();
    // This box listens to currentIndexChanged, which code triggers too, so its signals are blocked
    // to keep the restored value from being written straight back.
    cbx_tj_Yy->blockSignals(true);
    // The box has three entries, so a stored 7 becomes 2 and a negative value becomes 0.
    cbx_tj_Yy->setCurrentIndex(
        std::clamp(ini.ReadInteger(QStringLiteral("叫号系统"), QStringLiteral("预约检索条件"), 0), 0, 2));
    cbx_tj_Yy->blockSignals(false);
    Check_UseUdp->setChecked(ini.ReadBool(QStringLiteral("叫号系统"), QStringLiteral("Check_UseUdp"), true));
    const bool notLimited =
        ini.ReadBool(QStringLiteral("叫号系统"), QStringLiteral("B_HuJiao_DuiLieNotLimit"), false);
    check_showHint->setChecked(
        ini.ReadBool(QStringLiteral("叫号系统"), QStringLiteral("check_showHint"), false));

    L_siteName->setText(QStringLiteral("  当前站点:") + m_station);
    DayLogWrite(QStringLiteral("TQueueFrom.FormShow当前站点名称:") + m_station);
    QString roomError;
    // The room is read again on each showing, so a changed assignment of the station takes effect
    // without a restart. FillQueueNames and the queries below use the result.
    CurrentQueueRoom = GetZhenShiInfo(MainDb(), m_station, &roomError);
    L_ZSName->setText(QStringLiteral("  当前诊室:") + CurrentQueueRoom.roomName);
    // A room that could not be read is said, not shown as a room without entries.
    if (!roomError.isEmpty())
        sd::ShowWarning(
            QStringLiteral("无法读取本工作站（%1）的诊室，工作列表只能在数据库恢复后显示。\n原因：%2")
                .arg(m_station, roomError),
            QStringLiteral("工作列表"), this);

    // Ticking the box from code does not run its click handler, so the queue box is set here in
    // the same way.
    Check_notLimitDL->setChecked(notLimited);
    if (notLimited)
        m_queueBox->setCurrentText(kNotLimited);
    else
        FillQueueNames();
    // The name saved by closeEvent replaces the choice made just above. With none saved, the box
    // reads "不限", which queryFor takes as no limit.
    m_queueBox->setCurrentText(
        ini.ReadString(QStringLiteral("工作列表"), QStringLiteral("队列名称"), kNotLimited));

    Check_AutoNew->setChecked(g_autoNew);
    m_linkTimer->start();
    // The refresh reads the filters from the widgets, so it comes after all of them are set.
    RzToolButton3Click();
    m_options1->show();
    m_options2->show();
    paintToggles();
    showLinkState();
}

// A closed window neither polls the connection nor slides away; FormShow and enterEvent start the
// timers again. The queue name is stored for the next showing, also when acceptArrival closes the
// window.
void TQueueFrom::closeEvent(QCloseEvent* e) {
    m_linkTimer->stop();
    m_hideTimer->stop();
    writeSetting("工作列表", "队列名称", m_queueBox->currentText());
    QWidget::closeEvent(e);
}

void TQueueFrom::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Coming back to the window refreshes it. During an action this is held back, because closing
    // one of the action's own message boxes activates the window too, and a reload would then
    // exchange the rows the action is working on.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && isVisible() && !m_busy) {
        RzToolButton3Click();
        DayLogWrite(QStringLiteral("呼叫列表执行了一次刷新"));
    }
}

void TQueueFrom::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    m_hideTimer->start();
    // A negative x means autoHideTick has slid the window out, so it is brought back to the edge.
    if (x() < 0)
        move(0, y());
}

void TQueueFrom::autoHideTick() {
    // The window stays while the pointer is over it or the left button is down, so it does not
    // slip away while being dragged.
    if (frameGeometry().contains(QCursor::pos()) || (QGuiApplication::mouseButtons() & Qt::LeftButton))
        return;
    m_hideTimer->stop();
    // Only a window at or beyond the left edge hides. With a width of 861 it moves to x = -859,
    // which leaves a strip of 2 pixels for the pointer to enter.
    if (x() <= 0)
        move(2 - width(), y());
}

bool TQueueFrom::eventFilter(QObject* watched, QEvent* event) {
    // Only the status panels carry the property. The false result lets the widget handle the press
    // as usual.
    if (event->type() == QEvent::MouseButtonPress && watched->property("queuePage").isValid()) {
        PG_Queue->setCurrentIndex(watched->property("queuePage").toInt());
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == m_queueLabel)
        m_queueBox->setEnabled(!m_queueBox->isEnabled());
    return QWidget::eventFilter(watched, event);
}

// One style sheet covers both states, so checking a button repaints it without another call. The
// checked padding has the same totals, 4 pixels high and 12 wide, but moves the text one pixel
// right and down.
void TQueueFrom::paintToggles() {
    // The pressed button shows black text, a released one white text. A released button stands out
    // (raised, white on blue); the pressed one is sunk in, on a pale face: a dark face would read
    // as the pressed one.
    for (QToolButton* b : {BT_setMang, Bt_setXian})
        b->setStyleSheet(QStringLiteral(
            "QToolButton { background: #5b7bab; color: white; padding: 2px 6px; border: 2px outset #8aa5cc; }"
            "QToolButton:checked { background: #eef3fa; color: black; border: 2px inset #3f5f8f;"
            " padding: 3px 5px 1px 7px; }"));
}

void TQueueFrom::showLinkState() {
    // With no host the link counts as down.
    const bool on = m_host && m_host->CallingServerActive();
    // The button is enabled exactly while there is no link, so its enabled state also remembers
    // what was last painted. If that still fits and a text is present, the style sheet is not set
    // again each second.
    if (!Bt_LinkToJH->text().isEmpty() && Bt_LinkToJH->isEnabled() == !on)
        return; // unchanged since the last tick
    Bt_LinkToJH->setEnabled(!on);
    Bt_LinkToJH->setText(on ? QStringLiteral("已经连接到叫号系统")
                            : QStringLiteral("未联接到叫号系统！{单击此按钮后重新联接}"));
    Bt_LinkToJH->setAccessibleName(Bt_LinkToJH->text());
    Bt_LinkToJH->setStyleSheet(on ? QString() : QStringLiteral("color: red;"));
}

// ---- lists ----

void TQueueFrom::FillQueueNames() {
    QSqlDatabase db = MainDb();
    m_queueBox->clear();
    // The leading colons pick the free function; without them this method would call itself.
    m_queueBox->addItems(::FillQueueNames(db));
    const QString own = QueueNameOfId(db, CurrentQueueRoom.dlid);
    // A room without a known queue, or with one missing from the list, leaves the box with nothing
    // chosen instead of some other room's queue.
    const int i = own.isEmpty() ? -1 : m_queueBox->findText(own);
    m_queueBox->setCurrentIndex(i);
}

// Gathers the room, the filters and the time for one list. The name lookup can fail, and since the
// query itself has no place for the reason, it goes into m_lookupError, which loadList reads
// afterwards.
QueueQuery TQueueFrom::queryFor(const QString& queue) const {
    QSqlDatabase db = MainDb();
    QueueQuery q;
    // A queue box that reads "不限" lists every queue, as the tick does.
    q.notLimited = Check_notLimitDL->isChecked() || queue.trimmed() == kNotLimited;
    // Without a limit the room's own queue id is passed and the name is not looked up, so the text
    // "不限" cannot raise a lookup error.
    q.queueId = q.notLimited ? CurrentQueueRoom.dlid : QueueIdOfName(db, queue, &m_lookupError);
    q.roomId = CurrentQueueRoom.roomid;
    q.commonRoomId = CommonRoomId;
    q.onlyMyRoom = Check_MyZhenShi->isChecked();
    q.emergency = EmergencyPriorityValue(db);
    q.appointmentFilter = cbx_tj_Yy->currentIndex();
    q.now = sd::Now();
    return q;
}

// Loads one list and returns true only when its rows are fresh. A failed lookup or read empties
// the list, so old entries do not pass for the present queue, and the reason goes to
// tellListFailure. The counters are set again whenever the rows change.
bool TQueueFrom::loadList(QueueListKind kind, const QString& queue, QueueListModel* model,
                          const QString& logPrefix) {
    // Cleared first, because an error left from another list would turn a queue that does not
    // exist into a failed lookup.
    m_lookupError.clear();
    const std::optional<QueueStatement> st = QueueListStatement(kind, queryFor(queue));
    if (!st) {
        if (m_lookupError.isEmpty())
            return false; // no such queue: the list stays as it was
        model->setRows({});
        updateCounts();
        tellListFailure(m_lookupError);
        return false;
    }
    DayLogWrite(logPrefix + QLatin1Char('\n') + st->logText());
    // Only the normal list's statement is also kept in a file; the others are just logged.
    if (kind == QueueListKind::Normal)
        SaveStatementCopy(QStringLiteral("sql/sql_dj.txt"), st->logText());
    QueueRows rows;
    QString error;
    if (!LoadQueueRows(MainDb(), *st, rows, &error)) {
        model->setRows({});
        updateCounts();
        tellListFailure(error);
        return false;
    }
    model->setRows(rows);
    updateCounts();
    return true;
}

void TQueueFrom::LoadNormalQueue(const QString& queue) {
    // The result is remembered because acceptArrival takes no patient over unless the last load of
    // the normal list succeeded.
    m_normalOpen =
        loadList(QueueListKind::Normal, queue, m_normal, QStringLiteral("工作列表，查询正常队列列表"));
}
void TQueueFrom::LoadEmergencyQueue(const QString& queue) {
    loadList(QueueListKind::Emergency, queue, m_emergency, QStringLiteral("工作列表，查询急诊列表"));
}
void TQueueFrom::LoadAppointmentQueue(const QString& queue) {
    loadList(QueueListKind::Appointment, queue, m_appointment, QStringLiteral("工作列表，查询预约列表:"));
}
void TQueueFrom::LoadCalledList(const QString& queue) {
    loadList(QueueListKind::Called, queue, m_called, QStringLiteral("工作列表，查询已叫列表:"));
}

void TQueueFrom::updateCounts() {
    L_Normal->setText(QString::number(m_normal->rowCount()));
    L_JiZhen->setText(QString::number(m_emergency->rowCount()));
    L_YY->setText(QString::number(m_appointment->rowCount()));
}

// Reloads the four lists and the room status. While m_refreshing is set, a nested call returns at
// once and tellListFailure collects the reason instead of showing its own box, so four failing
// lists end in a single message.
void TQueueFrom::RzToolButton3Click() {
    if (m_refreshing)
        return;
    m_refreshing = true;
    m_refreshFailure.clear();
    // Read once, so all four lists are loaded for the same queue.
    const QString queue = m_queueBox->currentText();
    QString down;
    if (!DbReady(MainDb(), &down)) {
        // Nothing of an earlier read stays on screen as if it were the queue now.
        for (QueueListModel* m : {m_normal, m_emergency, m_appointment, m_called})
            m->setRows({});
        updateCounts();
        m_refreshFailure = down;
    } else {
        LoadNormalQueue(queue);
        LoadEmergencyQueue(queue);
        LoadAppointmentQueue(queue);
        LoadCalledList(queue);
        ShowRoomStatus();
    }
    // Cleared before a message is shown, so that later activations can refresh again.
    m_refreshing = false;
    // One message for the whole refresh, and only once while the failure lasts: each activation
    // refreshes, and the message box itself activates the window again when it closes.
    if (m_refreshFailure.isEmpty()) {
        // A refresh without a failure arms the message again for the next breakdown.
        m_failureTold = false;
        return;
    }
    if (m_failureTold)
        return;
    // Set before the box opens: closing the box refreshes once more, and that refresh has to find
    // the failure already told.
    m_failureTold = true;
    sd::ShowWarning(QStringLiteral("工作列表无法读取，列表已清空，请稍后按“刷新”重试。\n原因：") +
                        m_refreshFailure,
                    QStringLiteral("工作列表"), this);
}

void TQueueFrom::tellListFailure(const QString& error) {
    // The substitute text is more than wording. RzToolButton3Click takes an empty m_refreshFailure
    // as success, so a failure without a reason still needs some text.
    const QString why = error.isEmpty() ? QStringLiteral("数据库没有给出原因") : error;
    if (m_refreshing) {
        // The first failure of a refresh is kept; later ones are not shown.
        if (m_refreshFailure.isEmpty())
            m_refreshFailure = why;
        return;
    }
    sd::ShowWarning(QStringLiteral("工作列表无法读取，列表已清空。\n原因：") + why,
                    QStringLiteral("工作列表"), this);
}

// Any status other than these two, including an empty one, leaves both buttons released. Setting
// them from code does not send clicked, so nothing is written back to the room.
void TQueueFrom::ShowRoomStatus() {
    const QString status = RoomStatusOf(MainDb(), CurrentQueueRoom.roomid);
    Bt_setXian->setChecked(status == QStringLiteral("空闲"));
    BT_setMang->setChecked(status == QStringLiteral("忙碌"));
}

QueueListModel* TQueueFrom::modelOf(QueueListKind k) const {
    switch (k) {
    case QueueListKind::Normal:
        return m_normal;
    case QueueListKind::Emergency:
        return m_emergency;
    case QueueListKind::Appointment:
        return m_appointment;
    case QueueListKind::Called:
        return m_called;
    }
    // Reached only by a value outside the enumeration.
    return m_normal;
}

void TQueueFrom::SelectEntry(QueueListKind list, int row) {
    const QueueListModel* m = modelOf(list);
    // The row comes from a view and may be out of range, -1 for instance; the earlier selection
    // then stays.
    if (row < 0 || row >= m->rowCount())
        return;
    const QueueRow& r = m->rows()[row];
    SelectedEntryId = r.id();
    // A null column would read as 0, so it is turned into -1 to stay apart from a real number.
    SelectedQueueId = r.value(QStringLiteral("dlid")).isNull() ? -1 : r.value(QStringLiteral("dlid")).toInt();
    edt_JcItem->setText(r.text(QStringLiteral("items")));
}

bool TQueueFrom::refuseWithoutEntry() {
    // The result is true when the action must stop. Callers test m_busy before this, so a click
    // during another action is dropped without the message.
    if (SelectedEntryId > 0)
        return false;
    sd::ShowMessage(kPleaseChoose, this);
    return true;
}

// ---- calls ----

bool TQueueFrom::SendToCallScreen(const QString& text) {
    // An empty text is announced and dropped but reported as success, so the caller carries on
    // with its remaining steps.
    if (text.trimmed().isEmpty()) {
        sd::ShowMessage(QStringLiteral("发送内容为空，抛弃！"), this);
        return true;
    }
    QString error;
    bool delivered = false;
    // The delivered flag is not looked at here: a text the host has accepted but not yet passed on
    // counts as sent.
    if (!m_host || !m_host->SendToCallingServer(text, &delivered, &error)) {
        DayLogWrite(QStringLiteral("工作列表，发送到叫号系统出错:") + error);
        sd::ShowMessage(QStringLiteral("发送数据出错，请检查通讯参数!"), this);
        return false;
    }
    return true;
}

// Builds the call text, sends it unless the screen is switched off, and returns the item for the
// room screen. An empty result means the sending failed, and callEntry then leaves the room screen
// alone.
std::optional<QString> TQueueFrom::SendCallText(int entryId) {
    const std::optional<QueueRow> row = QueueEntry(MainDb(), entryId);
    // A row that cannot be read becomes a null pointer. The texts are still built, from the id and
    // the room name, and the returned item is made from empty strings.
    const QueueRow* r = row ? &*row : nullptr;
    // Stored before the sending, so Btn_ReHjClick can repeat a call that did not get through.
    LastCallText = CallTextOf(entryId, r, CurrentQueueRoom.roomName);
    if (r)
        for (const char* field : {"PaiDuiHao", "PatientName", "DLName"})
            if (const QString v = r->text(QString::fromLatin1(field)); HasPeerSeparator(v))
                DayLogWrite(QStringLiteral("叫号信息中的分隔符“^”“;”已换成全角字符: ") +
                            QString::fromLatin1(field) + QLatin1Char('=') + v);
    L_LastInfo->setText(LastCallLabel(r, CurrentQueueRoom.roomName));
    if (!Check_NotSendToScreen->isChecked() && !SendToCallScreen(LastCallText))
        return std::nullopt;
    return r ? CalledItem(r->text(QStringLiteral("PaiDuiHao")), r->text(QStringLiteral("PatientName")))
             : CalledItem(QString(), QString());
}

// Returns exactly three texts in the order emergency, appointment, normal, on which callEntry
// relies when it indexes them. They come from the rows now in the models, at most ten from each,
// without a new query.
QStringList TQueueFrom::ListFirstTen() const {
    QStringList texts;
    for (const QueueListModel* m : {m_emergency, m_appointment, m_normal}) {
        QVector<QPair<QString, QString>> items;
        for (const QueueRow& r : m->rows()) {
            if (items.size() == 10)
                break;
            const QString number = r.text(QStringLiteral("PaiDuiHao")),
                          name = r.text(QStringLiteral("PatientName"));
            if (HasPeerSeparator(number) || HasPeerSeparator(name))
                DayLogWrite(QStringLiteral("诊室小屏信息中的分隔符“^”“;”已换成全角字符: ") + number +
                            QLatin1Char('^') + name);
            items.append({number, name});
        }
        texts.append(FirstTenText(items));
    }
    return texts;
}

// Makes the call first and the room screen second. The lists used are those loaded before the
// call, since the callers refresh only afterwards. moveToFront is true for a patient chosen by
// hand and false for the next one in order.
void TQueueFrom::callEntry(int entryId, bool moveToFront) {
    const std::optional<QString> item = SendCallText(entryId);
    if (!item)
        return;
    const QStringList ten = ListFirstTen();
    const QStringList list = ScreenList(ten[0], ten[1], ten[2], *item, moveToFront);
    const MainSettings& s = mainSettings();
    bool ok = true;
    // Kept so that a repeated call can show the same screen. A problem reported through ok is only
    // logged, and the text is sent all the same.
    LastRoomScreenText = RoomScreenText(list, s.RoomScreenMask, s.RoomScreenMaskTips, s.RoomScreenHint, &ok);
    if (!ok)
        DayLogWrite(QStringLiteral("诊室小屏_Get_shenYiScreen_WaitNameAndHaoOutString出现问题"));
    if (m_host)
        m_host->SendToRoomScreen(LastRoomScreenText);
}

void TQueueFrom::RzToolButton1Click() {
    if (m_busy || refuseWithoutEntry())
        return;
    // The guard puts m_busy back on every way out, early returns included.
    QScopedValueRollback busy(m_busy, true);
    QString error;
    // The entry is claimed for this room before anything is sent, so a refused claim ends without
    // a call being heard.
    if (!ClaimEntryForCall(MainDb(), SelectedEntryId, CurrentQueueRoom.roomid, &error)) {
        sd::ShowMessage(error, this);
        return;
    }
    callEntry(SelectedEntryId, true);
    RzToolButton3Click();
}

void TQueueFrom::Btn_shenHuClick() {
    if (m_busy)
        return;
    QScopedValueRollback busy(m_busy, true);
    // The waiting lists are loaded again first, so the choice rests on the present queue and not
    // on what was on screen. The called list plays no part in it.
    const QString queue = m_queueBox->currentText();
    LoadNormalQueue(queue);
    LoadEmergencyQueue(queue);
    LoadAppointmentQueue(queue);
    // Emergencies first, then appointments, then the normal list. An entry another room is
    // calling at this moment is passed over, so two rooms never call the same patient.
    for (const QueueListModel* m : {m_emergency, m_appointment, m_normal})
        for (const QueueRow& r : m->rows())
            if (ClaimEntryForCall(MainDb(), r.id(), CurrentQueueRoom.roomid)) {
                // The id is stored as the selection, so that later actions on the selected entry
                // concern the patient just called.
                SelectedEntryId = r.id();
                SelectedQueueId = r.value(QStringLiteral("dlid")).toInt();
                callEntry(SelectedEntryId, false);
                // This refresh replaces the rows the loops are walking through, so the method has
                // to leave right after it.
                RzToolButton3Click();
                return;
            }
    // Reached when no entry could be claimed: the lists are empty or other rooms hold what is in
    // them.
    RzToolButton3Click();
}

// Sends the last call text and the last room screen once more. No entry is claimed and nothing is
// written to the database.
void TQueueFrom::Btn_ReHjClick() {
    if (m_busy || !Btn_ReHj->isEnabled())
        return;
    QScopedValueRollback busy(m_busy, true);
    RzToolButton1->setEnabled(false);
    Btn_ReHj->setEnabled(false);
    // Started before the sending, so the buttons come back after the wait even when the sending
    // fails.
    Timer_lock->start();
    if (!Check_NotSendToScreen->isChecked() && !SendToCallScreen(LastCallText))
        return;
    // Before the first call there is no screen text to repeat.
    if (m_host && !LastRoomScreenText.isEmpty())
        m_host->SendToRoomScreen(LastRoomScreenText);
}

void TQueueFrom::UnlockCallButtons() {
    // The timer repeats by nature; stopping it here makes each lock a single wait.
    Timer_lock->stop();
    for (QToolButton* b : {RzToolButton1, Btn_shenHu, Btn_ReHj})
        b->setEnabled(true);
    // The buttons come back even during an action, but the refresh is left out then, as the action
    // may still be using the rows.
    if (!m_busy)
        RzToolButton3Click();
}

void TQueueFrom::N23Click() {
    if (m_busy)
        return;
    QScopedValueRollback busy(m_busy, true);
    QString text;
    // Cancelling and an empty text both end here without a message. LastCallText is not changed by
    // this method, so a repeat still calls the last patient.
    if (!sd::prompts().input(this, QStringLiteral("自定义语音呼叫(不显示在屏幕)    "),
                             QStringLiteral("请输入要要发布的语音信息       "), text, false) ||
        text.isEmpty())
        return;
    QString error;
    bool delivered = false;
    if (!m_host || !m_host->SendToCallingServer(VoiceText(text), &delivered, &error)) {
        sd::ShowMessage(QStringLiteral("发送数据出错，请检查通讯参数!"), this);
        return;
    }
    // Success without delivery means that the host holds the text until the connection stands, so
    // the two cases get different messages.
    if (delivered)
        sd::ShowMessage(QStringLiteral("语音信息发送成功"), this);
    else
        sd::ShowMessage(QStringLiteral("正在联接叫号系统，语音信息将在联接后发出"), this);
}

// ---- entry actions ----

bool TQueueFrom::ChangeEntryStatus(const QString& state, int entryId) {
    QString error;
    // The error is shown here, so callers need only the result. On success the two lists an entry
    // moves between, normal and called, are loaded again.
    if (!sp_Queue_Change_PaiDuiStatus(MainDb(), state, entryId, &error, CurrentQueueRoom.roomid)) {
        sd::ShowStandardError(error, this);
        return false;
    }
    const QString queue = m_queueBox->currentText();
    LoadNormalQueue(queue);
    LoadCalledList(queue);
    return true;
}

void TQueueFrom::StateAction(const QueueStateAction& a) {
    if (m_busy || refuseWithoutEntry())
        return;
    QScopedValueRollback busy(m_busy, true);
    // The id is taken once, so both writes below concern the same entry.
    const int id = SelectedEntryId;
    QString error;
    // The second write follows only when the first succeeded. If the first fails,
    // ChangeEntryStatus has already shown the error and nothing more is said here. Actions that
    // are not tied to this room pass 0 as the room.
    if (ChangeEntryStatus(a.state, id) &&
        !Update_hjState(MainDb(), id, a.hjstate, a.currentRoom ? CurrentQueueRoom.roomid : 0, &error))
        sd::ShowStandardError(error, this);
    RzToolButton3Click();
}

bool TQueueFrom::ChangeEntryPriority(const QString& name, int entryId) {
    // The check looks at SelectedEntryId and not at the argument; the menu passes that same id.
    if (m_busy || refuseWithoutEntry())
        return false;
    QScopedValueRollback busy(m_busy, true);
    QSqlDatabase db = MainDb();
    QString error;
    bool ok = sp_queue_ChangYouXianJI(db, name, entryId, &error);
    if (!ok)
        sd::ShowMessage(error, this);
    // The lists are refreshed after a failure too, since the entry may have changed elsewhere.
    RzToolButton3Click();
    return ok;
}

void TQueueFrom::N21Click() {
    if (m_busy || refuseWithoutEntry())
        return;
    QScopedValueRollback busy(m_busy, true);
    QString text;
    // An empty input counts as a cancel, so an existing remark cannot be wiped this way.
    if (!sd::prompts().input(this, QStringLiteral("备注    "), QStringLiteral("请输入备注信息     "), text,
                             false) ||
        text.isEmpty())
        return;
    QString error;
    if (!SetEntryRemark(MainDb(), SelectedEntryId, text, &error))
        sd::ShowStandardError(error, this);
    RzToolButton3Click();
}

void TQueueFrom::N6Click() {
    if (m_busy)
        return;
    auto* grid = findChild<QTableView*>(QStringLiteral("Grid_Called"));
    // The grid's current row is used and not SelectedEntryId, which may belong to an entry clicked
    // in one of the waiting lists.
    const int row = grid->currentIndex().row();
    if (row < 0 || row >= m_called->rowCount()) {
        sd::ShowMessage(kPleaseChoose, this);
        return;
    }
    QScopedValueRollback busy(m_busy, true);
    // Makes the row the selected entry, which both writes below read.
    SelectEntry(QueueListKind::Called, row);
    QString error;
    // The state is set back to 0 only after the entry has been queued again; whichever step fails
    // first supplies the error shown.
    if (!RequeueEntry(MainDb(), SelectedEntryId, &error) ||
        !Update_hjState(MainDb(), SelectedEntryId, 0, CurrentQueueRoom.roomid, &error))
        sd::ShowStandardError(error, this);
    RzToolButton3Click();
}

void TQueueFrom::N10Click() {
    if (m_busy || refuseWithoutEntry())
        return;
    QScopedValueRollback busy(m_busy, true);
    // Has to come before FillQueues, which reads the queue id from here to leave the entry's own
    // queue out.
    ReferralEntry() = {SelectedEntryId, SelectedQueueId};
    // Created at the first referral and kept; the window owns it as its parent.
    if (!m_referral)
        m_referral = new TReferralForm(this);
    m_referral->FillQueues();
    // The result is not needed, because the lists are refreshed whether the patient was referred
    // or not.
    m_referral->exec();
    RzToolButton3Click();
}

TPatientForm* TQueueFrom::NewPatientFromQueue(int entryId) {
    // No form means the host is absent or did not open one, and nothing has been changed by then.
    TPatientForm* form = m_host ? m_host->AddPatient() : nullptr;
    if (!form)
        return nullptr;
    const std::optional<QueueRow> entry = QueueEntryPatient(MainDb(), entryId);
    // If the row cannot be read, the form is still returned, just without the entry's data.
    if (!entry)
        return form;
    // Starts from the form's present data, so fields the entry does not supply keep their values.
    RegistrationForm f = form->FormData();
    ApplyQueueEntry(*entry, f);
    form->SetFormData(f);
    return form;
}

void TQueueFrom::acceptArrival() {
    // Besides a selected entry, this needs a normal list whose last load succeeded.
    if (m_busy || !m_normalOpen || refuseWithoutEntry())
        return;
    // One take-over at a time: the form still holds the last one unsaved, and a second would
    // leave that patient accepted with no examination.
    if (m_lastForm && m_lastForm->isVisible() && !m_lastForm->TakeOver().isEmpty()) {
        sd::ShowMessage(QStringLiteral("病人资料窗口中的排队病人“") + m_lastForm->TakeOver() +
                            QStringLiteral("”尚未保存，请先保存或取消后再接诊下一位病人。"),
                        this);
        return;
    }
    QScopedValueRollback busy(m_busy, true);
    // A copy is needed because the cancel handler below runs much later, when SelectedEntryId may
    // already name another patient.
    const int id = SelectedEntryId;
    // The right and the form come first: an entry is accepted only when this room can register it.
    TPatientForm* form = NewPatientFromQueue(id);
    if (!form)
        return;
    m_lastForm = form;
    QString error;
    if (!sp_Queue_Change_PaiDuiStatus(MainDb(), kAccepted, id, &error, CurrentQueueRoom.roomid)) {
        // This entry's handlers are not connected yet, so closing the form here does not try to
        // give back an entry that was never accepted.
        form->close();
        sd::ShowStandardError(error, this);
        RzToolButton3Click();
        return;
    }
    // The entry stays accepted only when the form is saved; a cancelled form gives it back.
    auto links = std::make_shared<QList<QMetaObject::Connection>>();
    // Both handlers share the list through the pointer, because it is filled only after this
    // lambda is made. Whichever signal comes first cuts both connections, so a later save or
    // cancel of the same form no longer touches this entry.
    auto unlink = [links] {
        for (const QMetaObject::Connection& c : *links)
            QObject::disconnect(c);
    };
    const QString patient = form->FormData().name.trimmed();
    // The take-over text must not be empty, since the check at the top reads an empty one as
    // "nothing pending". An entry 57 without a name is therefore shown as "编号57".
    form->SetTakeOver(patient.isEmpty() ? QStringLiteral("编号") + QString::number(id) : patient);
    *links << connect(form, &TPatientForm::saved, this, unlink);
    *links << connect(form, &TPatientForm::cancelled, this, [id, unlink] {
        // Disconnected before the entry is given back, so it is returned once at most.
        unlink();
        QString why;
        if (!ReturnAcceptedEntry(MainDb(), id, &why))
            DayLogWrite(QStringLiteral("工作列表，取消登记后无法恢复排队:") + why);
    });
    close();
}

void TQueueFrom::BtnOKClick() {
    acceptArrival();
}
void TQueueFrom::mniN23Click() {
    acceptArrival();
}

// By the time this runs, the click has already toggled the button. The status to write follows
// from which button was clicked, not from its checked state.
void TQueueFrom::SetRoomStatusClick(bool busy) {
    if (m_busy)
        return;
    QScopedValueRollback guard(m_busy, true);
    QToolButton* pressed = busy ? BT_setMang : Bt_setXian;
    QToolButton* other = busy ? Bt_setXian : BT_setMang;
    if (pressed->isChecked())
        other->setChecked(false);
    const QString status = busy ? QStringLiteral("忙碌") : QStringLiteral("空闲");
    QString error;
    // If the write fails, the buttons are set again from the status in the database, which undoes
    // what the click did to them.
    if (!SetRoomStatus(MainDb(), CurrentQueueRoom.roomid, status, &error)) {
        sd::ShowMessage(error, this);
        ShowRoomStatus();
        return;
    }
    sd::ShowMessage(QStringLiteral("更改装态为: ") + status + QStringLiteral(" 成功!"), this);
    paintToggles();
}
