/*
 * Holds two constant tables of setting keys with their types and default texts, and reads the keys
 * through TpubConfig. SettingKey::Read converts the default text to the key's type and hands it to
 * the configuration's matching read function. CatalogueBool, CatalogueInteger and CatalogueText
 * look up one key of the first table and read it afresh at each call, whereas
 * ReadSettingsCatalogue reads that whole table into a CatalogueValues, which later changes of the
 * configuration do not reach. Lookups ignore case in both section and key.
 */
#include "core/settingscatalogue.h"

#include <array>

namespace {

using enum SettingType;

// Reading order of the main window's creation.
constexpr std::array kCatalogue = std::to_array<SettingKey>({
    {u"动态放大", u"B_Dtfd_use", Bool, u"0", "the tiles' hover zoom is used"},
    {u"动态放大", u"B_dtfd_StaticPostion", Bool, u"0", "the hover zoom window stays at a fixed place"},
    {u"动态放大", u"i_Dtfd_left", Integer, u"0", "left of the hover zoom window"},
    {u"动态放大", u"i_Dtfd_Top", Integer, u"0", "top of the hover zoom window"},
    {u"动态放大", u"i_dtfd_Width", Integer, u"400", "width of the hover zoom window"},
    {u"动态放大", u"i_Dtfd_Height", Integer, u"300", "height of the hover zoom window"},
    {u"登记", u"登记模块", Integer, u"0", "0 the queue window, 1 the registration list"},
    {u"登记", u"叫号屏ip", Text, u"127.0.0.1", "host of the queue-calling server"},
    {u"登记", u"叫号屏port", Integer, u"8190", "port of the queue-calling server"},
    {u"登记", u"叫号屏启用", Bool, u"0", "the calling-server link is used"},
    {u"UI", u"B_ShowHistoryButton", Bool, u"0", "toolbar button \"历史病例\" visible"},
    {u"UI", u"B_ShowDengJiListButton", Bool, u"0", "toolbar button \"登记列表\" visible"},
    {u"UI", u"B_ShowSqdButton", Bool, u"0", "toolbar button \"申请单\" visible"},
    {u"NewPatient", u"Disable_inputWhenNew", Bool, u"0", "entry rule of the patient form"},
    {u"log", u"path", Text, u"d:\\log", "DayLogDir"},
    {u"udp", u"ip", Text, u"127.0.0.1", "host of the image service program Kestrel"},
    {u"udp", u"port", Integer, u"5600", "port of Kestrel"},
    {u"RoomScreen", u"B_useRoomScreen", Bool, u"0", "the room door screen is used"},
    {u"RoomScreen", u"S_RoomScreenIp", Text, u"", "host of the door screen"},
    {u"RoomScreen", u"I_RoomScreenPort", Integer, u"8000", "port of the door screen"},
    {u"RoomScreen", u"s_RoomScreenMask", Text, u"", "door-screen text pattern"},
    {u"RoomScreen", u"S_RoomScreenMask_Tips", Text, u"", "door-screen tip text"},
    {u"RoomScreen", u"S_RoomScreenHint", Text, u"", "door-screen hint text"},
    {u"His", u"UseHisPort", Bool, u"0", "the hospital bridge library is used"},
    {u"His", u"B_his_Return", Bool, u"0", "results are returned to the hospital system after printing"},
    // The hospital's web server is site data; this machine stands in for it until the site names it.
    {u"His", u"sqdaddress", Text, u"http://127.0.0.1:8888/SqdInfo.aspx?sqdid=%sqd_id%",
     "requisition page address, with %sqd_id%"},
    {u"His", u"B_TiJian_Return", Bool, u"0", "results are returned to the health-check service"},
    {u"默认", u"jchasmzh", Bool, u"1", "shown and written by the settings dialog only"},
    {u"todaylst", u"disableedit", Bool, u"0", "shown and written by the settings dialog"},
    {u"VideoPlay", u"AutoPlay", Bool, u"0", "recordings play on selection"},
    {u"PACS", u"AfterPrint_SendData", Bool, u"0", "HealthCheckService is created and used after printing"},
    {u"Mlplter", u"Postion", Integer, u"769", "position of the splitter Msplter"},
    {u"MTreeSpliter", u"Postion", Integer, u"279", "position of the splitter MTreeSpliter"},
    {u"CiTiaoModSpliter", u"Postion", Integer, u"324", "position of the splitter CiTiaoModSpliter"},
    {u"SD_Spliter", u"Postion", Integer, u"310", "position of the splitter SD_Spliter"},
    {u"Videopanel", u"宽高比", Integer, u"0", "aspect ratio of the live picture"},
    {u"Videopanel", u"自定义宽", Integer, u"720", "custom width of the live picture"},
    {u"Videopanel", u"自定义高", Integer, u"576", "custom height of the live picture"},
    {u"默认", u"DisplayCapPreView", Bool, u"0", "the capture preview tile is shown"},
    {u"Cap", u"UseTimeJG", Bool, u"1", "a minimum time between stills applies"},
    {u"cap", u"cap_TimeJG", Integer, u"500", "that minimum time in milliseconds"},
    {u"cap", u"dgc133capLog", Bool, u"0", "logging of the DGC133 capture window"},
    {u"cap", u"dgc133cap_useNeiFunc", Bool, u"1", "DGC133 capture variant"},
    {u"UI", u"TAB_HIS", Text, u"危机值", "caption of the page Tab_His"},
    {u"UI", u"JCP_His", Text, u"危机值", "caption of the panel JCP_His"},
    {u"sdk3000", u"CapDelay", Integer, u"500", "CaptureSettleMs"},
    {u"cap", u"AutoDisplayCapedFangdaFormWhenNewPatient", Bool, u"0",
     "the enlarged-still window opens for a new examination"},
    {u"cap", u"tmpScreenWidth", Integer, u"768", "size of the DGC133 capture window"},
    {u"cap", u"tmpScreenHeight", Integer, u"576", "size of the DGC133 capture window"},
    {u"Image", u"B_ImgTag", Bool, u"0", "stills carry a time or number stamp"},
    {u"skin", u"use", Bool, u"1", "shown and written by the settings dialog only"},
    {u"skin", u"skinfiles", Text, u"", "shown and written by the settings dialog only"},
    {u"spliter_R", u"postion", Integer, u"200", "position of the splitter spliter_R"},
    {u"DGc133", u"Reinit", Bool, u"0", "DGC133 re-initialisation"},
    {u"VideoRecord", u"Wdm_RenderIndex", Integer, u"0", "the WDM renderer value"},
    {u"科室", u"科室名称", Text, u"内窥镜室", "this department's name for pathology requisitions"},
    {u"科室", u"科室代码", Text, u"", "this department's code for pathology requisitions"},
    {u"Print", u"showDialog", Bool, u"0", "the printer dialog is shown when printing"},
    {u"Print", u"showPrintView", Bool, u"0", "picture printing shows a preview"},
    {u"HOST", u"机器名称", Text, u"胃镜一室", "ThisRoomName"},
    {u"Edit", u"Modadds", Bool, u"0", "the check box \"追加\""},
    {u"VideoType", u"VideoType", Integer, u"0", "CardType (0 to 6)"},
    {u"edit", u"poitcitiao", Bool, u"1", "the menu item \"关闭词条点选功能\" is ticked"},
    {u"默认", u"HideHP", Bool, u"0", "the HP label and field are hidden"},
    {u"FanLouFeiSys", u"Use", Bool, u"0", "the fee-control link is used"},
    {u"PrinterPaper", u"wysiwyg", Bool, u"0", "report option"},
    {u"PrinterPaper", u"DontDisplayBiaoZhu", Bool, u"0", "report option"},
    {u"Images", u"fangda", Bool, u"0",
     "read, then the check box \"图片动态放大预览\" starts unticked whatever the file holds"},
    {u"默认", u"demo", Bool, u"1", "DemoMode"},
    {u"PrinterPaper", u"paper", Text, u"A4", "the report paper size"},
    {u"Capcount", u"count", Integer, u"70", "StillCapacity"},
    {u"caphotkey", u"key", Integer, u"113", "virtual-key code of the capture hot key (113 is F2)"},
    {u"VideoButton", u"visible", Bool, u"1", "the recording actions are visible"},
    {u"默认", u"检查号日期格式", Text, u"YYYYMM", "ExamNumberDateFormat"},
    {u"FootSwich", u"Record", Bool, u"1", "shown and written by the settings dialog; starts nothing"},
    {u"FootSwich", u"DownTime_Start", Integer, u"6",
     "seconds of the recording timer TimerRecord, which starts nothing"},
    {u"Alarm", u"CapBeep", Bool, u"0", "tone before a foot-switch still"},
    {u"Alarm", u"RecordBeep", Bool, u"0", "shown and written by the settings dialog only"},
    {u"Alarm", u"RecordSpeaker", Bool, u"0", "tone variant of recording"},
    {u"wmv", u"prxfile", Text, u"", "read only when CardType is 5"},
    {u"wmv", u"usedDevice", Text, u"Default_Video_Device", "read only when CardType is 5"},
});

// Kept apart from kCatalogue: keys held only here are not found by the Catalogue functions and are
// not in a CatalogueValues. The workstation name is in both tables with different defaults, 胃镜一室
// under "HOST" there and 内镜一室 under "Host" here, so the table it is taken from matters.
constexpr std::array kOther = std::to_array<SettingKey>({
    {u"host", u"本地运行", Bool, u"0", "RunLocal: Connect_Local.udl instead of Connect_Remote.udl"},
    {u"Host", u"机器名称", Text, u"内镜一室",
     "the workstation name of the enrolment and of its row in 系统设置"},
    {u"默认", u"仪器类别", Text, u"", "the instrument class at the first showing"},
    {u"videoType", u"ImageFormat", Text, u"jpg", "the file type of stills"},
    {u"Cut", u"top", Integer, u"0", "top of the crop rectangle"},
    {u"Cut", u"left", Integer, u"0", "left of the crop rectangle"},
    {u"Cut", u"width", Integer, u"400", "width of the crop rectangle"},
    {u"Cut", u"height", Integer, u"400", "height of the crop rectangle"},
});

// The hash key of CatalogueValues: "Cap" and "UseTimeJG" give "cap/usetimejg". Storing and looking
// up must both go through this function, or differently cased names would miss each other.
QString id(QStringView section, QStringView key) {
    return section.toString().toLower() + QLatin1Char('/') + key.toString().toLower();
}

// Searches from the top, so the first match wins. The pointer leads into the constant table and
// stays valid for the whole run.
const SettingKey* findIn(std::span<const SettingKey> table, QStringView section, QStringView key) {
    for (const SettingKey& k : table)
        if (section.compare(QStringView(k.section), Qt::CaseInsensitive) == 0 &&
            key.compare(QStringView(k.key), Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

// Searches kCatalogue only and demands the exact type: asking for "cap_TimeJG" as Bool is refused
// although its number could be converted.
const SettingKey* catalogueKey(QStringView section, QStringView key, SettingType type) {
    const SettingKey* k = findIn(kCatalogue, section, key);
    Q_ASSERT_X(k && k->type == type, "settings catalogue", "key not in the catalogue or of another type");
    // Where asserts are compiled out, the same check yields nullptr, and the callers turn that
    // into false, 0 or an empty string.
    return k && k->type == type ? k : nullptr;
}

} // namespace

// Goes through the number, so "1" is true and "0" is false; a default that is no number counts as
// 0 and gives false.
bool SettingKey::DefaultBool() const {
    return DefaultInteger() != 0;
}

int SettingKey::DefaultInteger() const {
    bool ok = false;
    const int v = TpubConfig::ParseInteger(DefaultText(), &ok);
    // The parsed value counts only when ok is set, so a text that does not parse, such as the "A4"
    // of a Text key, gives 0.
    return ok ? v : 0;
}

// The QVariant carries the key's own type: "cap_TimeJG" gives the int 500, not the text "500".
QVariant SettingKey::DefaultValue() const {
    switch (type) {
    case Bool:
        return DefaultBool();
    case Integer:
        return DefaultInteger();
    case Text:
        break;
    }
    // Text keys leave the switch and end here. A type added to SettingType without a case of its
    // own would be treated as text here and in Read.
    return DefaultText();
}

// The default is converted first and passed along, so a missing key reads as the table says:
// "CapDelay" gives 500. The type of the result matches DefaultValue, which lets the two be
// compared directly.
QVariant SettingKey::Read(const TpubConfig& cfg) const {
    switch (type) {
    case Bool:
        return cfg.ReadBool(Section(), Key(), DefaultBool());
    case Integer:
        return cfg.ReadInteger(Section(), Key(), DefaultInteger());
    case Text:
        break;
    }
    return cfg.ReadString(Section(), Key(), DefaultText());
}

// A view of the static table, not a copy; it can be kept for as long as the program runs.
std::span<const SettingKey> SettingsCatalogue() {
    return kCatalogue;
}
std::span<const SettingKey> OtherStartSettings() {
    return kOther;
}

// The catalogue is searched first, so a key in both tables gives the catalogue's entry: "host"
// with "机器名称" returns the row whose default is 胃镜一室, never the one in kOther.
const SettingKey* FindSetting(QStringView section, QStringView key) {
    if (const SettingKey* k = findIn(kCatalogue, section, key))
        return k;
    return findIn(kOther, section, key);
}

// catalogueKey has already checked the type, so Read returns a bool and toBool() loses nothing.
// The integer and text versions below rely on the same check.
bool CatalogueBool(const TpubConfig& cfg, QStringView section, QStringView key) {
    const SettingKey* k = catalogueKey(section, key, Bool);
    return k ? k->Read(cfg).toBool() : false;
}

int CatalogueInteger(const TpubConfig& cfg, QStringView section, QStringView key) {
    const SettingKey* k = catalogueKey(section, key, Integer);
    return k ? k->Read(cfg).toInt() : 0;
}

QString CatalogueText(const TpubConfig& cfg, QStringView section, QStringView key) {
    const SettingKey* k = catalogueKey(section, key, Text);
    return k ? k->Read(cfg).toString() : QString();
}

// Reads in table order, but the hash does not keep that order. Two rows whose names differ only in
// case would share one entry, the later replacing the earlier, and size() would fall below the
// number of rows.
CatalogueValues ReadSettingsCatalogue(const TpubConfig& cfg) {
    CatalogueValues v;
    for (const SettingKey& k : kCatalogue)
        v.m_values.insert(id(QStringView(k.section), QStringView(k.key)), k.Read(cfg));
    return v;
}

// Knows only what ReadSettingsCatalogue stored: a key of kOther alone, or any key asked of a
// default-constructed object, fails the assert. Without asserts the result is an invalid QVariant,
// which the typed getters below turn into false, 0 or an empty string.
QVariant CatalogueValues::Value(QStringView section, QStringView key) const {
    auto it = m_values.constFind(id(section, key));
    Q_ASSERT_X(it != m_values.constEnd(), "settings catalogue", "key not in the catalogue");
    return it != m_values.constEnd() ? *it : QVariant();
}
// Unlike CatalogueBool, this does not check the key's type but converts: an Integer key holding
// 500 reads as true.
bool CatalogueValues::Bool(QStringView section, QStringView key) const {
    return Value(section, key).toBool();
}
// A Bool key reads as 0 or 1 here, and a text that is no number as 0.
int CatalogueValues::Integer(QStringView section, QStringView key) const {
    return Value(section, key).toInt();
}
// Numbers come back as decimal text, but a Bool key gives "true" or "false", not the "1" or "0" of
// the table.
QString CatalogueValues::Text(QStringView section, QStringView key) const {
    return Value(section, key).toString();
}
