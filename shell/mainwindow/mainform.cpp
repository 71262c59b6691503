/*
 * Runs the main window of an examination workstation from creation to quit. The constructor builds
 * the widgets and calls FormCreate, which loads the settings and wires the controls; the first
 * show event then posts FormShow, which handles the login, the database reads and the start of
 * devices and timers. Examination types go through readTypeRow before any shared value is written.
 * Closing passes FormCloseQuery, which may refuse, and then FormClose. The methods share
 * mainSettings(), stationValues(), examTypeValues() and sessionValues(), so the order in which
 * these are filled matters.
 */
#include "shell/mainwindow/mainform.h"

#include "capture/backend.h"
#include "core/daylog.h"
#include "core/db/serverconfig.h"
#include "core/guarded.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/rights.h"
#include "core/workstation.h"
#include "patients/changejianchahaofrm.h"
#include "patients/examitems.h"
#include "patients/examnumber.h"
#include "platform/seams.h"
#include "platform/windowmessageserver.h"
#include "shell/mainwindow/examtypes.h"
#include "shell/mainwindow/mainpeers.h"

#include "core/db/query.h"
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QSplitter>
#include <QSqlError>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <cmath>

// Set by the constructor. The destructor clears it only while it still points at the window being
// destroyed, so a newer window keeps its pointer.
Tmainform* mainform = nullptr;

