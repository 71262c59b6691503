// The main window's controls: menus, toolbar, splitters, panels and status panes.
#include "core/editablecombo.h"
#include "shell/mainwindow/daylogwindow.h"
#include "shell/mainwindow/mainform.h"

#include "capture/backend.h"
#include "capture/imagepanelrvn.h"
#include "core/daylog.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "core/routines.h"
#include "core/screenfit.h"
#include "platform/seams.h"
#include "reports/bodydiagram.h"
#include "reports/grid/gridwidget.h"
#include "reports/printpictures.h"
#include "shell/login/accounts.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Gives a widget its object name and hands back the same pointer with its exact type, so a widget
// can be created, named and placed in one expression. The names matter beyond looks: fields, menus
// and lists are looked up with findChild by these strings, so changing one means changing its
// lookups too.
template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromUtf8(name));
    return w;
}

// Makes an action owned by the given object and sits in no menu or toolbar until the caller adds
// it. Nothing is connected here. A null or empty name leaves the object name unset, and the action
// can then be reached only through the returned pointer.
QAction* action(QObject* owner, const char* name, const char* text) {
    auto* a = new QAction(QString::fromUtf8(text), owner);
    if (name && *name)
        a->setObjectName(QString::fromUtf8(name));
    return a;
}

// Selects the editor that makeField builds. Combo takes typed text besides its items, while
// ClosedCombo is held to its items, so a ClosedCombo needs its list filled before it is of use.
enum class Kind { Edit, Combo, ClosedCombo, Memo, Spin, Date, Time };

// One field of the record page. The name becomes the widget's object name, the column becomes the
// dynamic property that fieldForColumn searches, and an empty label leaves the label cell blank.
// The pointers refer to string literals, so entries own nothing and can be copied freely.
struct FieldSpec {
    const char* name;
    const char* column;
    const char* label;
    Kind kind;
};

// The record's fields on the page "病人信息", in the order they are laid out.
const FieldSpec kFields[] = {
    {"RzDBEdit6", "档案号", "检查号:", Kind::Edit},
    {"RzDBEdit7", "姓名", "姓名:", Kind::Edit},
    {"DBComboBox3", "性别", "性别:", Kind::ClosedCombo},
    {"RzDBSpinEdit1", "年龄", "年龄:", Kind::Spin},
    {"DBComboBox2", "年龄单位", "年龄单位:", Kind::ClosedCombo},
    {"RzDBEdit2", "电话", "电话:", Kind::Edit},
    {"RzDBEdit13", "地址", "地址:", Kind::Edit},
    {"RzDBEdit14", "劳保号", "劳保号:", Kind::Edit},
    {"RzDBEdit9", "门诊号", "门诊号:", Kind::Edit},
    {"RzDBEdit3", "住院号", "住院号:", Kind::Edit},
    {"RzDBEdit11", "病区号", "病区号:", Kind::Edit},
    {"RzDBEdit12", "床位号", "床位号:", Kind::Edit},
    {"RzDBEdit10", "体检号", "体检号:", Kind::Edit},
    {"RzDBEdit15", "His_pid", "HIS号:", Kind::Edit},
    {"RzDBEdit17", "Ris_PatientId", "RIS号:", Kind::Edit},
    {"dbedt_hbsqdid", "hbSQDid", "申请单号:", Kind::Edit},
    {"JianChaLeiXingEdit", "检查类型", "检查类型:", Kind::Edit},
    {"SheBeiXH_edt", "仪器型号", "仪器型号:", Kind::Combo},
    {"RzDBDateTimePicker1", "检查日期", "检查日期:", Kind::Date},
    {"SongJIanKeShiEdit", "送检科室", "送检科室:", Kind::Combo},
    {"SongJianDocEdit", "送检医生", "送检医生:", Kind::Combo},
    {"DBComboBox1", "检查医生", "检查医生:", Kind::Combo},
    {"RzDBComboBox1", "打印者", "报告医生:", Kind::Combo},
    {"RzDBEdit8", "主诉", "主诉:", Kind::Edit},
    {"N_SQZD", "术前诊断", "术前诊断:", Kind::Memo},
    {"N_jcmc", "检查方法", "检查方法:", Kind::Memo},
    {"RzDBEdit16", "检查部位", "检查部位:", Kind::Edit},
    {"RzDBMemo1", "活检部位", "活检部位:", Kind::Memo},
    {"RzDBEdit1", "病理诊断", "病理诊断:", Kind::Edit},
    {"RZDBCbx_HP", "HP", "HP", Kind::Combo},
    {"RzDBEdit5", "治疗", "治疗:", Kind::Edit},
    {"dbcbx_HuaYan", "化验", "化验:", Kind::Combo},
    {"dbedt_JY", "医生建议", "医生建议:", Kind::Edit},
    {"dbedt_sqyy", "术前用药", "术前用药:", Kind::Edit},
    {"dbcbx_operator", "手术者", "手术者:", Kind::Combo},
    {"dbcbx_ZhuShou", "助手", "助手:", Kind::Combo},
    {"dbcbx_MaZui", "麻醉师", "麻醉师:", Kind::Combo},
    {"dbcbx_XiShouHS", "洗手护士", "洗手护士:", Kind::Combo},
    {"dbcbx_Recordor", "记录者", "记录者:", Kind::Combo},
    {"dbcbx_ZGDoctor", "主管医师", "主管医师:", Kind::Combo},
    {"dbdp_SSSdate", "手术开始日期", "手术开始:", Kind::Date},
    {"dbdp_ssStime", "手术开始时间", "", Kind::Time},
    {"dbdp_ssEdate", "手术结束日期", "手术结束:", Kind::Date},
    {"dbdp_ssEtime", "手术结束时间", "", Kind::Time},
    {"dbedt_money", "检查收费", "检查收费:", Kind::Edit},
};

// The columns whose fields follow the edit-allowed flag.
const char* const kEditingColumns[] = {
    "电话",         "姓名",         "性别",         "年龄",         "年龄单位", "档案号",   "病区号",
    "床位号",       "门诊号",       "仪器型号",     "检查日期",     "主诉",     "检查医生", "地址",
    "病理诊断",     "医生建议",     "活检部位",     "治疗",         "HP",       "检查方法", "检查部位",
    "术前诊断",     "手术者",       "麻醉师",       "洗手护士",     "记录者",   "主管医师", "助手",
    "手术开始日期", "手术开始时间", "手术结束日期", "手术结束时间", "化验",     "术前用药"};

