/*
 * Holds the four program-wide value structs and reads one kind of them, the settings, from the
 * configuration. Each accessor returns a reference to the one object, so a change made through it
 * is seen by later readers. ReadMainSettings leaves these objects alone: it fills a new struct and
 * returns it, and the values count program-wide only once the caller has stored them through
 * mainSettings().
 */
#include "core/mainvalues.h"

#include "core/examinhand.h"

#include "core/pubconfig.h"
#include "core/settingscatalogue.h"

namespace {
// Built before main runs, but in no fixed order against the globals of other source files, so the
// constructor of such a global must not read them.
MainSettings g_settings;
StationValues g_station;
ExamTypeValues g_examType;
SessionValues g_session;
} // namespace

// Keep the result as a reference: a change to a copy of the struct does not reach the shared one.
MainSettings& mainSettings() {
    return g_settings;
}
StationValues& stationValues() {
    return g_station;
}
ExamTypeValues& examTypeValues() {
    return g_examType;
}
SessionValues& sessionValues() {
    return g_session;
}

// Assigns into the same objects, so references taken earlier stay valid and then show the
// defaults. The examination in hand is not part of these structs, hence the separate call at the
// end.
void ResetMainValues() {
    g_settings = MainSettings();
    g_station = StationValues();
    g_examType = ExamTypeValues();
    g_session = SessionValues();
    ResetExamHolders();
}