namespace {

QString what(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Doubles the quotes inside the value, so that a'b becomes 'a''b'. In this file the result goes
// only into the saved copy of a statement.
QString quoted(const QString& v) {
    return QLatin1Char('\'') + QString(v).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// Replacing the items would also change the text in the box, so what the operator typed is kept
// and put back, even when the new list does not hold it.
void setComboItems(QComboBox* box, const QStringList& items) {
    if (!box)
        return;
    const QString keep = box->currentText();
    box->clear();
    box->addItems(items);
    box->setEditText(keep);
}

} // namespace

// Translates a Windows virtual key code: 112 gives F1, 123 gives F12 and 135 gives F24. Any code
// outside the handled ranges gives an empty sequence, which registerCaptureHotKey reports as an
// unknown key.
QKeySequence KeyFromVirtualKey(int vk) {
    if (vk >= 112 && vk <= 135)
        return QKeySequence(Qt::Key_F1 + (vk - 112));
    // Qt uses the same numbers as these codes for digits and capital letters, so the code passes
    // through unchanged.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return QKeySequence(vk);
    if (vk == 32)
        return QKeySequence(Qt::Key_Space);
    return QKeySequence();
}

// Returns width divided by height. Choice 4 takes the custom size, so 720 by 576 gives 1.25; a
// custom side of zero or less, or an unknown choice, falls back to 4:3.
double AspectRatioValue(int choice, int customWidth, int customHeight) {
    switch (choice) {
    case 1:
        return 16.0 / 9.0;
    case 2:
        return 1.6;
    case 3:
        return 996.0 / 1024.0;
    case 4:
        if (customWidth > 0 && customHeight > 0)
            return double(customWidth) / double(customHeight);
        return 4.0 / 3.0;
    default:
        return 4.0 / 3.0;
    }
}

// Gives the largest centred rectangle of the ratio inside w by h. For 4:3 in 1000 by 600 the
// height limits, giving 800 by 600 at left 100; in 600 by 600 the width limits, giving 600 by 450
// at top 75.
QRect FitRectToRatio(int w, int h, double ratio) {
    // Keeps the divisions below away from zero. The whole area comes back, with negative sides
    // turned into 0.
    if (w <= 0 || h <= 0 || ratio <= 0)
        return QRect(0, 0, std::max(w, 0), std::max(h, 0));
    if (double(w) / double(h) >= ratio) {
        const int width = int(std::lround(ratio * h));
        return QRect(int(std::lround((w - width) / 2.0)), 0, width, h);
    }
    const int height = int(std::lround(w / ratio));
    return QRect(0, int(std::lround((h - height) / 2.0)), w, height);
}

Tmainform::Tmainform(QWidget* parent, MainWindowPeers* peers)
    : QMainWindow(parent), m_peers(peers ? peers : &mainWindowPeers()) {
    setObjectName(QStringLiteral("Tmainform"));
    // Set before the build steps, so that code they call can already reach the window through the
    // global pointer.
    mainform = this;
    m_windowMessages = new sd::WindowMessageServer(this);
    // No close item: the quit command is the way out (a close from outside still asks first).
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    QFont f;
    f.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("WenQuanYi Micro Hei"),
                   QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(12);
    setFont(f);
    setToolTipDuration(-1);
    buildMenus();
    buildCentral();
    buildStatusBar();
    buildSmallCommands();
    registerEditingControls();
    buildRecordWiring();
    buildPhraseWiring();
    buildFieldPickers();
    // The filter lets eventFilter see the first real size of each splitter, which is when
    // placeSplitter can apply the stored position.
    for (QSplitter* sp : {Msplter, spliter_R, MTreeSpliter, CiTiaoModSpliter, SD_Spliter})
        sp->installEventFilter(this);
    // Maximised; the size also holds where no window manager maximises (a bare X server).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(screen->availableGeometry().size());
    setWindowState(Qt::WindowMaximized);
    // An exception is shown and the window stays, but the steps of FormCreate after the failing
    // one have not run.
    try {
        FormCreate();
    } catch (const std::exception& e) {
        sd::ShowStandardError(what(e), this);
    }
}

Tmainform::~Tmainform() {
    // Destruction: whatever fails while releasing is dropped; the program is ending.
    try {
        m_peers->ReleaseCapture(this);
        ClearThumbnails();
    } catch (...) {
    }
    if (mainSettings().AfterPrintSendData)
        FreeHealthCheckService();
    if (mainform == this)
        mainform = nullptr;
}

// Needs the widgets of the build steps in the constructor. The settings are read near the top
// because the log folder, the controls and the capture preparation depend on them.
void Tmainform::FormCreate() {
    PublishMessageTargets();
    const QStringList args = QCoreApplication::arguments();
    // Argument 0 is the program itself, so the first real argument names the examination type.
    // FormShow applies it after the station's default type.
    sessionValues().StartExamType = args.size() > 1 ? args.at(1) : QString();
    QDir().mkpath(AppDir() + QStringLiteral("/printTemp"));

    mainSettings() = ReadMainSettings(GlobalConfig());
    const MainSettings& s = mainSettings();
    SetDayLogDir(MapLogDir(s.LogPath));
    applySettingsToControls();

    // Comes before the two steps that depend on it: the preparation makes the back end that
    // FitLivePanel uses, and DemoImage is looked up in the panel afterwards and is null when there
    // is no such label.
    m_peers->PrepareCapture(this);
    DemoImage = VTpanel->findChild<QLabel*>(QStringLiteral("DemoImage"));
    VG->setVisible(s.CardType == 2);
    FitLivePanel();

    ImageTmpPanel->setFixedHeight(0);
    ImageTmpPanel->hide();

    findChild<QAction*>(QStringLiteral("TB_viewSQD"))->setVisible(s.ShowSqdButton);
    findChild<QAction*>(QStringLiteral("TB_DengJiList"))->setVisible(s.ShowDengJiListButton);
    findChild<QAction*>(QStringLiteral("TB_History"))->setVisible(s.ShowHistoryButton);

    QPalette pal = VTpanel->palette();
    pal.setColor(QPalette::Window, Qt::black);
    VTpanel->setPalette(pal);
    LoadStatusBitmaps();
    wireDayList();
    wireRecordSearch();
    wireCalling();
    wireRegistrationList();
    wireViewerMessages();
    wireGridForms();
    SetDayListPickersToday();

    SetUpStillCapture();
    SetUpRecording();
    SetUpFootSwitches();
    SetUpStillWindows();
    ConnectReportActions();
    buildPrintWiring();
    ConnectHospitalLinks();
    SetUpPathologyEntries();
    ConnectImageServiceActions();

    // One handler for the three fields: the sending doctors follow the sending department.
    auto* dept = qobject_cast<QComboBox*>(fieldForColumn(QStringLiteral("送检科室")));
    auto* model = qobject_cast<QComboBox*>(fieldForColumn(QStringLiteral("仪器型号")));
    auto* type = qobject_cast<QLineEdit*>(fieldForColumn(QStringLiteral("检查类型")));
    // These signals also fire when code changes the text, so setCurrentModelText reloads the
    // doctors just as typing does.
    connect(dept, &QComboBox::editTextChanged, this, &Tmainform::LoadSendingDoctors);
    connect(model, &QComboBox::editTextChanged, this, &Tmainform::LoadSendingDoctors);
    connect(type, &QLineEdit::textChanged, this, &Tmainform::LoadSendingDoctors);

    // A session ending (the desktop logs out or shuts down) asks the same question as the quit command.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        // Without interaction no dialog may be shown, so the session end goes on without a
        // question.
        if (!manager.allowsInteraction())
            return;
        const bool ok = FormCloseQuery();
        // Hands back the interaction that allowsInteraction() granted, so that other programs can
        // ask their own questions. This is needed after either answer, hence before the cancel.
        manager.release();
        if (!ok)
            manager.cancel();
    });
}

// Runs on changes of three fields, but the query takes only the department. Without a ready
// database it returns silently, because field changes can come before there is a connection. A
// doctor already typed stays in the box through setComboItems.
void Tmainform::LoadSendingDoctors() {
    QSqlDatabase db = database();
    if (!DbReady(db))
        return;
    auto* dept = qobject_cast<QComboBox*>(fieldForColumn(QStringLiteral("送检科室")));
    try {
        setComboItems(qobject_cast<QComboBox*>(fieldForColumn(QStringLiteral("送检医生"))),
                      ListDoctors(db, dept->currentText().trimmed()));
    } catch (const std::exception& e) {
        sd::ShowStandardError(what(e), this);
    }
}