// Builds the editor for one entry and tags it with its object name and database column. The widget
// is returned without a parent; the grid it is laid into gives it one. A new Kind needs its own
// case here, because the pointer is used straight after the switch.
QWidget* makeField(const FieldSpec& f) {
    QWidget* w = nullptr;
    switch (f.kind) {
    case Kind::Edit:
        w = new QLineEdit;
        break;
    case Kind::Combo: {
        auto* c = new QComboBox;
        MakeComboEditable(c);
        w = c;
        break;
    }
    case Kind::ClosedCombo: {
        auto* c = new QComboBox;
        RestrictComboToItems(c);
        w = c;
        break;
    }
    case Kind::Memo: {
        auto* m = new QPlainTextEdit;
        // A plain text edit would otherwise claim spare height; the fixed height keeps a memo's
        // grid row close to that of the one-line fields beside it.
        m->setFixedHeight(44);
        w = m;
        break;
    }
    case Kind::Spin: {
        auto* s = new QSpinBox;
        // The range is set because a spin box clamps to it and Qt's default ends at 99: an age of
        // 103 would be shown as 99 without this line.
        s->setRange(0, 200);
        w = s;
        break;
    }
    case Kind::Date: {
        auto* d = new QDateEdit;
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        w = d;
        break;
    }
    case Kind::Time: {
        auto* t = new QTimeEdit;
        // Hours run from 00 to 23 and seconds are not shown, so the user can edit a time only to
        // the minute.
        t->setDisplayFormat(QStringLiteral("HH:mm"));
        w = t;
        break;
    }
    }
    w->setObjectName(QString::fromUtf8(f.name));
    // This property is the link between widget and record column. fieldForColumn compares it
    // without regard to case, and a widget without it is passed over there.
    w->setProperty("column", QString::fromUtf8(f.column));
    return w;
}

} // namespace