MainSettings ReadMainSettings(const TpubConfig& c) {
    MainSettings s;
    // The three readers assign whatever the catalogue functions return, so a field's initialiser
    // in MainSettings does not survive the read. fromUtf8 is needed because sections and keys hold
    // Chinese text.
    auto b = [&c](const char* sec, const char* key, bool& v) {
        v = CatalogueBool(c, QString::fromUtf8(sec), QString::fromUtf8(key));
    };
    auto i = [&c](const char* sec, const char* key, int& v) {
        v = CatalogueInteger(c, QString::fromUtf8(sec), QString::fromUtf8(key));
    };
    auto t = [&c](const char* sec, const char* key, QString& v) {
        v = CatalogueText(c, QString::fromUtf8(sec), QString::fromUtf8(key));
    };
    // Defaults come from the catalogue table; the order is the catalogue's.
    b("动态放大", "B_Dtfd_use", s.DynamicsViewFormUsed);
    // "Postion" is part of the key's name here and in the splitter sections below; a corrected
    // spelling would ask for a different key.
    b("动态放大", "B_dtfd_StaticPostion", s.DynamicsViewFormUseStaticPostion);
    i("动态放大", "i_Dtfd_left", s.DynamicsViewFormLeft);
    i("动态放大", "i_Dtfd_Top", s.DynamicsViewFormTop);
    i("动态放大", "i_dtfd_Width", s.DynamicsViewFormWidth);
    i("动态放大", "i_Dtfd_Height", s.DynamicsViewFormHeight);
    i("登记", "登记模块", s.RegistrationModule);
    t("登记", "叫号屏ip", s.CallingServerHost);
    i("登记", "叫号屏port", s.CallingServerPort);
    b("登记", "叫号屏启用", s.CallingScreenEnabled);
    b("UI", "B_ShowHistoryButton", s.ShowHistoryButton);
    b("UI", "B_ShowDengJiListButton", s.ShowDengJiListButton);
    b("UI", "B_ShowSqdButton", s.ShowSqdButton);
    b("NewPatient", "Disable_inputWhenNew", s.DisableInputWhenNew);
    t("log", "path", s.LogPath);
    t("udp", "ip", s.ImageServiceHost);
    i("udp", "port", s.ImageServicePort);
    b("RoomScreen", "B_useRoomScreen", s.UseRoomScreen);
    t("RoomScreen", "S_RoomScreenIp", s.RoomScreenHost);
    i("RoomScreen", "I_RoomScreenPort", s.RoomScreenPort);
    t("RoomScreen", "s_RoomScreenMask", s.RoomScreenMask);
    t("RoomScreen", "S_RoomScreenMask_Tips", s.RoomScreenMaskTips);
    t("RoomScreen", "S_RoomScreenHint", s.RoomScreenHint);
    b("His", "UseHisPort", s.UseHisPort);
    b("His", "B_his_Return", s.HisReturn);
    t("His", "sqdaddress", s.RequisitionAddress);
    b("His", "B_TiJian_Return", s.HealthCheckReturn);
    // Keys of the section 默认 are spread over this list (DisplayCapPreView, HideHP, demo and
    // 检查号日期格式 follow later), so the neighbouring lines do not tell a key's section.
    b("默认", "jchasmzh", s.ExamNumberAsOutpatient);
    b("todaylst", "disableedit", s.TodayListDisableEdit);
    b("VideoPlay", "AutoPlay", s.VideoAutoPlay);
    b("PACS", "AfterPrint_SendData", s.AfterPrintSendData);
    i("Mlplter", "Postion", s.MainSplitterPos);
    i("MTreeSpliter", "Postion", s.TreeSplitterPos);
    i("CiTiaoModSpliter", "Postion", s.PhraseSplitterPos);
    i("SD_Spliter", "Postion", s.FollowSplitterPos);
    i("Videopanel", "宽高比", s.AspectRatio);
    i("Videopanel", "自定义宽", s.CustomWidth);
    i("Videopanel", "自定义高", s.CustomHeight);
    b("默认", "DisplayCapPreView", s.DisplayCapPreView);
    // Section names vary in their capitals, Cap here and cap on the next line, Edit and edit
    // further down; each is handed to the catalogue as written.
    b("Cap", "UseTimeJG", s.UseCaptureInterval);
    i("cap", "cap_TimeJG", s.CaptureIntervalMs);
    b("cap", "dgc133capLog", s.Dgc133CapLog);
    b("cap", "dgc133cap_useNeiFunc", s.Dgc133UseInnerFunc);
    t("UI", "TAB_HIS", s.HisTabCaption);
    t("UI", "JCP_His", s.HisPanelCaption);
    i("sdk3000", "CapDelay", s.CaptureSettleMs);
    b("cap", "AutoDisplayCapedFangdaFormWhenNewPatient", s.AutoShowEnlargedStill);
    i("cap", "tmpScreenWidth", s.Dgc133ScreenWidth);
    i("cap", "tmpScreenHeight", s.Dgc133ScreenHeight);
    b("Image", "B_ImgTag", s.StillStamp);
    b("skin", "use", s.SkinUse);
    t("skin", "skinfiles", s.SkinFiles);
    i("spliter_R", "postion", s.RightSplitterPos);
    b("DGc133", "Reinit", s.Dgc133Reinit);
    i("VideoRecord", "Wdm_RenderIndex", s.WdmRenderIndex);
    t("科室", "科室名称", s.PathologyDeptName);
    t("科室", "科室代码", s.PathologyDeptCode);
    b("Print", "showDialog", s.PrintShowDialog);
    b("Print", "showPrintView", s.PrintShowPreview);
    t("HOST", "机器名称", s.ThisRoomName);
    b("Edit", "Modadds", s.TemplateAppendFlag);
    // Has to be read before the test for card type 5 below, which looks at this field.
    i("VideoType", "VideoType", s.CardType);
    b("edit", "poitcitiao", s.PhrasePickOff);
    b("默认", "HideHP", s.HideHP);
    b("FanLouFeiSys", "Use", s.FeeControlUsed);
    b("PrinterPaper", "wysiwyg", s.PaperWysiwyg);
    b("PrinterPaper", "DontDisplayBiaoZhu", s.DontDisplayDiagram);
    b("Images", "fangda", s.ImageZoomStored);
    b("默认", "demo", s.DemoMode);
    t("PrinterPaper", "paper", s.PaperSize);
    i("Capcount", "count", s.StillCapacity);
    i("caphotkey", "key", s.CaptureHotKey);
    b("VideoButton", "visible", s.RecordActionsVisible);
    t("默认", "检查号日期格式", s.ExamNumberDateFormat);
    b("FootSwich", "Record", s.FootRecord);
    i("FootSwich", "DownTime_Start", s.RecordTimerSeconds);
    b("Alarm", "CapBeep", s.CapBeep);
    b("Alarm", "RecordBeep", s.RecordBeep);
    b("Alarm", "RecordSpeaker", s.RecordSpeaker);
    // With another card type these two fields are not read and keep their initialisers: an empty
    // WmvProfileFile and "Default_Video_Device" in WmvDevice.
    if (s.CardType == 5) {
        t("wmv", "prxfile", s.WmvProfileFile);
        t("wmv", "usedDevice", s.WmvDevice);
    }
    // A capacity below zero would make the strip's array impossible.
    if (s.StillCapacity < 0)
        s.StillCapacity = 0;
    return s;
}