void Tmainform::applySettingsToControls() {
    const MainSettings& s = mainSettings();
    ApplyAspectRatioChecks();
    PG_PatientInfo->setTabText(PG_PatientInfo->indexOf(findChild<QWidget*>(QStringLiteral("Tab_His"))),
                               s.HisTabCaption);
    findChild<QGroupBox*>(QStringLiteral("JCP_His"))->setTitle(s.HisPanelCaption);

    Check_ModAdd->setChecked(s.TemplateAppendFlag);
    // Red text warns while the box is ticked. It is called once by hand for the starting state,
    // since the signal is connected after setChecked has run.
    auto recolour = [this](bool on) {
        QPalette p = Check_ModAdd->palette();
        p.setColor(QPalette::WindowText, on ? Qt::red : Qt::black);
        Check_ModAdd->setPalette(p);
    };
    recolour(s.TemplateAppendFlag);
    connect(Check_ModAdd, &QCheckBox::toggled, this, recolour);

    TickVideoCardAction(cardGroup->actions(), s.CardType);
    N44->setChecked(s.PhrasePickOff);
    // The hover zoom always starts off, whatever the file holds.
    Check_DongTaiFangDa->setChecked(false);

    registerCaptureHotKey();
    SetRecordActionsVisible(s.RecordActionsVisible);
    // The setting is in seconds and the timer wants milliseconds: 30 gives 30000.
    TimerRecord->setInterval(s.RecordTimerSeconds * 1000);
    TimerRecord->stop();
    if (s.HideHP) {
        fieldForColumn(QStringLiteral("HP"))->hide();
        findChild<QLabel*>(QStringLiteral("Lbl_HP"))->hide();
    }
}

// The data of each action is the choice number that AspectRatioValue takes, so the tick and the
// shape of the live panel come from the same setting.
void Tmainform::ApplyAspectRatioChecks() {
    for (QAction* a : aspectGroup->actions())
        a->setChecked(a->data().toInt() == mainSettings().AspectRatio);
}

// Replaces the earlier registration, so it can be called again after the key setting changes. An
// unknown key leaves no hot key at all, because the old one is removed first.
bool Tmainform::registerCaptureHotKey(QString* error) {
    unregisterCaptureHotKey();
    const QKeySequence key = KeyFromVirtualKey(mainSettings().CaptureHotKey);
    if (key.isEmpty()) {
        DayLogWrite(QStringLiteral("采集热键无法注册: %1").arg(mainSettings().CaptureHotKey));
        if (error)
            *error = QStringLiteral("未知的按键");
        return false;
    }
    // This shortcut serves the program's own windows; the global registration below is a separate
    // one.
    m_hotKey = new QShortcut(key, this);
    m_hotKey->setObjectName(QStringLiteral("CaptureHotKey"));
    m_hotKey->setContext(Qt::ApplicationShortcut);
    connect(m_hotKey, &QShortcut::activated, ActCapImage, &QAction::trigger);
    // The result and the error text are those of the global registration. When it fails, the
    // shortcut made above still works inside the program.
    return registerGlobalCaptureKey(mainSettings().CaptureHotKey, error);
}

// Deleting a null pointer does nothing, so this may run before any registration. The pointer must
// be reset, since the next call deletes it again.
void Tmainform::unregisterCaptureHotKey() {
    delete m_hotKey;
    m_hotKey = nullptr;
    unregisterGlobalCaptureKey();
}

void Tmainform::SetRecordActionsVisible(bool value) {
    for (QAction* a : recordActions)
        a->setVisible(value);
}

QSqlDatabase Tmainform::database() {
    return MainDb();
}

// Qt may append the application display name to a window title that does not already end with it.
// Giving both the same text keeps the name from showing twice.
void Tmainform::setCaption(const QString& caption) {
    QApplication::setApplicationDisplayName(caption);
    setWindowTitle(caption);
}

void Tmainform::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // A window gets a show event each time it is shown again; the flag posts FormShow for the
    // first one alone.
    if (!m_showPosted) {
        m_showPosted = true;
        // After the window is mapped, so that the modal login shows over it.
        QTimer::singleShot(0, this, &Tmainform::FormShow);
    }
}

// Each splitter takes its stored place once it has a size of its own to divide.
void Tmainform::placeSplitter(QSplitter* sp) {
    // A splitter is placed once. Placing it again on later resizes would undo the operator's own
    // moves.
    if (m_placedSplitters.contains(sp))
        return;
    const int total = sp->orientation() == Qt::Horizontal ? sp->width() : sp->height();
    // Returning before the splitter is marked as placed lets the next resize try again.
    if (total <= 0)
        return;
    const MainSettings& s = mainSettings();
    int first = 0;
    if (sp == Msplter)
        first = s.MainSplitterPos;
    else if (sp == spliter_R)
        first = total - s.RightSplitterPos; // the stored value is the width of the template pages
    else if (sp == MTreeSpliter)
        first = s.TreeSplitterPos;
    else if (sp == CiTiaoModSpliter)
        first = s.PhraseSplitterPos;
    else if (sp == SD_Spliter)
        first = s.FollowSplitterPos;
    else
        return;
    m_placedSplitters.insert(sp);
    // A place stored on a larger screen may not fit. With a total of 1200, a first part of 1500
    // becomes 1200 and 0. For spliter_R a stored 300 gives a first part of 900 and leaves 300 on
    // the right.
    const int a = std::clamp(first, 0, total);
    sp->setSizes({a, total - a});
    // Moving a splitter can change the size of VideoPanel, so the picture is fitted again.
    FitLivePanel();
}

void Tmainform::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    FitLivePanel();
    LayoutStripGrid();
}

void Tmainform::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // FormActivate: outside programs find the window again after every activation.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        PublishMessageTargets();
}