// Creates the shared actions first and then hangs the same objects in the menus and the toolbar,
// so enabling, checking or triggering one shows in both places. It also fills editingActions,
// recordActions and the action groups, and so has to run before registerEditingControls.
void Tmainform::buildMenus() {
    auto* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    auto* addPatient = action(this, "AddPatient", "新病人");
    addPatient->setToolTip(QStringLiteral("增加一个新病例!"));
    SaveInfo = action(this, "SaveInfo", "保存病人");
    ActCapImage = action(this, "ActCapImage", "采集图像");
    // The menus of this bar use the mnemonics E, S, V and H, which leaves Alt+F free for
    // capturing. A menu given the mnemonic F would make the key ambiguous, and Qt then triggers
    // neither of the two directly.
    ActCapImage->setShortcut(QKeySequence(QStringLiteral("Alt+F")));
    auto* recordForm = action(this, "VideoRecordPlay", "动态录像");
    ActRecord_Start = action(this, "ActRecord_Start", "开始录像");
    ActRecord_Stop = action(this, "ActRecord_Stop", "停止录像");
    auto* fullScreen = action(this, "ActFullScreen", "全屏");
    // The order here is the order in which these four appear in both the video menu and the
    // toolbar, since each is filled by a loop over this list.
    recordActions = {recordForm, ActRecord_Start, ActRecord_Stop, fullScreen};
    auto* todayList = action(this, "TodayLst", "当日列表");
    auto* typical = action(this, "DianXingMode", "典型模板");
    auto* phrases = action(this, "Action_CiTaoMode", "词条模板");
    auto* printView = action(this, "PrintView", "打印预览");
    auto* quit = action(this, "Quit", "退出");
    connect(quit, &QAction::triggered, this, &Tmainform::QuitExecute);

    F1 = bar->addMenu(QStringLiteral("文件(&E)"));
    F1->setObjectName(QStringLiteral("F1"));
    auto* sys = bar->addMenu(QStringLiteral("系统(&S)"));
    // wireGridForms finds this menu by its object name and puts its own entry right behind
    // SaveInfo. With the entries added below, SaveInfo has index 1, so the grid entry is inserted
    // before index 2, the N13 action.
    sys->setObjectName(QStringLiteral("Menu_System"));
    sys->addAction(addPatient);
    sys->addAction(SaveInfo);
    QAction* counter = sys->addAction(QStringLiteral("更改检查号"));
    counter->setObjectName(QStringLiteral("N13"));
    connect(counter, &QAction::triggered, this, &Tmainform::N13Click);
    sys->addAction(action(this, "ModEditTool", "编辑模板"));
    sys->addAction(action(this, "SystemSerup", "系统设置"));
    QAction* reEnrol = sys->addAction(QStringLiteral("重新注册工作站到服务器"));
    reEnrol->setObjectName(QStringLiteral("N14"));
    connect(reEnrol, &QAction::triggered, this, [this] {
        // The prefill is put together on each click, so it carries the hospital, department and
        // examination type in force at that moment rather than those at start-up.
        const EnrolmentPrefill prefill{stationValues().HospitalName, stationValues().WorkstationDepartment,
                                       examTypeValues().CurrentExamType};
        // The callback stops the capture timer and releases the foot switch ports. It reads
        // Timer_CapImageCont when it runs, so the timer, which buildStatusBar creates, need not
        // exist while the menus are being built, but must by the time of the click.
        ReEnrolWorkstation(prefill, this, [this] {
            Timer_CapImageCont->stop();
            CloseFootSwitchPorts();
        });
    });
    auto* cards = sys->addMenu(QStringLiteral("采集卡"));
    cards->setObjectName(QStringLiteral("Menu_Card"));
    // An action group is exclusive by default, so at most one card in the menu is checked at a
    // time.
    cardGroup = new QActionGroup(this);
    for (const VideoCardInfo& card : VideoCards()) {
        QAction* a = cards->addAction(card.Caption);
        a->setObjectName(card.ActionName);
        a->setCheckable(true);
        // The card type travels with the action as its data, so code that is handed just the list
        // of menu actions can still tell which card each one stands for.
        a->setData(card.CardType);
        cardGroup->addAction(a);
        // The type is copied into the handler because card is a reference that ends with its turn
        // of the loop, long before anyone clicks.
        connect(a, &QAction::triggered, this, [this, type = card.CardType] {
            // The menu is looked up again by name on each click and its result used directly, so
            // the name given to the submenu above and the one used here must be changed together.
            ChooseVideoCard(findChild<QMenu*>(QStringLiteral("Menu_Card"))->actions(), type, this);
        });
    }
    sys->addSeparator();
    sys->addAction(quit);

    auto* view = bar->addMenu(QStringLiteral("查看(&V)"));
    view->setObjectName(QStringLiteral("Menu_View"));
    view->addAction(todayList);
    view->addAction(action(this, "Txt_Alldisplay", "全窗口文本编辑"));
    auto* fullVideo = action(this, "ActFullVideo", "全窗口显示视频");
    fullVideo->setShortcut(QKeySequence(Qt::Key_F5));
    view->addAction(fullVideo);
    auto* picFull = action(this, "VIewPicFull", "查看已采集图像(全部)");
    picFull->setCheckable(true);
    view->addAction(picFull);
    view->addSeparator();
    // Exclusive by default, so one ratio replaces another when it is chosen.
    aspectGroup = new QActionGroup(this);
    const char* const ratios[] = {"宽高比4/3", "宽高比16/9", "宽高比16/10", "宽高比996/1024",
                                  "自定义显示比例"};
    // The position in the list is both the suffix of the object name and the action's data:
    // "宽高比16/10" at index 2 becomes AspectRatio2 with data 2. The order therefore carries meaning,
    // and the bound 5 has to grow with the list when a ratio is added.
    for (int i = 0; i < 5; ++i) {
        QAction* a = view->addAction(QString::fromUtf8(ratios[i]));
        a->setObjectName(QStringLiteral("AspectRatio%1").arg(i));
        a->setCheckable(true);
        a->setData(i);
        aspectGroup->addAction(a);
    }
    view->addSeparator();
    N44 = action(this, "N44", "关闭词条点选功能");
    N44->setCheckable(true);
    view->addAction(N44);
    QAction* viewLog = action(this, "N_ViewLog", "查看日志");
    connect(viewLog, &QAction::triggered, this, [this] { ViewTodayLog(this); });
    view->addAction(viewLog);

    auto* video = bar->addMenu(QStringLiteral("视频"));
    video->setObjectName(QStringLiteral("Menu_Video"));
    video->addAction(ActCapImage);
    for (QAction* a : recordActions)
        video->addAction(a);
    video->addAction(action(this, "ActCropVideo", "视频裁剪"));
    video->addAction(action(this, "ActBackgroundCapture", "后台采集"));

    Menu_JianCha = bar->addMenu(QStringLiteral("检查设置"));
    Menu_JianCha->setObjectName(QStringLiteral("Menu_JianCha"));
    JianChaGroup = new QActionGroup(this);
    // At most one examination type in the menu can be checked, which holds for actions that are
    // added to this group and not merely to the menu.
    JianChaGroup->setExclusive(true);
    // Without the settings right the menu only warns; its items stay usable.
    connect(Menu_JianCha, &QMenu::aboutToShow, this, [this] { CheckRight(Right::Settings, this); });

    auto* help = bar->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("Menu_Help"));
    QAction* takeEdit = help->addAction(QStringLiteral("取得修改病例权限"));
    takeEdit->setObjectName(QStringLiteral("GetEdit_QuanXian"));
    // The outcome is passed to EnableEditing instead of being applied to single controls, so the
    // fields, pictures, template pages and the save action change together.
    connect(takeEdit, &QAction::triggered, this,
            [this] { TakeEditRight(this, [this](bool on) { EnableEditing(on); }); });
    help->addAction(action(this, "About", "关于"));
    auto* debug = help->addMenu(QStringLiteral("debug"));
    debug->addAction(action(this, "N_ClearCapWriteStatus", "清除本诊室写采状态"));

    // The strip's pop-up menu; two of its items follow the edit-allowed flag.
    auto* stripMenu = new QMenu(this);
    // The menu belongs to the window but hangs in no menu bar. It has to be found by this name or
    // through its actions and opened by code.
    stripMenu->setObjectName(QStringLiteral("Eimageboxpopmenu"));
    QAction* del = stripMenu->addAction(QStringLiteral("删除图片"));
    QAction* clear = stripMenu->addAction(QStringLiteral("清空"));
    // Kept for the editing switch only; the menu never offers it.
    clear->setVisible(false);
    // registerEditingControls reads this list later, so an action added after that call would not
    // follow the edit-allowed flag. SaveInfo is in the list too, but is registered there once more
    // with a mode of its own.
    editingActions = {ActCapImage, ActRecord_Start, SaveInfo, del, clear};

    auto* tb = addToolBar(QStringLiteral("工具栏"));
    tb->setObjectName(QStringLiteral("MainToolBar"));
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tb->setMovable(false);
    tb->addAction(addPatient);
    tb->addAction(SaveInfo);
    tb->addSeparator();
    tb->addAction(ActCapImage);
    for (QAction* a : recordActions)
        tb->addAction(a);
    tb->addSeparator();
    tb->addAction(todayList);
    tb->addAction(typical);
    tb->addAction(phrases);
    tb->addAction(printView);
    tb->addAction(action(this, "TB_viewSQD", "申请单"));
    tb->addAction(action(this, "TB_DengJiList", "登记列表"));
    QAction* history = action(this, "TB_History", "历史病例");
    connect(history, &QAction::triggered, this, &Tmainform::TB_HistoryClick);
    tb->addAction(history);
    tb->addSeparator();
    tb->addWidget(new QLabel(QStringLiteral(" 输入法: ")));
    Cbx_ime = named(new QComboBox, "Cbx_ime");
    MakeComboEditable(Cbx_ime);
    Cbx_ime->setMinimumWidth(120);
    tb->addWidget(Cbx_ime);
    tb->addSeparator();
    tb->addAction(quit);
    // These two calls stay at the end, when the menus, toolbar, groups and action members set
    // above exist; moved further up, they would meet null members and names not yet given.
    buildVideoActions();
    wireShellActions();
}

