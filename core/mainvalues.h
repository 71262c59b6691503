// Program-wide values of the main window, one struct per topic. They are filled by the main window's
// creation (the settings of VQset.ini), by its first showing (the workstation's row and site values)
// and by applying an examination type, and live until the program ends.
#pragma once

#include <QString>
#include <QStringList>

class TpubConfig;

// The settings read when the main window is created, in the order they are read.
struct MainSettings {
    // [动态放大] hover zoom of the tiles
    bool DynamicsViewFormUsed = false;
    bool DynamicsViewFormUseStaticPostion = false;
    int DynamicsViewFormLeft = 0;
    int DynamicsViewFormTop = 0;
    int DynamicsViewFormWidth = 400;
    int DynamicsViewFormHeight = 300;
    // [登记]
    int RegistrationModule = 0; // 0 the queue window, 1 the registration list
    QString CallingServerHost = QStringLiteral("127.0.0.1");
    int CallingServerPort = 8190;
    bool CallingScreenEnabled = false;
    // [UI] toolbar buttons
    bool ShowHistoryButton = false;
    bool ShowDengJiListButton = false;
    bool ShowSqdButton = false;
    bool DisableInputWhenNew = false;
    QString LogPath = QStringLiteral("d:\\log"); // mapped into DayLogDir
    // [udp] the image service program
    QString ImageServiceHost = QStringLiteral("127.0.0.1");
    int ImageServicePort = 5600;
    // [RoomScreen]
    bool UseRoomScreen = false;
    QString RoomScreenHost;
    int RoomScreenPort = 8000;
    QString RoomScreenMask;
    QString RoomScreenMaskTips;
    QString RoomScreenHint;
    // [His]
    bool UseHisPort = false;
    bool HisReturn = false;
    QString RequisitionAddress; // no hospital server built in
    bool HealthCheckReturn = false;
    bool ExamNumberAsOutpatient = true; // [默认] jchasmzh
    bool TodayListDisableEdit = false;
    bool VideoAutoPlay = false;
    bool AfterPrintSendData = false;
    // splitter positions
    int MainSplitterPos = 769;   // Msplter
    int TreeSplitterPos = 279;   // MTreeSpliter
    int PhraseSplitterPos = 324; // CiTiaoModSpliter
    int FollowSplitterPos = 310; // SD_Spliter
    // [Videopanel]
    int AspectRatio = 0;
    int CustomWidth = 720;
    int CustomHeight = 576;
    bool DisplayCapPreView = false;
    bool UseCaptureInterval = true;
    int CaptureIntervalMs = 500;
    bool Dgc133CapLog = false;
    bool Dgc133UseInnerFunc = true;
    QString HisTabCaption = QStringLiteral("危机值");
    QString HisPanelCaption = QStringLiteral("危机值");
    int CaptureSettleMs = 500;
    bool AutoShowEnlargedStill = false;
    int Dgc133ScreenWidth = 768;
    int Dgc133ScreenHeight = 576;
    bool StillStamp = false; // [Image] B_ImgTag
    bool SkinUse = true;
    QString SkinFiles;
    int RightSplitterPos = 200; // spliter_R
    bool Dgc133Reinit = false;
    int WdmRenderIndex = 0;
    QString PathologyDeptName = QStringLiteral("内窥镜室");
    QString PathologyDeptCode;
    bool PrintShowDialog = false;
    bool PrintShowPreview = false;
    QString ThisRoomName = QStringLiteral("胃镜一室");
    bool TemplateAppendFlag = false; // [Edit] Modadds, the box "追加"
    int CardType = 0;                // 0 to 6
    bool PhrasePickOff = true;       // [edit] poitcitiao, the item "关闭词条点选功能"
    bool HideHP = false;
    bool FeeControlUsed = false;
    bool PaperWysiwyg = false;
    bool DontDisplayDiagram = false;
    bool ImageZoomStored = false; // [Images] fangda: read, but the zoom box always starts off
    bool DemoMode = true;
    QString PaperSize = QStringLiteral("A4");
    int StillCapacity = 70;
    int CaptureHotKey = 113; // a Windows virtual-key code; 113 is F2
    bool RecordActionsVisible = true;
    QString ExamNumberDateFormat = QStringLiteral("YYYYMM");
    bool FootRecord = true;
    int RecordTimerSeconds = 6; // [FootSwich] DownTime_Start
    bool CapBeep = false;
    bool RecordBeep = false;
    bool RecordSpeaker = false;
    QString WmvProfileFile;                                     // only with CardType 5
    QString WmvDevice = QStringLiteral("Default_Video_Device"); // only with CardType 5
};

// Reads every setting of the catalogue through cfg, in the catalogue's order.
MainSettings ReadMainSettings(const TpubConfig& cfg);

// The image roots of ServerConfig: local ("本地路径") and server ("影像路径"), no trailing separator.
struct ImageRoots {
    QString local;
    QString server;
};

struct CropRectangle {
    int top = 0;
    int left = 0;
    int width = 400;
    int height = 400;
};

// Values of this workstation set by the first showing.
struct StationValues {
    QString StationRoomName; // [Host] 机器名称 with the default 内镜一室: the row of 系统设置
    ImageRoots TSavePath;    // the image roots of ServerConfig
    QString HospitalName;
    QString WorkstationDepartment;
    QStringList PermittedExamTypes;
    QString ProgramTitle;
    QString StillImageFormat = QStringLiteral("jpg");
    CropRectangle CropRect;
    QStringList ExamDoctors;        // the field 检查医生 and 打印者
    QStringList SendingDepartments; // the field 送检科室
};

// The current examination type and the values it brings.
struct ExamTypeValues {
    QString CurrentExamType;
    QString ArchivePrefix;
    QString NumberPrefix = QStringLiteral("NJ");
    QString ReportTitle;
    QString CurrentModel;
    QString DiagramPictureFile;
    bool TypeUsesGrid = false;
    bool TypeUsesDiagram = false;
    bool TypeUsesStopwatch = false;
};

// State of this run that several windows read.
struct SessionValues {
    QString StartExamType;    // the first command-line argument
    bool EditAllowed = false; // read and changed through EditAllowed(), SetEditAllowed(), ClearEditAllowed()
    bool QuitConfirmed = false;
    // The examination in hand and its folder: ExamInHand() (core/examinhand.h).
};

MainSettings& mainSettings();
StationValues& stationValues();
ExamTypeValues& examTypeValues();
SessionValues& sessionValues();
// Back to the state before the main window's creation (tests).
void ResetMainValues();