bool Tmainform::eventFilter(QObject* watched, QEvent* event) {
    // The filter only observes: every event goes on to the base class, so the watched widget still
    // handles it. A resize event is sent after the geometry has changed, so width() and height()
    // already give the new size.
    if (event->type() == QEvent::Resize)
        if (auto* sp = qobject_cast<QSplitter*>(watched))
            placeSplitter(sp);
    if (watched == VideoPanel && event->type() == QEvent::Resize) {
        FitLivePanel();
        RSP_VPsize->setText(
            QStringLiteral("视频窗 宽:%1视频窗 高:%2").arg(VideoPanel->width()).arg(VideoPanel->height()));
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tmainform::FitLivePanel() {
    // Resize handling can come here before the panels are built.
    if (!VideoPanel || !VTpanel)
        return;
    const MainSettings& s = mainSettings();
    const QRect r = FitRectToRatio(VideoPanel->width(), VideoPanel->height(),
                                   AspectRatioValue(s.AspectRatio, s.CustomWidth, s.CustomHeight));
    // The panel takes its new geometry first, because the back end fits its picture afterwards.
    VTpanel->setGeometry(r);
    // The back end runs in captureState(), made by the creation's preparation.
    if (CaptureBackEnd* b = captureState().BackEnd.get(); b && b->IsOpen())
        b->FitLivePanel();
}

// Does the start-up work that needs a visible window. The order matters: the login comes before
// the database reads, the station row gives the type, and the type decides templates, pages and
// lists. An exception is shown by the single catch at the end and skips every step after the
// failing one.
void Tmainform::FormShow() {
    if (m_shown)
        return;
    // Set before the modal login, whose event loop could otherwise lead to a second run.
    m_shown = true;
    const MainSettings& s = mainSettings();
    StationValues& sv = stationValues();
    ExamTypeValues& et = examTypeValues();
    SessionValues& ss = sessionValues();
    const TpubConfig cfg = GlobalConfig();

    PublishMessageTargets();
    GetHuaYan();
    ActRecord_Start->setEnabled(true);
    ActRecord_Stop->setEnabled(false);

    try {
        // Both end the program themselves when the station may not go on.
        if (!m_peers->RunEnrolmentTest(this))
            return;
        if (!m_peers->RunLogin(this))
            return;
        QSqlDatabase db = database();
        clearMarksOfEarlierRun();

        sv.StationRoomName = ReadHostMachineName();
        sv.TSavePath = ReadImageRoots(db);
        sv.HospitalName = ReadHospitalName(db);

        LoadTodayList(s.ThisRoomName);

        // The station row is looked up by the machine name, while the day list, the marks and the
        // caption use ThisRoomName from the settings. The two names need not be equal.
        const StationRow row = ReadStationRow(db, sv.StationRoomName);
        if (!row.found) {
            // The row went away after the enrolment test: enrol again rather than run half set up.
            m_peers->RunEnrolmentTest(this);
            return;
        }
        sv.PermittedExamTypes.clear();
        // An empty column keeps the value that was there before, here and for the default type.
        if (!row.department.isEmpty())
            sv.WorkstationDepartment = row.department;
        if (!row.defaultType.isEmpty())
            et.CurrentExamType = row.defaultType;
        sv.ProgramTitle = row.title.isEmpty() ? QStringLiteral("Lumidesk") : row.title;
        // The list is separated by commas: "A, B,,C" gives A, B and C. An empty column leaves the
        // permitted types empty.
        if (!row.enabledTypes.isEmpty())
            for (const QString& t : row.enabledTypes.split(QLatin1Char(','), Qt::SkipEmptyParts))
                sv.PermittedExamTypes << t.trimmed();
        setCaption(sv.ProgramTitle + QStringLiteral("-----") + s.ThisRoomName);

        BuildExamTypeMenu(et.CurrentExamType);
        for (QAction* a : Menu_JianCha->actions())
            if (a->toolTip() == et.CurrentExamType) {
                // setChecked does not emit triggered, so the handler is called directly to apply
                // the type.
                a->setChecked(true);
                onJianChaMenuSelect(a);
            }

        const ExamTypeRow typeRow = ReadExamTypeRow(db, et.CurrentExamType);
        if (!typeRow.found)
            sd::ShowWarning(QStringLiteral("检查类型“%1”在检查类型表中没有记录，检查号前缀与报告单标题为空。")
                                .arg(et.CurrentExamType),
                            QString(), this);
        // Overwrites what the menu selection set: the prefix is now as stored, not trimmed, and
        // the model below comes from the configuration rather than from the box. NumberPrefix is
        // not touched.
        et.ArchivePrefix = typeRow.archivePrefix;
        et.ReportTitle = typeRow.reportTitle;
        et.CurrentModel = cfg.ReadString(QStringLiteral("默认"), QStringLiteral("仪器类别"), QString());

        if (!s.DemoMode)
            m_peers->OpenCapture(this);

        sv.StillImageFormat =
            cfg.ReadString(QStringLiteral("videoType"), QStringLiteral("ImageFormat"), QStringLiteral("jpg"));
        // These general values are the fallback for the section of the card. ReadCardCropRect
        // therefore has to run after all four are set.
        sv.CropRect.top = cfg.ReadInteger(QStringLiteral("Cut"), QStringLiteral("top"), 0);
        sv.CropRect.left = cfg.ReadInteger(QStringLiteral("Cut"), QStringLiteral("left"), 0);
        sv.CropRect.width = cfg.ReadInteger(QStringLiteral("Cut"), QStringLiteral("width"), 400);
        sv.CropRect.height = cfg.ReadInteger(QStringLiteral("Cut"), QStringLiteral("height"), 400);
        ReadCardCropRect(s.CardType);

        sv.ExamDoctors = ListDoctors(db, sv.WorkstationDepartment);
        setComboItems(qobject_cast<QComboBox*>(fieldForColumn(QStringLiteral("检查医生"))), sv.ExamDoctors);
        setComboItems(qobject_cast<QComboBox*>(fieldForColumn(QStringLiteral("打印者"))), sv.ExamDoctors);
        sv.SendingDepartments = ListDepartments(db);
        setComboItems(qobject_cast<QComboBox*>(fieldForColumn(QStringLiteral("送检科室"))),
                      sv.SendingDepartments);

        OpenFootSwitchPorts();
        RepairUnfinishedRecordingsLater();

        setCaption(ExamTypeCaption(et.CurrentExamType, s.ThisRoomName));

        ReloadTemplateTree();
        LoadMarkerTexts();
        SetDefaultBZTxtIndex();
        setComboItems(qobject_cast<QComboBox*>(fieldForColumn(QStringLiteral("HP"))),
                      ReadHpList(AppDir(), et.CurrentExamType));

        ClearEditAllowed();
        EnableEditing(false);

        // The type from the command line comes after the station's default and so takes its place.
        // DoChangeJianCjaLeixing reloads the templates and phrases for it.
        if (!ss.StartExamType.isEmpty()) {
            et.CurrentExamType = ss.StartExamType;
            DoChangeJianCjaLeixing(et.CurrentExamType);
        }
        // The list read above ran before the room's type was known and so matched no row; read it
        // again for the type the window now works on.
        LoadTodayList(s.ThisRoomName);
        m_followedDay = sd::Now().date();

        Timer_CapImageCont->start();
        ImgCapPreView->setVisible(s.DisplayCapPreView);
        CreatePictureZoomWindow();

        Cbx_ime->clear();
        Cbx_ime->addItems(InstalledInputMethods());
        Cbx_ime->setEditText(Operator().OperatorImeName);
        ApplyImeToEditors(QApplication::topLevelWidgets());

        // Done after the start type was applied, since that can change both flags.
        showGridPages(et.TypeUsesGrid);
        Panel_CapTimerJS->setVisible(et.TypeUsesStopwatch);
        PG_PatientInfo->setCurrentIndex(0);

        ListenForWindowMessages();
        ConnectImageService();
        if (s.CallingScreenEnabled)
            TimerJiaoHao->start();
        else
            TimerJiaoHao->stop();
        if (s.AfterPrintSendData)
            CreateHealthCheckService();
        LoadRecordSearchSettings();

        RPrtImgPanel1to8->show();
        RPrtImgPanel9to16->hide();
        RPrtImgPanel1to8->setEnabled(false);
        RPrtImgPanel9to16->setEnabled(false);
    } catch (const std::exception& e) {
        sd::ShowStandardError(what(e), this);
    }
}

// May be called again; a server that already listens is left alone. A failure goes to the day log
// and the program runs on without receiving messages.
void Tmainform::ListenForWindowMessages() {
    if (m_windowMessages->isListening())
        return;
    QString error;
    if (!m_windowMessages->listen(kMainWindowMessageTitle, &error))
        DayLogWrite(QStringLiteral("窗口消息接收失败: %1").arg(error));
}

// The card number is the index into the table, so the order of the names must not change, and the
// bound of 6 has to follow the table's length.
void Tmainform::ReadCardCropRect(int cardType) {
    static const char* const sections[] = {"Vt220_Cut", "sdk3000_Cut", "wdm_Cut",   "ok_Cut",
                                           "VT133_Cut", "DGC133_Cut",  "vt-330_Cut"};
    if (cardType < 0 || cardType > 6)
        return;
    const TpubConfig cfg = GlobalConfig();
    const QString sec = QString::fromUtf8(sections[cardType]);
    CropRectangle& r = stationValues().CropRect;
    // The current value is the fallback, so a key absent from the card's section keeps the general
    // one: with a general width of 400 and no width here, it stays 400.
    r.top = cfg.ReadInteger(sec, QStringLiteral("top"), r.top);
    r.left = cfg.ReadInteger(sec, QStringLiteral("left"), r.left);
    r.width = cfg.ReadInteger(sec, QStringLiteral("width"), r.width);
    r.height = cfg.ReadInteger(sec, QStringLiteral("height"), r.height);
}

void Tmainform::N13Click() {
    // Made at the first use and kept for later ones; as its parent, this window deletes it.
    if (!m_counterWindow)
        m_counterWindow = new TChangeJianChaoHaoFrm(this);
    m_counterWindow->exec();
}

// ---- examination types ----

QString Tmainform::currentModelText() const {
    auto* box = qobject_cast<QComboBox*>(fieldForColumn(QStringLiteral("仪器型号")));
    return box ? box->currentText() : QString();
}

void Tmainform::setCurrentModelText(const QString& text) {
    if (auto* box = qobject_cast<QComboBox*>(fieldForColumn(QStringLiteral("仪器型号"))))
        box->setEditText(text);
}

// Compares the tooltip, which BuildExamTypeMenu sets to the plain type name. A name that matches
// no item unticks them all.
void Tmainform::tickExamTypeItem(const QString& hint) {
    for (QAction* a : Menu_JianCha->actions())
        a->setChecked(a->toolTip() == hint);
}

void Tmainform::showScopeModelList(const ScopeModelList& models) {
    auto* box = qobject_cast<QComboBox*>(fieldForColumn(QStringLiteral("仪器型号")));
    if (!box)
        return;
    box->clear();
    box->addItems(models.models);
    // Adding items to an empty box selects the first one. A default model that is empty or not in
    // the list must therefore clear the text, or the first model would look chosen.
    const int i = models.defaultModel.isEmpty() ? -1 : box->findText(models.defaultModel);
    if (i >= 0)
        box->setCurrentIndex(i);
    else
        box->setEditText(QString());
}

// A picture that is missing or unreadable keeps the previous one.
void Tmainform::loadDiagramPicture(const QString& stored) {
    if (stored.trimmed().isEmpty())
        return;
    // Stored paths may use backslashes: "pic\a.bmp" becomes "pic/a.bmp". A relative path is then
    // looked up under the program folder, while an absolute one is used as it is.
    QString path = QString(stored.trimmed()).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo(path).isRelative())
        path = FindNoCase(AppDir(), path);
    const QPixmap pic(path);
    if (!pic.isNull())
        findChild<QLabel*>(QStringLiteral("BZBackimage"))->setPixmap(pic);
}

bool Tmainform::BuildExamTypeMenu(const QString& type) {
    // Both lists are read before anything changes: a failing database keeps the menu and the model
    // list as they were, and says so.
    QList<ExamTypeMenuEntry> entries;
    ScopeModelList models;
    const QString current = examTypeValues().CurrentExamType;
    if (!Guarded(this, QStringLiteral("读取检查类型"), [&] {
            entries = ListExamTypeMenuEntries(database());
            // Saves a copy of the statement text; the models themselves come from ListScopeModels
            // below.
            SaveStatementCopy(QStringLiteral("ADD.SQL"),
                              QStringLiteral("select * from 设备类型 where 检查类型=N") + quoted(current));
            models = ListScopeModels(database(), current);
        }))
        return false;
    // actions() returns a copy of the list, so deleting items does not disturb the loop. A deleted
    // action also leaves the menu by itself.
    for (QAction* a : Menu_JianCha->actions()) {
        JianChaGroup->removeAction(a);
        delete a;
    }
    for (const ExamTypeMenuEntry& e : entries) {
        QAction* a = Menu_JianCha->addAction(e.name);
        a->setToolTip(e.name);
        a->setStatusTip(e.name);
        a->setData(e.tag);
        a->setCheckable(true);
        a->setProperty("group", 90);
        JianChaGroup->addAction(a);
        // The lambda holds the bare pointer a. The connection ends when the action is deleted, so
        // a rebuilt menu leaves no handler for an old item.
        connect(a, &QAction::triggered, this, [this, a] { onJianChaMenuSelect(a); });
    }
    tickExamTypeItem(type);
    showScopeModelList(models);
    return true;
}

void Tmainform::onJianChaMenuSelect(QAction* item) {
    if (!item)
        return;
    // Passes true because a click has already moved the tick, which a refused type must put back.
    applyExamTypeRowValues(item->toolTip(), true);
}

void Tmainform::DoChangeJianCjaLeixing(const QString& type) {
    applyExamTypeRowValues(type, false);
}

// The full application of a type (menu item and type change). The whole row is read first, so a
// missing row or a refused name leaves every value and the menu as they were.
// Reads the whole row of the type first; a refused name, a database error or a missing row is shown
// and leaves every value as it was.
bool Tmainform::readTypeRow(const QString& type, ExamTypeRow& row) {
    // The name is checked before the database is asked. Every refusal is shown in this method, so
    // the callers just return on false and must not write shared values before it returns true.
    if (!IsSafeExamTypeName(type)) {
        sd::ShowWarning(QStringLiteral("检查类型名称“%1”含有路径符号，不能使用。").arg(type), QString(),
                        this);
        return false;
    }
    try {
        row = ReadExamTypeRow(database(), type);
    } catch (const std::exception& e) {
        sd::ShowStandardError(what(e), this);
        return false;
    }
    if (!row.found) {
        sd::ShowWarning(QStringLiteral("检查类型“%1”在检查类型表中没有记录。").arg(type), QString(), this);
        return false;
    }
    return true;
}

// Hiding a tab keeps the page and its index, so findChild and indexOf still find it when it is
// shown again.
void Tmainform::showGridPages(bool visible) {
    for (const char* page : {"Ce_info", "Ce_Print"})
        PG_PatientInfo->setTabVisible(PG_PatientInfo->indexOf(findChild<QWidget*>(QString::fromUtf8(page))),
                                      visible);
}

// Serves both the menu and a type change from code. Nothing shared is written until the row has
// been read, and the type is set before the trees are loaded.
void Tmainform::applyExamTypeRowValues(const QString& type, bool fromMenu) {
    ExamTypeValues& et = examTypeValues();
    ExamTypeRow row;
    if (!readTypeRow(type, row)) {
        if (fromMenu)
            tickExamTypeItem(et.CurrentExamType);
        return;
    }
    tickExamTypeItem(type);
    // With an examination in hand the type is the one of the window's templates and of the next
    // registration: the examination keeps the type it was registered with, and a grid examination
    // its grid tables (their use is the examination's, set by its opening).
    const bool examInHand = !ExamInHand().Held().IsEmpty();
    et.CurrentExamType = type;
    et.ArchivePrefix = row.archivePrefix.trimmed();
    et.NumberPrefix = et.ArchivePrefix;
    // A change of type keeps the model shown in the box instead of the default model of the row,
    // which LoadExamTypeRow takes.
    et.CurrentModel = currentModelText();
    et.ReportTitle = row.reportTitle;
    et.DiagramPictureFile = row.diagramPicture;
    loadDiagramPicture(row.diagramPicture);
    if (!examInHand)
        et.TypeUsesGrid = row.useGrid;
    et.TypeUsesDiagram = row.useDiagram;
    et.TypeUsesStopwatch = row.useStopwatch;
    setCurrentModelText(et.CurrentModel);

    ReloadTemplateTree();
    LoadMarkerTexts();
    LoadPhraseTree(type);

    setCurrentModelText(et.CurrentModel);
    if (auto* field = qobject_cast<QLineEdit*>(fieldForColumn(QStringLiteral("检查类型")));
        field && !examInHand)
        field->setText(et.CurrentExamType);
    setCaption(ExamTypeCaption(type, mainSettings().ThisRoomName));
}

// Applies a smaller set of values than the menu does: the grid flag is set without regard to an
// examination in hand, the model comes from the configuration, and the menu tick and the template
// tree stay as they are.
void Tmainform::ApplyExamTypeSettings(const QString& type) {
    ExamTypeRow row;
    // An empty type is passed over silently; handing it to readTypeRow could bring up a warning.
    if (type.isEmpty() || !readTypeRow(type, row))
        return;
    ExamTypeValues& et = examTypeValues();
    et.ArchivePrefix = row.archivePrefix; // as stored, not trimmed
    et.ReportTitle = row.reportTitle;
    et.CurrentModel =
        GlobalConfig().ReadString(QStringLiteral("默认"), QStringLiteral("仪器类别"), QString());
    et.TypeUsesGrid = row.useGrid;
    showGridPages(et.TypeUsesGrid);
    // An examination of another type brings that type's phrase tree.
    const bool otherType = et.CurrentExamType != type;
    // otherType has to be worked out before this assignment, after which the two names are always
    // equal.
    et.CurrentExamType = type;
    if (otherType)
        LoadPhraseTree(type);
    setCaption(ExamTypeCaption(type, mainSettings().ThisRoomName));
}

// Fills the type values from the row, including its default model, and switches the grid pages and
// the stopwatch panel. The menu tick, the trees and the caption are left alone.
void Tmainform::LoadExamTypeRow(const QString& type) {
    ExamTypeRow row;
    if (!readTypeRow(type, row))
        return;
    ExamTypeValues& et = examTypeValues();
    et.ArchivePrefix = row.archivePrefix.trimmed();
    et.NumberPrefix = et.ArchivePrefix;
    et.ReportTitle = row.reportTitle;
    et.CurrentModel = row.defaultModel.trimmed();
    et.DiagramPictureFile = row.diagramPicture;
    loadDiagramPicture(row.diagramPicture);
    et.TypeUsesGrid = row.useGrid;
    showGridPages(et.TypeUsesGrid);
    et.TypeUsesDiagram = row.useDiagram;
    et.TypeUsesStopwatch = row.useStopwatch;
    Panel_CapTimerJS->setVisible(et.TypeUsesStopwatch);
    et.CurrentExamType = type;
}

QString Tmainform::ReadArchivePrefix(const QString& type) {
    // The leading :: is needed, because inside the class the bare name finds this member and hides
    // the free function with two arguments.
    return ::ReadArchivePrefix(database(), type);
}

// ---- quit and close ----

void Tmainform::ClearRoomStatus(const QString& room) {
    // Logged before the call, so that a failing attempt also leaves a trace. Exceptions go to the
    // caller; the start and the quit each catch them and carry on.
    DayLogWrite(QStringLiteral("执行存储过程:sp_cleareCapAndWriteStatus ") + room);
    m_peers->ClearRoomMarks(database(), room);
}

void Tmainform::clearMarksOfEarlierRun() {
    // A room that starts holds nothing: the marks of a run that ended without quitting (a crash, a
    // power cut) would keep the other rooms out of those examinations all day.
    try {
        ClearRoomStatus(mainSettings().ThisRoomName);
    } catch (const std::exception& e) {
        // Caught here and not in FormShow, whose catch would skip the rest of the start-up.
        DayLogWrite(QStringLiteral("清除本诊室上次的写采状态失败: ") + what(e));
        sd::ShowWarning(
            QStringLiteral("本诊室上次运行留下的写采状态无法清除，其他诊室可能暂时无法打开这些病例:\n") +
                what(e),
            QStringLiteral("数据库"), this);
    }
}

void Tmainform::storeSplitterPositions() {
    const MainSettings& s = mainSettings();
    // A splitter never laid out (the window was not shown) keeps the stored value.
    auto first = [](QSplitter* sp, int stored) {
        const QList<int> sizes = sp->sizes();
        return sizes.size() >= 2 && sizes[0] + sizes[1] > 0 ? sizes[0] : stored;
    };
    // spliter_R stores its second part, the counterpart of the subtraction in placeSplitter: sizes
    // of 900 and 300 store 300, and at a later total of 1400 the first part becomes 1100.
    auto last = [](QSplitter* sp, int stored) {
        const QList<int> sizes = sp->sizes();
        return sizes.size() >= 2 && sizes[0] + sizes[1] > 0 ? sizes[1] : stored;
    };
    const TpubConfig cfg = GlobalConfig();
    // The writes share one try, so the first failure leaves the remaining positions as stored. It
    // is logged and does not hold up the quit.
    try {
        cfg.WriteInteger(QStringLiteral("spliter_R"), QStringLiteral("postion"),
                         last(spliter_R, s.RightSplitterPos));
        cfg.WriteInteger(QStringLiteral("Mlplter"), QStringLiteral("Postion"),
                         first(Msplter, s.MainSplitterPos));
        cfg.WriteInteger(QStringLiteral("MTreeSpliter"), QStringLiteral("Postion"),
                         first(MTreeSpliter, s.TreeSplitterPos));
        cfg.WriteInteger(QStringLiteral("CiTiaoModSpliter"), QStringLiteral("Postion"),
                         first(CiTiaoModSpliter, s.PhraseSplitterPos));
        cfg.WriteInteger(QStringLiteral("SD_Spliter"), QStringLiteral("Postion"),
                         first(SD_Spliter, s.FollowSplitterPos));
    } catch (const ConfigWriteError& e) {
        DayLogWrite(QStringLiteral("分隔条位置无法保存: ") + what(e));
    }
}

void Tmainform::QuitExecute() {
    // Stored before the question is asked, so the positions are kept even when the operator then
    // decides to stay.
    storeSplitterPositions();
    DayLogWrite(QStringLiteral("退出."));
    // close() returns false when closeEvent ignores the event, and the helper processes then keep
    // running.
    if (close())
        m_peers->KillHelperProcesses();
}

// Asked by closeEvent and by the end of a desktop session. A true result is more than an answer:
// by then the recording is stopped, the room's marks have been dealt with, and the timer and hot
// key are off, so the caller has to go on and close.
bool Tmainform::FormCloseQuery() {
    SessionValues& ss = sessionValues();
    const auto answer = sd::prompts().message(this, QMessageBox::Question, QStringLiteral("退出"),
                                              QStringLiteral("  真的要退出吗?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        ss.QuitConfirmed = false;
        return false;
    }
    // The unsaved record is offered first: a save that fails or is refused keeps the window, and
    // the room's marks stay with it.
    if (UnsavedRecordChanges()) {
        // Yes is the default here, unlike in the two quit questions, so a hasty Enter saves the
        // record and does not end the program.
        const auto save = sd::prompts().message(
            this, QMessageBox::Warning, QStringLiteral("提示"),
            QStringLiteral("病人资料已修改，尚未保存，是否保存?\r\n\r\n[是] 保存！\r\n[否] 不保存！"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        // A save that fails (a full disk, the database away) was told; the operator decides whether
        // the quit goes on without it or the program stays for another try.
        if (save == QMessageBox::Yes && !m_peers->SaveRecord(this) &&
            sd::prompts().message(
                this, QMessageBox::Warning, QStringLiteral("退出"),
                QStringLiteral("病人资料没有保存。\r\n\r\n[是] 仍然退出，未保存的修改将丢失！\r\n[否] "
                               "返回程序，稍后再保存！"),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            // Nothing has been stopped or cleared up to this point, so the operator can work on
            // and save later.
            ss.QuitConfirmed = false;
            return false;
        }
    }
    // A recording still running is finished first, as when its examination leaves the hand: its
    // file closed and off the list of unfinished ones, its stop in the day log.
    if (RecordingRuns())
        ActRecord_StopExecute();
    // A confirmed quit always ends the program: what cannot be cleared is said, not a reason to stay.
    try {
        // Comes after the save and the end of the recording: the marks keep other rooms out of the
        // examination until its data is written.
        ClearRoomStatus(mainSettings().ThisRoomName);
    } catch (const std::exception& e) {
        const QString text =
            QStringLiteral("本诊室的采集与写报告状态未能清除，程序仍将退出。\n") + FailureText(e);
        // The message has line breaks for the dialog; they become spaces so that the log entry
        // stays on one line.
        DayLogWrite(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        sd::ShowWarning(text, QStringLiteral("退出"), this);
    }
    Timer_CapImageCont->stop();
    ss.QuitConfirmed = true;
    unregisterCaptureHotKey();
    return true;
}

// Runs after FormCloseQuery has agreed and releases the devices.
void Tmainform::FormClose() {
    m_peers->SendToExternalCapture(QStringLiteral("exit^close"));
    // Closed before the capture, so that a foot switch cannot ask for a still from a device that
    // is being shut down.
    CloseFootSwitchPorts();
    // Stops the DirectShow preview, closes the DGC133 capture window; nothing for the other cards.
    m_peers->CloseCapture(this);
}

void Tmainform::closeEvent(QCloseEvent* e) {
    if (!FormCloseQuery()) {
        // Ignoring the event keeps the window open and makes close() return false to QuitExecute.
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}