// Stacks the video panel, a line of capture information and the strip of captured pictures. Only
// the video panel has a stretch factor, so extra height goes to the picture while the other two
// rows keep their own height. The result has no parent until buildCentral puts it into the
// splitter.
QWidget* Tmainform::buildVideoArea() {
    auto* left = named(new QWidget, "LeftPanel");
    auto* v = new QVBoxLayout(left);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);

    VideoPanel = named(new QWidget, "VideoPanel");
    VideoPanel->setMinimumSize(160, 120);
    // The window receives the panel's events, resizing among them, before the panel does. That
    // matters because VTpanel inside it is in no layout.
    VideoPanel->installEventFilter(this);
    // A plain child without a layout: Qt does not resize it along with VideoPanel, so its position
    // and size have to be set by code.
    VTpanel = named(new QWidget(VideoPanel), "VTpanel");
    VTpanel->setAutoFillBackground(true);
    VTpanel->setAttribute(Qt::WA_NativeWindow, false);
    VG = named(new QWidget(VTpanel), "VG");
    VG->hide();
    v->addWidget(VideoPanel, 1);

    auto* info = new QHBoxLayout;
    // The stopwatch controls share a panel of their own so that hiding or showing this one widget
    // takes the whole group away or brings it back; while hidden it uses no room in the line.
    Panel_CapTimerJS = named(new QWidget, "Panel_CapTimerJS");
    auto* sw = new QHBoxLayout(Panel_CapTimerJS);
    sw->setContentsMargins(0, 0, 0, 0);
    sw->addWidget(named(new QLabel(QStringLiteral("00:00:00")), "Lb_timerDp"));
    sw->addWidget(named(new QPushButton(QStringLiteral("开始计时")), "bt_startTime"));
    auto* stop = named(new QPushButton(QStringLiteral("停止计时")), "bt_endTime");
    // Nothing is being timed at the start, so there is nothing to stop yet.
    stop->setEnabled(false);
    sw->addWidget(stop);
    Panel_CapTimerJS->hide();
    info->addWidget(Panel_CapTimerJS);
    info->addWidget(named(new QLabel, "img_CapHint"));
    info->addWidget(new QLabel(QStringLiteral("当前采集:")));
    info->addWidget(named(new QLabel, "lbl_CapName"));
    info->addWidget(named(new QLabel, "lbl_CapImgcont"));
    info->addStretch(1);
    Check_DongTaiFangDa = named(new QCheckBox(QStringLiteral("图片动态放大预览")), "Check_DongTaiFangDa");
    info->addWidget(Check_DongTaiFangDa);
    ImgCapPreView = named(new QLabel, "ImgCapPreView");
    ImgCapPreView->setFixedSize(120, 90);
    ImgCapPreView->setFrameShape(QFrame::Box);
    // The preview starts hidden and takes no space in the line until it is shown; its fixed size
    // then keeps the row from changing height with the picture.
    ImgCapPreView->hide();
    info->addWidget(ImgCapPreView);
    v->addLayout(info);

    Group_CapImgBox = named(new QGroupBox(QStringLiteral("当前采集图片")), "Group_CapImgBox");
    auto* g = new QVBoxLayout(Group_CapImgBox);
    g->setContentsMargins(2, 2, 2, 2);
    auto* strip = named(new QScrollArea, "ImageBox_Left");
    // The content is 137 pixels high and the strip 159, which leaves 22 pixels for the frame and
    // the horizontal scroll bar. With a smaller allowance the lower edge of the pictures would be
    // cut off, since vertical scrolling is switched off below.
    strip->setFixedHeight(137 + 22);
    // The content keeps the size it is given instead of following the strip. It starts 0 pixels
    // wide, so code that adds pictures has to widen it as well, or they lie outside the visible
    // part.
    strip->setWidgetResizable(false);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* stripContent = named(new QWidget, "ImageBox_LeftContent");
    stripContent->resize(0, 137);
    strip->setWidget(stripContent);
    g->addWidget(strip);
    v->addWidget(Group_CapImgBox);
    return left;
}

// Lays out the entries of kFields row by row, four label and field pairs to a row. The table alone
// decides the order, so an entry inserted in the middle moves those after it by one place.
QWidget* Tmainform::buildRecordFields() {
    auto* page = named(new QScrollArea, "RecordFieldsBox");
    page->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* grid = new QGridLayout(inner);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    constexpr int kPairsPerRow = 4;
    int slot = 0;
    for (const FieldSpec& f : kFields) {
        QWidget* w = makeField(f);
        // Each slot takes two grid columns. Slot 5, the field "电话", gives row 5 / 4 = 1 and column
        // (5 % 4) * 2 = 2, so its label stands in column 2 and its editor in column 3.
        const int row = slot / kPairsPerRow;
        const int col = (slot % kPairsPerRow) * 2;
        // A field with an empty label still uses up its slot: the label cell stays blank and the
        // editor keeps its column, so it reads as a continuation of the field before it.
        if (*f.label) {
            auto* label = new QLabel(QString::fromUtf8(f.label));
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // This is the one label on the page that is given an object name, so it can be found
            // and changed later apart from the others.
            if (QString::fromUtf8(f.column) == QStringLiteral("HP"))
                label->setObjectName(QStringLiteral("Lbl_HP"));
            grid->addWidget(label, row, col);
        }
        grid->addWidget(w, row, col + 1);
        ++slot;
    }
    // The stretch goes to an empty row below the last one, which pushes the fields to the top.
    // With the 45 entries of the table the last row is 44 / 4 = 11 and the stretch goes to row 45
    // / 4 + 1 = 12.
    grid->setRowStretch(slot / kPairsPerRow + 1, 1);
    // Only the odd columns stretch, and those hold the editors; the label columns stay as wide as
    // their longest text.
    for (int c = 1; c < kPairsPerRow * 2; c += 2)
        grid->setColumnStretch(c, 1);
    page->setWidget(inner);

    // The lookup works because the grid has already made the fields children of inner. These two
    // boxes are of the closed kind, so their choices have to be supplied here.
    if (auto* sex = inner->findChild<QComboBox*>(QStringLiteral("DBComboBox3")))
        sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    if (auto* unit = inner->findChild<QComboBox*>(QStringLiteral("DBComboBox2")))
        unit->addItems({QStringLiteral("岁"), QStringLiteral("月"), QStringLiteral("天"),
                        QStringLiteral("小时"), QStringLiteral("周")});
    return page;
}

// Builds three columns side by side: the buttons for the two picture groups, the sixteen print
// tiles, and the body diagram with its reset button. Controls that change the report go into
// editingControls on the way, so this has to run before registerEditingControls.
QWidget* Tmainform::buildPrintTiles() {
    // Sixteen tiles in four rows are taller than the record's half of a small screen: the page
    // scrolls there, so the window never grows past the screen.
    auto* tilesPage = named(new QWidget, "PrintTilesContent");
    auto* page = named(new ScrollWhenSmall(tilesPage), "Tab_PrintImages");
    auto* h = new QHBoxLayout(tilesPage);
    h->setContentsMargins(2, 2, 2, 2);

    auto* switches = new QVBoxLayout;
    // Turns the line ends of the button texts into single line feeds, which a push button draws as
    // line breaks. "1\r\n|\r\n8\r\n幅" becomes four lines of one character each and fits the narrow
    // button.
    auto upright = [](const char* text) {
        return QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    };
    auto* sb1 = named(new QPushButton(upright("1\r\n|\r\n8\r\n幅")), "SB1to8");
    auto* sb9 = named(new QPushButton(upright("9\r\n|\r\n16\r\n幅")), "SB9to16");
    sb1->setFixedWidth(28);
    sb9->setFixedWidth(28);
    sb1->setMinimumHeight(80);
    sb9->setMinimumHeight(80);
    switches->addWidget(sb1);
    switches->addWidget(sb9);
    switches->addStretch(1);
    h->addLayout(switches);

    auto* tiles = new QVBoxLayout;
    for (int panel = 0; panel < 2; ++panel) {
        auto* p = new QWidget;
        p->setObjectName(panel == 0 ? QStringLiteral("RPrtImgPanel1to8")
                                    : QStringLiteral("RPrtImgPanel9to16"));
        auto* grid = new QGridLayout(p);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(4);
        for (int k = 0; k < 8; ++k) {
            // Tiles count from 1 across both panels. In the second panel (panel = 1) with k = 2
            // the number is 1 * 8 + 2 + 1 = 11: the tile is PrtImg11, its caption box CbxBZ11, and
            // it stands in row 0, column 2 of that panel.
            const int n = panel * 8 + k + 1;
            auto* cell = new QVBoxLayout;
            cell->setSpacing(1);
            auto* tile = new TIMagePanelRVN;
            tile->setObjectName(QStringLiteral("PrtImg%1").arg(n));
            tile->setFixedSize(90, 90);
            tile->setParentColor(false);
            tile->setColor(Qt::white);
            tile->setSideColor(Qt::blue);
            tile->setShowCaption(false);
            tile->setProperty("Tag", n);
            // The number is kept on the tile as well as in its name, so a handler can learn which
            // tile was hit without taking the name apart.
            tile->setProperty("tileNumber", n);
            tile->setAccessibleName(QStringLiteral("打印图片%1").arg(n));
            // A right click is turned into the signal customContextMenuRequested, so the menu that
            // opens is decided by whoever connects to it and not by the tile.
            tile->setContextMenuPolicy(Qt::CustomContextMenu);
            cell->addWidget(tile, 0, Qt::AlignHCenter);
            auto* caption = named(new QComboBox, "");
            caption->setObjectName(QStringLiteral("CbxBZ%1").arg(n));
            MakeComboEditable(caption);
            caption->setFixedWidth(96);
            // The placeholder is real text in the box and not Qt's greyed hint, so reading the box
            // returns CaptionPlaceholder(n) until the text is changed.
            caption->setEditText(CaptionPlaceholder(n));
            caption->setAccessibleName(CaptionPlaceholder(n));
            cell->addWidget(caption);
            grid->addLayout(cell, k / 4, k % 4);
            editingControls << tile << caption;
        }
        (panel == 0 ? RPrtImgPanel1to8 : RPrtImgPanel9to16) = p;
        // The panel is listed besides its tiles and captions. Disabling it also disables whatever
        // is inside, and its children cannot become usable again while the panel itself is off.
        editingControls << p;
        tiles->addWidget(p);
    }
    auto* buttons = new QHBoxLayout;
    const char* const bnames[][2] = {{"BitBtn2", "确认"},
                                     {"BitBtn1", "全部取消重选"},
                                     {"Btn_ImportImage", "导入图片"},
                                     {"RzBitBtn7", "清空打印图片"}};
    for (const auto& b : bnames) {
        auto* btn = named(new QPushButton(QString::fromUtf8(b[1])), b[0]);
        buttons->addWidget(btn);
        editingControls << btn;
    }
    buttons->addWidget(named(new QLabel(QStringLiteral("当前已经选择0幅图用于打印")), "Lbl_PrintSelectCont"));
    buttons->addStretch(1);
    tiles->addLayout(buttons);
    tiles->addStretch(1);
    h->addLayout(tiles, 1);

    auto* bz = new QVBoxLayout;
    bz->setContentsMargins(0, 0, 0, 0);
    BZPanel = new TBodyDiagramPanel;
    BZPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    bz->addWidget(BZPanel, 0, Qt::AlignHCenter);
    auto* reset = named(new QPushButton(QStringLiteral("数字复位")), "Bt_BZReset");
    bz->addSpacing(5);
    bz->addWidget(reset, 0, Qt::AlignHCenter);
    bz->addStretch(1);
    // The diagram and its reset button change what is recorded, so they are switched together with
    // the tiles.
    editingControls << BZPanel << reset;
    h->addLayout(bz);
    return page;
}

// Puts the tabbed record pages above the two text memos in a vertical splitter. It sets
// PG_PatientInfo, Ce_info, Ce_Print, N_sj and N_zd, which the grid and editing code uses later
// without checking for null.
QWidget* Tmainform::buildRecordArea() {
    auto* area = new QSplitter(Qt::Vertical);
    area->setObjectName(QStringLiteral("RecordSplitter"));
    // Neither half can be dragged down to nothing, so the memos and the record tabs both stay
    // reachable.
    area->setChildrenCollapsible(false);

    PG_PatientInfo = named(new QTabWidget, "PG_PatientInfo");
    PG_PatientInfo->addTab(buildRecordFields(), QStringLiteral("病人信息"));
    PG_PatientInfo->addTab(buildPrintTiles(), QStringLiteral("检查图片"));
    auto* his = named(new QWidget, "Tab_His");
    auto* hl = new QVBoxLayout(his);
    auto* jcp = named(new QGroupBox, "JCP_His");
    auto* jl = new QVBoxLayout(jcp);
    auto* hisMemo = named(new QPlainTextEdit, "db_memo_His");
    // This column is not in kFields, so registerEditingControls has to name it separately; a
    // further field made by hand like this one needs the same.
    hisMemo->setProperty("column", QStringLiteral("ExFiedNvarchar0"));
    jl->addWidget(hisMemo);
    hl->addWidget(jcp);
    // The tab starts with no title, so its text has to be set through the tab widget before users
    // can tell what the page is.
    PG_PatientInfo->addTab(his, QString());
    // Both sheets must exist before wireGridForms connects to their edited signal and before
    // LoadGridForms fills or empties them.
    Ce_info = named(new gridsheet::GridSheetWidget, "Ce_info");
    Ce_Print = named(new gridsheet::GridSheetWidget, "Ce_Print");
    PG_PatientInfo->addTab(Ce_info, QStringLiteral("基本信息表格"));
    PG_PatientInfo->addTab(Ce_Print, QStringLiteral("打印表格"));
    area->addWidget(PG_PatientInfo);

    auto* memos = named(new QWidget, "MemoPanel");
    auto* ml = new QVBoxLayout(memos);
    ml->setContentsMargins(2, 2, 2, 2);
    ml->addWidget(named(new QLabel(QStringLiteral("内镜所见:")), "Lbl_JianChaSuoJian"));
    N_sj = named(new QPlainTextEdit, "N_sj");
    // The two memos carry a column property like the fields of kFields, so fieldForColumn finds
    // them in the same way although they are built separately.
    N_sj->setProperty("column", QStringLiteral("内镜所见"));
    ml->addWidget(N_sj, 3);
    ml->addWidget(new QLabel(QStringLiteral("镜下诊断:")));
    N_zd = named(new QPlainTextEdit, "N_zd");
    N_zd->setProperty("column", QStringLiteral("镜下诊断"));
    ml->addWidget(N_zd, 2);
    auto* tag = named(new QLabel, "TagLabel");
    tag->hide();
    ml->addWidget(tag);
    area->addWidget(memos);
    area->setStretchFactor(0, 3);
    area->setStretchFactor(1, 2);
    return area;
}

// Adds five pages in a fixed order: typical templates, phrases, follow-up templates, today's list,
// record search. The order is relied on elsewhere, as registerEditingControls takes the first
// three by index; a page inserted among them would change which ones follow the edit right.
QWidget* Tmainform::buildTemplatePages() {
    PG_Mode = named(new QTabWidget, "PG_Mode");
    // The stored width of these pages (spliter_R) may be narrower than all their tabs.
    PG_Mode->setUsesScrollButtons(true);
    PG_Mode->setElideMode(Qt::ElideNone);

    auto treePage = [this](const char* splitterName, const char* treeName, const char* listName,
                           QSplitter*& splitter) {
        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        v->setContentsMargins(0, 0, 0, 0);
        // The splitter comes back through the reference parameter, which is one of the window's
        // members, while the page and its layout are returned as a pair. The caller uses the
        // layout to add its edit group below the tree and list.
        splitter = named(new QSplitter(Qt::Vertical), splitterName);
        auto* tree = named(new QTreeWidget, treeName);
        tree->setHeaderHidden(true);
        splitter->addWidget(tree);
        splitter->addWidget(named(new QListWidget, listName));
        v->addWidget(splitter, 1);
        return std::make_pair(page, v);
    };

    auto [typical, tv] = treePage("MTreeSpliter", "Mtree", "MtreeList", MTreeSpliter);
    auto* edit = new QGroupBox(QStringLiteral("编辑"));
    auto* el = new QGridLayout(edit);
    el->addWidget(new QLabel(QStringLiteral("模板标题:")), 0, 0);
    el->addWidget(named(new QLineEdit, "Edt_HLmodTitle"), 0, 1, 1, 4);
    const char* const btns[][3] = {{"sb_HLAddRoot", "根", "增加根结点"},
                                   {"SB_HLAddSub", "子", "增加子结点"},
                                   {"Sb_HLEditMOd", "改", "修改模板"},
                                   {"SB_HLDelMOd", "删", "删除当前选中模板"}};
    int col = 0;
    for (const auto& b : btns) {
        auto* btn = named(new QPushButton(QString::fromUtf8(b[1])), b[0]);
        btn->setToolTip(QString::fromUtf8(b[2]));
        btn->setMinimumWidth(28);
        btn->setMaximumWidth(48);
        // Advancing col here places the four buttons in columns 0 to 3 and leaves it at 4 for the
        // reload button. The title box above spans columns 1 to 4, so a further button would reach
        // beyond it.
        el->addWidget(btn, 1, col++);
    }
    auto* reload = named(new QPushButton(QStringLiteral("载")), "ReLoadMtreeMOde");
    reload->setToolTip(QStringLiteral("重新加载模板"));
    reload->setMinimumWidth(28);
    reload->setMaximumWidth(48);
    el->addWidget(reload, 1, col);
    Check_ModAdd = named(new QCheckBox(QStringLiteral("追加")), "Check_ModAdd");
    Check_ModAdd->setToolTip(QStringLiteral("是否追加模式将模板追加到系统当中!"));
    el->addWidget(Check_ModAdd, 2, 0, 1, 2);
    tv->addWidget(edit);
    PG_Mode->addTab(typical, QStringLiteral("典型模板"));

    // The phrase pages: a title box and four node buttons in a group "编辑" under each tree.
    auto phraseEditGroup = [](const char* boxName, const char* prefix) {
        auto* group = new QGroupBox(QStringLiteral("编辑"));
        auto* gl = new QGridLayout(group);
        gl->addWidget(new QLabel(QStringLiteral("模板标题:")), 0, 0);
        gl->addWidget(named(new QLineEdit, boxName), 0, 1, 1, 3);
        const char* const nodeButtons[][3] = {{"_AddNode", "增", "增加结点"},
                                              {"_AddSub", "子", "增加子结点"},
                                              {"_EditNode", "改", "修改模板"},
                                              {"_DelNode", "删", "删除当前选中模板"}};
        int c = 0;
        for (const auto& b : nodeButtons) {
            auto* btn = new QPushButton(QString::fromUtf8(b[1]));
            // The prefix tells the two phrase pages apart: "CT" gives CT_AddNode and "SD" gives
            // SD_AddNode. Without it both pages would hold buttons of the same name, and a lookup
            // from the window would return just one of them.
            btn->setObjectName(QString::fromUtf8(prefix) + QString::fromUtf8(b[0]));
            btn->setToolTip(QString::fromUtf8(b[2]));
            btn->setMinimumWidth(28);
            btn->setMaximumWidth(48);
            gl->addWidget(btn, 1, c++);
        }
        return group;
    };
    auto [phrase, pv] = treePage("CiTiaoModSpliter", "TV_CT", "CT_ListBox", CiTiaoModSpliter);
    pv->addWidget(phraseEditGroup("Edt_CTmod", "CT"));
    PG_Mode->addTab(phrase, QStringLiteral("词条模板"));

    auto [follow, fv] = treePage("SD_Spliter", "TV_SD", "SD_ListBox", SD_Spliter);
    fv->addWidget(phraseEditGroup("Edt_SuiDong", "SD"));
    PG_Mode->addTab(follow, QStringLiteral("随动模板"));

    auto* today = named(new QWidget, "TB_TadyList");
    auto* dl = new QVBoxLayout(today);
    dl->setContentsMargins(2, 2, 2, 2);
    auto* grid = named(new QTableView, "DBGrid1");
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The table is for choosing a case: whole rows are selected and a double click or key press
    // opens no cell editor, which leaves those gestures free for other use.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    dl->addWidget(grid, 1);
    dl->addWidget(named(new QLabel(QStringLiteral("今日已检 0 例")), "LAB_TodayPatientConter"));
    auto* dates = new QGridLayout;
    dates->addWidget(new QLabel(QStringLiteral("从:")), 0, 0);
    auto* from = named(new QDateEdit, "dp_todayLst_Start");
    from->setCalendarPopup(true);
    dates->addWidget(from, 0, 1);
    dates->addWidget(new QLabel(QStringLiteral("到:")), 1, 0);
    auto* to = named(new QDateEdit, "dp_todaylst_end");
    to->setCalendarPopup(true);
    dates->addWidget(to, 1, 1);
    auto* query = named(new QPushButton(QStringLiteral("查询")), "RzBitBtn8");
    query->setMinimumWidth(40);
    // The button spans both date rows in the third column, since one query uses the start and the
    // end date together.
    dates->addWidget(query, 0, 2, 2, 1);
    dl->addLayout(dates);
    auto* marks = new QHBoxLayout;
    const char* const markButtons[][2] = {
        {"btscap_CAp", "采"}, {"btscap_Write", "写"}, {"btscap_WC", "写+采"}, {"RzBitBtn9", "非采写"}};
    for (const auto& b : markButtons) {
        auto* btn = named(new QPushButton(QString::fromUtf8(b[1])), b[0]);
        btn->setMinimumWidth(36);
        marks->addWidget(btn);
    }
    dl->addLayout(marks);
    PG_Mode->addTab(today, QStringLiteral("当日列表"));

    auto* search = named(new QWidget, "TB_RecordSearch");
    auto* sl = new QVBoxLayout(search);
    sl->setContentsMargins(2, 2, 2, 2);
    auto* conditions = new QGridLayout;
    conditions->setHorizontalSpacing(3);
    conditions->setVerticalSpacing(2);
    auto editableList = [](const char* name) {
        auto* c = named(new QComboBox, name);
        MakeComboEditable(c);
        c->setMinimumContentsLength(4);
        // The width follows the minimum length of four characters and not the longest item. A long
        // entry loaded into the list therefore cannot widen the search page and squeeze the record
        // beside it.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return c;
    };
    auto label = [](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromUtf8(text));
        // The buddy ties the caption to its box, which lets assistive tools announce the box by
        // that text. The keyword boxes further down have no caption of their own and get an
        // accessible name instead.
        l->setBuddy(buddy);
        return l;
    };
    auto* prsType = editableList("cbx_prs_ExamType");
    conditions->addWidget(label("检查类型", prsType), 0, 0);
    conditions->addWidget(prsType, 0, 1);
    auto* prsTime = editableList("Cbx_Prs_TimeType");
    conditions->addWidget(label("时间类型", prsTime), 0, 2);
    conditions->addWidget(prsTime, 0, 3);
    auto* prsFrom = named(new QDateEdit, "DP_Prs_Start");
    prsFrom->setCalendarPopup(true);
    conditions->addWidget(label("从", prsFrom), 1, 0);
    conditions->addWidget(prsFrom, 1, 1);
    auto* prsTo = named(new QDateEdit, "DP_Prs_End");
    prsTo->setCalendarPopup(true);
    conditions->addWidget(label("到", prsTo), 1, 2);
    conditions->addWidget(prsTo, 1, 3);
    auto* prsPeriod = editableList("Cbx_TodayYeastay");
    conditions->addWidget(label("在", prsPeriod), 2, 0);
    conditions->addWidget(prsPeriod, 2, 1);
    auto* prsSelect = named(new QPushButton(QStringLiteral("刷新")), "bt_prs_Select");
    conditions->addWidget(prsSelect, 2, 3);
    const char* const keyControls[][4] = {
        {"Check_Prs_KeyName", "Cbx_Prs_KeyName", "Cbx_prs_TiaoJian", "cbx_prs_KeyValue"},
        {"Check_Prs_KeyName1", "Cbx_Prs_KeyName1", "Cbx_prs_TiaoJian1", "cbx_prs_KeyValue1"}};
    // Each pass builds one keyword condition from one row of keyControls: a check box, then
    // column, operator and value sharing the remaining three columns. For k = 1 it stands in grid
    // row 4 and uses the names ending in 1.
    for (int k = 0; k < 2; ++k) {
        auto* use = named(new QCheckBox(k == 0 ? QStringLiteral("关键字1") : QStringLiteral("关键字2")),
                          keyControls[k][0]);
        conditions->addWidget(use, 3 + k, 0);
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        auto* column = editableList(keyControls[k][1]);
        column->setAccessibleName(use->text() + QStringLiteral("字段"));
        row->addWidget(column, 2);
        auto* op = editableList(keyControls[k][2]);
        op->setMinimumContentsLength(2);
        op->setAccessibleName(use->text() + QStringLiteral("条件"));
        row->addWidget(op, 1);
        auto* value = editableList(keyControls[k][3]);
        value->setAccessibleName(use->text() + QStringLiteral("值"));
        row->addWidget(value, 2);
        conditions->addLayout(row, 3 + k, 1, 1, 3);
    }
    conditions->setColumnStretch(1, 1);
    conditions->setColumnStretch(3, 1);
    sl->addLayout(conditions);
    auto* prs = named(new QTableView, "DBG_PRS");
    prs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    prs->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One record at a time can be selected here, so code acting on the selection has at most one
    // row to deal with.
    prs->setSelectionMode(QAbstractItemView::SingleSelection);
    prs->verticalHeader()->hide();
    prs->setAccessibleName(QStringLiteral("检查记录列表"));
    sl->addWidget(prs, 1);
    sl->addWidget(named(new QLabel, "pas_statepanel"));
    PG_Mode->addTab(search, QStringLiteral("检查记录"));
    // The pages are never narrower than their tabs: a tab half behind the scroll buttons did not
    // take the click.
    PG_Mode->setMinimumWidth(PG_Mode->tabBar()->sizeHint().width() + 4);
    return PG_Mode;
}

// Assembles the window's middle: video on the left, record in the centre, template pages on the
// right, and the picture panel below. The parts become descendants of the window only with
// setCentralWidget at the end, so fieldForColumn cannot find a field before that.
void Tmainform::buildCentral() {
    auto* central = named(new QWidget, "MainClient");
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    EditAndPicPanel = named(new QWidget, "EditAndPicPanel");
    auto* ev = new QVBoxLayout(EditAndPicPanel);
    ev->setContentsMargins(0, 0, 0, 0);
    Msplter = named(new QSplitter(Qt::Horizontal), "Msplter");
    // Unlike the record splitter, this one lets the user drag the video or the record side away
    // completely, so saved or computed sizes may contain a 0.
    Msplter->setChildrenCollapsible(true);
    Msplter->addWidget(buildVideoArea());
    spliter_R = named(new QSplitter(Qt::Horizontal), "spliter_R");
    spliter_R->addWidget(buildRecordArea());
    spliter_R->addWidget(buildTemplatePages());
    // Index 0 is the record area. It takes the extra width when the window grows, and the template
    // pages keep theirs.
    spliter_R->setStretchFactor(0, 1);
    Msplter->addWidget(spliter_R);
    // Index 1 is spliter_R, so a wider window gives its room to the record side and the video side
    // keeps the width it was set to.
    Msplter->setStretchFactor(1, 1);
    ev->addWidget(Msplter);
    v->addWidget(EditAndPicPanel, 1);

    // Added without a stretch factor, so while EditAndPicPanel is visible the extra height goes
    // there.
    ImageTmpPanel = named(new QWidget, "ImageTmpPanel");
    auto* iv = new QVBoxLayout(ImageTmpPanel);
    iv->setContentsMargins(0, 0, 0, 0);
    auto* box = named(new QScrollArea, "Image_box");
    box->setWidget(named(new QWidget, "Image_boxContent"));
    iv->addWidget(box);
    v->addWidget(ImageTmpPanel);
    setCentralWidget(central);
}

// Creates the status panes and also the window's four timers. None of the timers is started or
// connected here, but they have to exist before code that starts or stops them runs.
void Tmainform::buildStatusBar() {
    auto* bar = statusBar();
    bar->setObjectName(QStringLiteral("RzStatusBar1"));
    // Makes one label with a minimum width, so a short text does not let its neighbours move up. A
    // permanent pane stands at the right end, where temporary status messages do not cover it.
    auto pane = [bar](const char* name, int minWidth, bool permanent = false) {
        auto* l = named(new QLabel, name);
        l->setMinimumWidth(minWidth);
        if (permanent)
            bar->addPermanentWidget(l);
        else
            bar->addWidget(l);
        return l;
    };
    Rsp_user = pane("Rsp_user", 160);
    Rsp_FilePath = pane("Rsp_FilePath", 320);
    RSP_VPsize = pane("RSP_VPsize", 260);
    RzStatusPane2 = pane("RzStatusPane2", 200);
    Rsp_HjScreen = pane("Rsp_HjScreen", 160, true);

    // No interval is set for this timer, and Qt's default of 0 fires whenever the event loop is
    // idle, so the interval has to be given when or before it is started.
    TimerRecord = new QTimer(this);
    TimerRecord->setObjectName(QStringLiteral("TimerRecord"));
    Timer_CapImageCont = new QTimer(this);
    Timer_CapImageCont->setObjectName(QStringLiteral("Timer_CapImageCont"));
    Timer_CapImageCont->setInterval(1000);
    Timer_caped = new QTimer(this);
    Timer_caped->setObjectName(QStringLiteral("Timer_caped"));
    Timer_caped->setInterval(1000);
    TimerJiaoHao = new QTimer(this);
    TimerJiaoHao->setObjectName(QStringLiteral("TimerJiaoHao"));
    // Fires once for each start; a repeated action has to start it again.
    TimerJiaoHao->setSingleShot(true);
}

// Finds the widget whose column property matches, without regard to case, and returns null when
// the window holds none, so callers have to test the result. Lookups go through m_fieldsByColumn
// first, and a miss searches the whole window and fills that index.
QWidget* Tmainform::fieldForColumn(const QString& column) const {
    auto sameColumn = [&column](const QWidget* w) {
        return w->property("column").toString().compare(column, Qt::CaseInsensitive) == 0;
    };
    // The window asks for its fields by column hundreds of times while it is built and shown; a
    // field found once is taken again while it is still in the window under that column.
    const QString key = column.toLower();
    // A remembered widget is used only if it still exists, still lies inside this window and still
    // carries the column asked for. If one of these fails, the lookup falls through to the full
    // search instead of returning a stale field.
    if (const auto hit = m_fieldsByColumn.constFind(key); hit != m_fieldsByColumn.cend()) {
        QWidget* w = hit->data();
        if (w && isAncestorOf(w) && sameColumn(w))
            return w;
    }
    // One look through the window notes every field it meets, the first of a column in the order
    // of the window's children, as the search before this index found them.
    m_fieldsByColumn.remove(key);
    QWidget* found = nullptr;
    // The search covers children at every depth, which is what makes it costly with this many
    // widgets and worth indexing.
    const QList<QWidget*> all = findChildren<QWidget*>();
    for (QWidget* w : all) {
        const QString c = w->property("column").toString();
        if (c.isEmpty())
            continue;
        const QString k = c.toLower();
        // A usable entry is kept, so the first widget of a column wins. This is why the key asked
        // for was removed beforehand: an entry whose widget is alive but has since been given
        // another column would pass this test and never be replaced.
        if (auto it = m_fieldsByColumn.find(k);
            it == m_fieldsByColumn.end() || !it->data() || !isAncestorOf(it->data()))
            m_fieldsByColumn.insert(k, w);
        // The loop does not stop at the match. It goes on to index the remaining columns, so that
        // later lookups need no search of their own.
        if (!found && sameColumn(w))
            found = w;
    }
    return found;
}

// Tells the editing switch which controls to handle and how. It reads the lists and members filled
// while the window is built and looks fields up by column, so it must run after the menus and the
// central widget are in place.
void Tmainform::registerEditingControls() {
    for (QAction* a : editingActions)
        RegisterEditingControl(a);
    // "保存病人" means "changed since the last save": granting the edit right changes nothing yet, so
    // it does not turn the action on (a quit would then offer to save what nobody typed).
    RegisterEditingControl(SaveInfo, EditingMode::OffOnly);
    for (QWidget* w : editingControls)
        RegisterEditingControl(w);
    // Collects the columns handled by the first loop so that the later one can leave them out. A
    // column is noted even if the window has no field for it.
    QStringList switched;
    for (const char* column : kEditingColumns) {
        switched << QString::fromUtf8(column);
        if (QWidget* w = fieldForColumn(switched.last()))
            RegisterEditingControl(w);
    }
    // The memos stay enabled so their text can be read and copied; so do the record's other fields
    // (the numbers from the hospital systems, the referring department, the fee), which take text
    // only while editing is on and look read-only while it is off.
    RegisterEditingControl(N_sj, EditingMode::ReadOnly);
    RegisterEditingControl(N_zd, EditingMode::ReadOnly);
    // Starts with the one column that stands outside kFields and then takes in the whole table. Of
    // these, "姓名" is already in switched and is skipped, while "送检科室" is not and is registered as
    // read-only.
    QStringList others{QStringLiteral("ExFiedNvarchar0")};
    for (const FieldSpec& f : kFields)
        others << QString::fromUtf8(f.column);
    for (const QString& column : others)
        if (!switched.contains(column, Qt::CaseInsensitive))
            if (QWidget* w = fieldForColumn(column))
                RegisterEditingControl(w, EditingMode::ReadOnly);
    // The first three pages are the template pages, whose use changes the report text or the
    // templates. Today's list and the record search stay outside the switch, so cases can be
    // looked up without the edit right.
    for (int i = 0; i < 3 && i < PG_Mode->count(); ++i)
        RegisterEditingControl(PG_Mode->widget(i));
}

// The single entry point for granting or withdrawing editing, used among others by the menu
// command that takes the edit right. It affects what registerEditingControls has registered, so a
// new control must be added there to follow it.
void Tmainform::EnableEditing(bool value) {
    // This runs before ShowSaveState because SaveInfo is itself among the registered controls; in
    // the opposite order the switch could overwrite the state that call has just shown.
    ApplyEditingControls(value);
    // The save follows the record's state, not the edit right alone.
    ShowSaveState();
}
