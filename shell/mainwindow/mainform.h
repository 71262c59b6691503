// The main examination window. Its creation reads the settings into the program-wide values and lays
// out every area (live video, image strip, print tiles, memos, day list, record fields); its first
// showing makes it a working station; quitting and closing end the program in a fixed order.
// Every named control carries its name as objectName, so the other windows and the tests find it.
#pragma once

#include "core/dayrange.h"
#include "core/examinhand.h"
#include "core/feeconfirmhost.h"

#include <QAction>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QVariant>
#include <QVector>
#include <functional>

class CallingServerLink;
class MainCapture;
class MainRecording;
class QueueHost;
class RoomScreenLink;
class TQueueFrom;
class TDengJiForm;
class MainWindowPeers;
class RecordWiring;
class PhraseWiring;
class PickerWiring;
class TJCBWForm;
class PrintWiring;
class TIMagePanelRVN;
class StillService;
class FootSwitches;
class TCapedImgFangdaForm;
class TSecondVideoScreen;
class TCapHouTaiForm;
class TVG_SecondDisplaySetForm;
namespace sd {
class GlobalHotKey;
class WindowMessageServer;
} // namespace sd
class TImageStrip;
class QActionGroup;
class TChangeJianChaoHaoFrm;
struct ExamTypeRow;
struct ScopeModelList;
struct ReturnOutcome;
class ImageServiceLink;
class TReportStateQueRenState;

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTime;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QShortcut;
class QSplitter;
class QTabWidget;
class QTableView;
class QTimer;
class QToolBar;
class QTreeWidget;
class QListWidget;
class QModelIndex;
class DayListModel;
class RecordSearchModel;
class RegistrationHost;
class TPatientForm;
class TFullGridForm;
namespace gridsheet {
class GridSheetWidget;
enum class GridTable;
} // namespace gridsheet
class SetupHost;
class MainSetupHost;
struct TcurrentCapPatientInfo;

class Tmainform : public QMainWindow, public FeeConfirmHost {
    Q_OBJECT
    friend class MainCapture;
    friend class MainRecording;

Q_SIGNALS:
    // The fee-control program answered (FeePrintAllowed holds the answer): the report preview sets
    // its print button from it.
    void feeCheckResult();

public:
    // peers: nullptr takes defaultMainWindowPeers().
    explicit Tmainform(QWidget* parent = nullptr, MainWindowPeers* peers = nullptr);
    ~Tmainform() override;

    // The window's end of the messages from the programs beside it (platform/windowmessages.h):
    // they send to the window titled kMainWindowMessageTitle. Listening starts at the first showing.
    static inline const QString kMainWindowMessageTitle = QStringLiteral("Tmainform");
    sd::WindowMessageServer* windowMessages() const { return m_windowMessages; }

    // The first showing; runs once, posted by the first show event.
    void FormShow();
    // The action "退出": stores the splitters, asks to close, ends the companion programs.
    void QuitExecute();
    // The close confirmation; true when the window may close.
    bool FormCloseQuery();
    void FormClose();

    void EnableEditing(bool value);
    void SetRecordActionsVisible(bool value);

    // Examination types.
    // Reads the types and the current type's scope models, then replaces the menu "检查设置"; a
    // failing read is told and leaves the menu as it was (false).
    bool BuildExamTypeMenu(const QString& type);
    void onJianChaMenuSelect(QAction* item);
    void DoChangeJianCjaLeixing(const QString& type);
    void ApplyExamTypeSettings(const QString& type);
    void LoadExamTypeRow(const QString& type);
    QString ReadArchivePrefix(const QString& type);

    void ReadCardCropRect(int cardType);
    // Change of 送检科室, 仪器型号 or 检查类型: the list of 送检医生 for the sending department.
    void LoadSendingDoctors();
    // "更改检查号": the counter window, made on first use and kept.
    void N13Click();
    void ClearRoomStatus(const QString& room);
    // The action "打印预览": saves the record and opens the report preview (mainform_report.cpp).
    void PrintViewExecute();
    void FitLivePanel();
    // "视频设置": the configured card's settings dialog (also in demo mode).
    void ActVideoSetExecute();

    // Small commands and the ways into the image editor and viewer (mainform_small.cpp).
    void YiJianListExecute();
    void AboutExecute();
    void HelpExecute();
    void StatusBarExecute(bool visible);
    // "系统设置": a new settings dialog, shown modally on page (its tree text or caption; 检查设置 when
    // empty), over parent (this window when none). Afterwards the type menu and the template tree
    // are read again (mainform_setup.cpp).
    void SystemSerupExecute();
    // What the settings dialog changes on this window at once (mainform_setup.cpp).
    SetupHost* SettingsHost();
    void OpenSystemSetup(const QString& page = QString(), QWidget* parent = nullptr);
    void ImageProcessExecute(const QString& path);
    void PictureViewExecute(const QString& path);
    // The image editor saved path: its tile shows the saved picture.
    void ImageFileChanged(const QString& path);

    // The connection every form's short queries run on.
    static QSqlDatabase database();

    // Site settings in ServerConfig, the viewers of the hospital's other systems, the requisition
    // page and the returns of results to the hospital (mainform_returns.cpp). A failed statement
    // shows the standard error message and returns false.
    bool ReadServerConfigValue(const QString& Name, QString& Value) override;
    bool WriteServerConfigValue(const QString& Name, const QString& Value);
    // The debug entries' returns, with the values of the examination in hand as its row holds them.
    ReturnOutcome ReturnResultToHis();
    ReturnOutcome ReturnResultToHealthCheck();
    // Values of the examination in hand as its row holds them now (ReadInHandRecord), for the
    // viewers and the sends that act for it; a row that cannot be read is told and gives false.
    bool InHandValues(const QStringList& columns, QStringList* texts);
    void N_viewPacsPatientIDClick();
    void N_Veiw_PacsAccnumClick();
    void N_ViewvistarcClick();
    void N_ViewLisResultClick();
    void N_viewEmrJiaheClick();
    void N_ViewEmrAanBoWeiClick();
    void mniN18Click();
    void mniPacs2Click();
    void mnipacs3Click();
    void mniVistarc1Click();
    void TB_viewSQDClick();
    void mniWebservices1Click();
    void mniHisWebServices1Click();

    // Report text, the record save, the examination items and the opening of an examination
    // (mainform_record.cpp).
    bool SaveInfoExecute(); // false when the save was refused or failed (the reason was shown)
    // Before another examination is opened or a new case begun: the unsaved changes of the
    // examination in hand are saved; with none in hand there is nothing to save. Changes this room
    // can no longer write (another room took the examination) are not saved again: the operator is
    // asked whether to drop them and go on, the typed texts copied to the clipboard first. False:
    // stop here, the window keeps what was typed.
    bool SaveOpenStudyFirst();
    // The examination in hand holds changes no save has written yet (RecordEdits()), and this room
    // may save them: what the save-first step, the quit question and the case archive's opener ask.
    bool UnsavedRecordChanges() const;
    // "保存病人" shows that state; called whenever it or the edit right changes.
    void ShowSaveState();
    void AddPatientExecute();
    void FixPatientExecute();
    void DBGrid1DBclick_self();
    // Opens the examination for work as the day list does: record fields, strip, template tree.
    // The opening of examination studyId (write mark, with capture also the capture mark); false when
    // it was refused (the reason was shown).
    bool OpenStudyForWork(int studyId, bool capture = false);
    // The same with the folder downloaded from the file service (record search, case archive).
    bool OpenStudyWithDownload(int studyId);
    // This room lets the examination in hand go ("非采写" on its row): its unsaved changes are saved
    // first (a failed save stops here), both marks are cleared, and the window holds no examination
    // any more: windows bound to it close, its recording stops, editing is off and the record, strip
    // and tiles are empty. False when it stopped (the reason was shown); nothing changed then.
    bool ReleaseExamInHand();
    // The window as it is with no examination in hand: empty record fields, strip, tiles, items and
    // grid sheets, editing and the save off.
    void ShowNothingInHand();
    void dbgrid1dbclick_Accnu(const QString& accnu);
    // True while an opening by accession number waits for its folder download.
    bool StudyOpeningBusy() const;
    void ReLoadMtreeMOdeClick();
    bool StudyLockedByOtherRoom(const QString& room, const QString& accnu, QString* reason = nullptr);
    QString FindWritingStudyToday(const QString& site);
    void MarkLastEdit(const QString& accnu, const QDateTime& when);
    void SetStudyDoctorCode(const QString& accnu, const QString& code);
    // 病人来源 of the examination, through the examination write gate; false when refused (shown).
    bool ChangePatientSource(int studyId, const QString& source);
    void LoadRequisitionItems(const QString& hbSqdId);
    void ApplyCheckedExamItems();
    void ApplyPickedExamItems(const QString& hbSqdId, const QString& parts, const QString& itemIds);
    // The default requisition of the examination in hand; a failure is shown, or given to *failure
    // (then nothing is shown) when the caller tells it itself.
    bool EnsureDefaultRequisition(QString* failure = nullptr);
    // The item ids of the ticked entries of the examination-item list, in list order.
    QStringList TickedExamItemIds() const;
    // The requisition-status texts of an examination for the image service (mainform_links.cpp):
    // one per item whose fee is not yet confirmed (status "1" confirms, a print reports "1"). The
    // item variant takes one item's rows; its cancellation (status "0") takes the confirmed rows.
    StatusSendOutcome ReportRequisitionStatus(const QString& archiveNo, const QString& status) override;
    StatusSendOutcome ReportItemStatus(const QString& accnu, const QString& status,
                                       const QString& itemId) override;
    QString SqdTypeOfSource(const QString& source) const;
    // The image service link (mUdp): the only sender. A blank text shows "发送内容为空，抛弃！"; false
    // when the text did not go out (written to the day log).
    bool SendToImageService(const QString& Text);
    // The two folder texts of the open examination; false unless both went out.
    bool SendFolderPaths();
    // "上传到PACS" of 文件(&E), and the debug menu's two test sends.
    void PACS1Click();
    void N_SQDQueRenTestClick();
    void KestrelAccnum1Click();
    // The fee-control program: sends text to its window; when it does not listen the operator is
    // told "与防漏费系统接口通迅失败!" and false returned.
    bool Send_LouFeiData(const QString& Text);
    // Every copy-data message the window receives: the fee-control program's patient data and
    // answers, and the stills of the external capture program.
    void Mymessage(quint32 number, const QByteArray& data);
    void Receive_FromHis_Loufi(const QString& Text);
    // "申请单确认状态查询" of the PACS menu: the fee-confirmation state window.
    void N_SqdConfirmStateClick();
    ImageServiceLink* mUdp = nullptr;
    // The record fields show the current record (PatiengQry); with columns, only the fields of those
    // columns (compared without regard to case), the others keep what they show.
    void LoadRecordFields(const QStringList& columns = {});
    // The memo the pop-up menu and the phrase pickers act on (TagLabel's marker).
    QPlainTextEdit* ActiveMemo() const;
    // The field templates opened on a record field (its double-click), "编辑模板", "典型模板"
    // (also the memos' "模板") and the body-part picker of the button "..." (mainform_pickers.cpp).
    void OpenFieldTemplatesFor(QWidget* field);
    void ModEditToolClick();
    void OpenTemplatePicker();
    void OpenBodyPartPicker();
    TJCBWForm* BodyPartPicker() const;
    QTreeWidget* lv_part = nullptr;

    // Published areas and controls (the other windows read and write them).
    QWidget* VideoPanel = nullptr;
    QWidget* VTpanel = nullptr;  // the live panel the capture back end draws into
    QLabel* DemoImage = nullptr; // the demo mode's picture in VTpanel; nullptr without demo mode
    QWidget* VG = nullptr;
    QPlainTextEdit* N_sj = nullptr; // findings (内镜所见)
    QPlainTextEdit* N_zd = nullptr; // diagnosis (镜下诊断)
    QMenu* Menu_JianCha = nullptr;
    // "文件(&E)": the image service's upload and the pathology entries add their items here.
    QMenu* F1 = nullptr;
    QActionGroup* JianChaGroup = nullptr;
    QAction* SaveInfo = nullptr;
    QAction* ActCapImage = nullptr;
    QAction* ActRecord_Start = nullptr;
    QAction* ActRecord_Stop = nullptr;
    QTimer* TimerRecord = nullptr;
    QTimer* Timer_CapImageCont = nullptr;
    QTimer* Timer_caped = nullptr;
    QTimer* TimerJiaoHao = nullptr;
    QTabWidget* PG_PatientInfo = nullptr;
    // Grid entry (mainform_grid.cpp): the examination's two grid tables, shown for grid types.
    gridsheet::GridSheetWidget* Ce_info = nullptr;
    gridsheet::GridSheetWidget* Ce_Print = nullptr;
    TFullGridForm* FullGridForm = nullptr;
    // On every opening: for a grid type each table from the examination's XML, else the type's
    // template, else emptied; for any other type both sheets emptied. The sheets then belong to the
    // examination in hand (GridSheetsStudy).
    void LoadGridForms();
    // The same without the type test (the entry window's save).
    void RefreshGridForms();
    // The examination the two sheets were loaded for; empty when they hold none.
    const BoundStudy& GridSheetsStudy() const { return m_gridStudy; }
    // "表格录入": both tables written (grid types), then the entry window maximised and modal, bound
    // to the examination in hand. Refused during an opening and when the sheets belong to an
    // examination no longer in hand.
    void N_gridFullClick();
    // Both tables' pictures and XML into the folder of the examination the sheets were loaded for,
    // only while it is still in hand; a table whose file could not be read at the opening is left as
    // it is on disk.
    bool SaveGridForms(QString* error);
    QTabWidget* PG_Mode = nullptr;
    QLabel* Rsp_user = nullptr;
    QLabel* Rsp_FilePath = nullptr;
    QLabel* RSP_VPsize = nullptr;
    QLabel* RzStatusPane2 = nullptr;
    QLabel* Rsp_HjScreen = nullptr;

    // The image strip (StripTiles, StripTileCount, the selection) and the still capture.
    TImageStrip* ImageStrip = nullptr;
    StillService* Stills = nullptr;

    // Still capture and the examination folder (mainform_capture.cpp).
    void ActCapImageExecute();
    // Keeps or makes CurrentStudyFolder for the current examination record.
    bool EnsureStudyImageDir();
    void CreateStudyFolder(QString& RelPath);
    // The strip of the current examination folder.
    void LoadStudyThumbnails();
    void ClearThumbnails();
    void LayoutStrip(bool oneRow);
    // Back from the full view of the stills to the editing view: the record and the video fill the
    // window and the tiles stand in their row in the capture box, so the foot panel (which holds
    // only the full view's grid) takes no height.
    void ShowEditingView();
    void AddExternalStill(const QString& path);
    void AddImportedStill(const QString& path);
    // At save: the stills the record marked for deletion go, here and on the file service; returns
    // those that could not be deleted (they stay marked).
    QStringList DeleteMarkedStills(const QStringList& files);
    // The strip read again from the examination folder (an opening, stills moved in from the
    // background store): the stills marked for deletion show so again; the print tiles keep what
    // the record holds.
    void ReloadStrip();
    // The capture patient's name and picture count in lbl_CapName and lbl_CapImgcont.
    void ShowCapturePatientCount();
    // The notice for a window that is not part of the program yet (no right to check).

    // Print pictures, the body diagram and the picture captions (mainform_print.cpp).
    TIMagePanelRVN* PrintTile(int n) const; // PrtImg1 .. PrtImg16
    QComboBox* CaptionBox(int n) const;     // CbxBZ1 .. CbxBZ16
    QVector<bool> FilledPrintTiles() const;
    // A double click on a strip tile: marked and placed into the first empty print tile.
    void PickPrintImage(TIMagePanelRVN* tile);
    void DropOnImageTile(TIMagePanelRVN* target, TIMagePanelRVN* source);
    void ConfirmPrintMarks(); // "确认"
    void CancelPrintMarks();  // "全部取消重选"
    // "清空打印图片": every tile emptied; the report pictures go at the save that commits it.
    void ClearPrintImagesExecute();
    void ImportImagesExecute(); // "导入图片"
    // The import of files, in order, with or without the crop; returns the pictures placed into
    // print tiles.
    int ImportPictureFiles(const QStringList& files, bool crop);
    void RestorePrintImages();
    void ClearPrintTempFiles();
    // False (and the message shown) when the filled print tiles leave a gap.
    bool CheckPrintTileGaps();
    void ShowPrintPanel(int first); // SB1to8 (1) or SB9to16 (9)
    void ShowMarkedPrintCount(int count);
    void NImgPrintBoxClick();
    void OpenImagePrintProgram(const QString& path);
    void LoadFBposionExecute();
    void ResetDiagramMarkers();
    void ResetMarkers();
    // The marker positions as record fields (标图nX, 标图nY).
    QList<QPair<QString, QVariant>> DiagramMarkerFields() const;
    // The diagram with its markers, for types that use it (the record save writes it as bz.jpg);
    // a null image otherwise.
    QImage MergedDiagramPicture();
    void Act_LoadBzItemsExecute();
    void Act_SaveAndUpdataBialZhuExecute();
    void SetDefaultBZTxtIndex();
    void LoadCaptionTexts();
    QStringList CaptionTexts() const;
    void ToggleHideHP();
    // Recording, its cues, playback and the external capture program (mainform_record_video.cpp).
    void ActRecord_StartExecute();
    void ActRecord_StopExecute();
    // A recording runs, by the recorder's own state (not the enabled flag of "停止录像", which the
    // settings may hide).
    bool RecordingRuns() const;
    // Another examination came into hand (or none is) while a recording for studyId runs: it is
    // stopped, its file closed in that examination's folder, and the operator told.
    void StopRecordingOfLeavingExam(int studyId);
    void ActRecordPlayExecute();
    void VideoRecordPlayExecute();
    void PlayRecordCue(bool UseBeep, bool Starting);
    void SendToExternalCapture(const QString& Text);
    void Act_StartExVideoCapExecute();
    QTimer* Timer_ReordAlter = nullptr;
    class Tvideorecord* videorecord = nullptr;
    // The crop editor, the enlarged still, the second screen and the background capture
    // (mainform_stillwindows.cpp).
    void ActCropVideoExecute();
    void ActBackgroundCaptureExecute();
    void ShowCapedImgFangdaForm();
    void ShowSecondScreen();
    void SetEnlargedSecondDisplay(bool on);
    // Each new still: the enlarged-still window and the second screen show it.
    void ShowStillOnSecondScreens(const QString& file);
    // "放大显示已采集到的图片": opens the enlarged still, or closes it when it shows.
    void ToggleCapedImgFangdaForm();
    // A new registration was saved: the enlarged-still window when [cap] asks for it.
    void AfterNewRegistration();
    QPointer<TCapedImgFangdaForm> CapedImgFangdaForm;
    QPointer<TSecondVideoScreen> SecondVideoScreen;

    // A record field by its column (姓名, 档案号, ...), nullptr when the window has none.
    QWidget* fieldForColumn(const QString& column) const;

    // The day list, the capture and write marks and the patient form (mainform_daylist.cpp).
    void LoadTodayList(const QString& room);
    void LoadStatusBitmaps();
    // The procedures on the marks; a refusal (another room holds the examination) or a database
    // error is shown, and the result says whether the mark was taken.
    QString SetCaptureStatus(const QString& accnu, const QString& room, bool* taken = nullptr);
    bool SetWriteStatus(const QString& accnu, const QString& room);
    bool ClearStudyMarks(const QString& accnu);
    void LoadCapturePatient(TcurrentCapPatientInfo& info);
    void ShowCapturePatient(const TcurrentCapPatientInfo& info);
    // LoadCapturePatient into the program-wide record, then ShowCapturePatient.
    // giveFolder: a capture examination without a folder gets one (not while an opening has taken
    // the marks and not yet the examination in hand: the opening gives the folder itself).
    void RefreshCapturePatient(bool giveFolder = true);
    // Run once a second: when the calendar day has changed since the last look (midnight passed),
    // the day list's and the record search's pickers move to the new day when a preset set them,
    // and the day list and the capture label are read again.
    void FollowTheDate();
    // Both day-list pickers to today.
    void SetDayListPickersToday();
    // The print tiles emptied for a window with no examination in hand; no report picture is removed.
    void ClearPrintImages();
    void TodayLstExecute();
    void RzBitBtn8Click();
    void DBGrid1CellClick(const QModelIndex& index);
    void DBGrid1DblClick();
    void btscap_CApClick();
    void btscap_WriteClick();
    void btscap_WCClick();
    void RzBitBtn9Click();
    void N_ClearCapWriteStatusClick();
    // "内部编号减1" of the day list's pop-up: the selected row's examination, then the list reloaded.
    void N11Click();
    // "历史病例": starts the history viewer with the patient shown, or brings the running one forward.
    void TB_HistoryClick();
    // The pathology entries (mainform_pathology.cpp). "病理申请单": the requisition of the examination
    // shown through the print view; errors reach only the day log.
    void Tsb_BLSQDClick();
    // SQD_BL_Qry holds the examination numbered ArchiveNo.
    void LoadPathologyRecord(const QString& ArchiveNo);
    // "标本": the specimen window, modal, on the examination shown.
    void btSongJianBiaoBenClick();
    // "骨髓细包分析计数" of "文件(&E)", and the menu's opening, which shows the entry only while the
    // current examination type is 骨髓检查.
    void N_gxxbfxContClick();
    void F1Click();
    // The lab-test box: its entries from mod/化验.txt; the label's double click writes them there and
    // opens the file; the box's double click reloads them and opens the field-template picker.
    void GetHuaYan();
    void RzLabel41DblClick();
    void dbcbx_HuaYanDblClick();
    // Processes whose executable's file name, or full path, equals name ignoring case.
    bool ProcessRunsExactName(const QString& name) const;
    int KillProcessExactName(const QString& name);
    TPatientForm* PatientForm();
    // The 档案号 of the day-list row last clicked; the mark buttons act on it.
    QString ChosenAccession;
    int ChosenStudyId = -1; // the StudyId of the day-list row clicked: what the mark commands open

    // The record search page "检查记录" (mainform_recordsearch.cpp).
    void LoadRecordSearchSettings();
    void SaveRecordSearchSettings();
    void Cbx_TodayYeastayChange();
    // The pickers a preset set on an earlier day take the preset again for today.
    void RenewSearchPeriod();
    void bt_prs_SelectClick();
    // The configured columns as a select list (empty: all); the columns also go to the hits' titles.
    QString ReadRecordSearchColumns();
    void RunRecordSearch();
    void DBG_PRSTitleClick(int column);
    void DBG_PRSDblClick();
    // The case archive chose a case (lock test passed): opened for work (mainform_casearchive.cpp).
    void OpenArchivedCase(const QString& accnu, int studyId);
    // The steps the record search and the case archive share to open a found examination for work:
    // the edit right cleared, the last edit marked, afterMark, the day-list row chosen, the capture
    // and write marks taken, the opening by accession number, the save disabled. False when an
    // opening still waits for its download (the operator is told).
    bool OpenFoundStudy(int studyId, const std::function<void()>& afterMark);

    // The calling server, the room door screen and the waiting queue (mainform_calling.cpp).
    void TB_DengJiListClick();
    void TimerJiaoHaoTimer();
    void ConnectCallScreen();
    void SendToRoomScreen(const QString& text);
    TQueueFrom* QueueForm();
    // The registration list of the outside registration system ([登记] 登记模块 = 1), made on first
    // use, and its call message (mainform_registrationlist.cpp): the registration id from the
    // hand-over store becomes CalledRegistrationId and the list shows it.
    TDengJiForm* DengJiForm();
    void GetJiaoHaoMsgFunc();
    CallingServerLink* ClientSocket1 = nullptr;
    RoomScreenLink* ClientSocket_room = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void buildMenus();
    // The video actions (full screen, freeze, settings, initialisation, the VT330 menu item) and
    // the shell's own wiring: the save action follows edits, a click on the bare window takes the
    // edit right, the input-method box, the actions whose windows are not built yet.
    void buildVideoActions();
    void wireShellActions();
    void buildCentral();
    void buildStatusBar();
    void buildSmallCommands();
    QWidget* buildVideoArea();
    QWidget* buildRecordArea();
    QWidget* buildTemplatePages();
    QWidget* buildRecordFields();
    QWidget* buildPrintTiles();
    void applySettingsToControls();
    void registerEditingControls();
    // False with *error when the global grab of the key failed (the key still works in the window).
    bool registerCaptureHotKey(QString* error = nullptr);
    void unregisterCaptureHotKey();
    void storeSplitterPositions();
    void placeSplitter(QSplitter* sp);
    void applyExamTypeRowValues(const QString& type, bool fromMenu);
    void setCaption(const QString& caption);
    void tickExamTypeItem(const QString& hint);
    void loadDiagramPicture(const QString& stored);
    bool readTypeRow(const QString& type, ExamTypeRow& row);
    void showGridPages(bool visible);
    void showScopeModelList(const ScopeModelList& models);
    QString currentModelText() const;
    void setCurrentModelText(const QString& text);

    // Call points of areas filled by their own code (day list, templates, markers, foot switches,
    // image service, calling server, record search, message targets, lab-test list, zoom window).
    // The hand-over store learns how the outside registration system reaches this window.
    void PublishMessageTargets();
    void SetUpPathologyEntries();
    QPointer<QWidget> m_specimenForm;
    QPointer<QWidget> m_cellCounter;
    void ReloadTemplateTree();
    void LoadMarkerTexts();
    // The phrase tree of "词条模板" from mod/<type>-检查所见.txt (created with "模板" when missing).
    void LoadPhraseTree(const QString& type);
    // The foot switches, their lamp ComLed1 and the global capture key (mainform_footswitch.cpp).
    void SetUpFootSwitches();
    void OpenFootSwitchPorts();
    void CloseFootSwitchPorts();
    void ComLed1DblClick();
    bool registerGlobalCaptureKey(int vk, QString* error = nullptr);
    void unregisterGlobalCaptureKey();
    void SetUpStillWindows();
    QPointer<TCapHouTaiForm> m_backgroundCapture;
    QPointer<TVG_SecondDisplaySetForm> m_enlargedSettings;
    QPointer<QWidget> m_enlargedVideo;
    bool m_cropOpen = false;
    FootSwitches* m_footSwitches = nullptr;
    sd::GlobalHotKey* m_globalHotKey = nullptr;
    QLabel* ComLed1 = nullptr;
    void ConnectImageService();
    void mUdpConnecting();
    void mUdpConnect();
    void mUdpDisconnect();
    void mUdpError(const QString& reason);
    // The 文件(&E) entry, the debug entries and the copy-data handler (mainform_links.cpp).
    void ConnectImageServiceActions();
    TReportStateQueRenState* m_feeConfirmForm = nullptr;
    void ListenForWindowMessages();
    sd::WindowMessageServer* m_windowMessages = nullptr;
    void CreateHealthCheckService();
    void FreeHealthCheckService();
    void CreatePictureZoomWindow() {}
    void LayoutStripGrid();
    void SetUpStillCapture();
    void SetUpRecording();
    // Recordings cut off by a crash are mended off the window's thread; the outcome goes to the day log.
    void RepairUnfinishedRecordingsLater();
    void ApplyAspectRatioChecks();
    // Wires the report actions and hands the report preview its host (mainform_report.cpp).
    void ConnectReportActions();
    // The PACS menu, the viewer entries of 查看, the requisition button and the debug returns.
    void ConnectHospitalLinks();
    bool m_debugReturnBusy = false;

    void buildPrintWiring();
    void ShowPrintPage();
    void putIntoPrintTile(int n, const TIMagePanelRVN* from);
    // Every print tile and caption emptied; byOperator: the record's pending work (each report
    // picture goes at the next save), else a load that changes nothing of the record.
    void ClearPrintTiles(bool byOperator);
    void EditCaptionList(QComboBox* box);
    friend class PrintWiring;
    PrintWiring* m_printWiring = nullptr;

    void buildRecordWiring();
    friend class RecordWiring;
    RecordWiring* m_recordWiring = nullptr;

    // The phrase and follow-along pages, the record fields lent out by name, the phrase dictionary
    // and the phrase pad (mainform_phrases.cpp).
    void buildPhraseWiring();
    void OpenPhraseDictionaryFor(QPlainTextEdit* memo);
    friend class PhraseWiring;
    PhraseWiring* m_phraseWiring = nullptr;
    // The record fields' pickers, Enter chain, edit clicks and age keys (mainform_pickers.cpp).
    void buildFieldPickers();
    friend class PickerWiring;
    PickerWiring* m_pickerWiring = nullptr;

    void wireDayList();
    void markCommand(bool capture, bool write);
    void clearMarksOfEarlierRun();
    bool rowChosenOrHint();
    friend class MainRegistrationHost;
    friend class MainSetupHost;
    MainSetupHost* m_setupHost = nullptr;
    DayListModel* m_dayList = nullptr;
    RegistrationHost* m_registrationHost = nullptr;
    TPatientForm* m_patientForm = nullptr;
    bool m_marksBusy = false;
    // The calendar day the window last worked on, and the ranges that presets set on it.
    QDate m_followedDay;
    PresetRange m_dayListRange;
    PresetRange m_searchRange;

    void wireRecordSearch();
    RecordSearchModel* m_recordSearch = nullptr;
    bool m_searchOpenBusy = false;

    void wireCalling();
    QueueHost* m_queueHost = nullptr;
    TQueueFrom* m_queueForm = nullptr;
    void wireRegistrationList();
    void wireViewerMessages();
    void wireGridForms();
    void loadGridTable(gridsheet::GridSheetWidget* sheet, gridsheet::GridTable table);
    // True while the sheets hold the tables of the examination in hand and no opening runs; else
    // false with the reason.
    bool gridSheetsStand(QString* refusal) const;
    BoundStudy m_gridStudy;      // the examination the sheets were loaded for
    QString m_gridType;          // its type, for the templates
    BoundStudy m_gridEntryStudy; // the examination the entry window was opened for
    TDengJiForm* m_dengJiForm = nullptr;

    MainWindowPeers* m_peers;
    MainCapture* m_capture = nullptr;
    MainRecording* m_recording = nullptr;
    bool m_shown = false;
    bool m_showPosted = false;
    QShortcut* m_hotKey = nullptr;
    TChangeJianChaoHaoFrm* m_counterWindow = nullptr;
    QSet<QSplitter*> m_placedSplitters;
    // The fields fieldForColumn found, by column in lower case; each is checked again on use.
    mutable QHash<QString, QPointer<QWidget>> m_fieldsByColumn;

    QSplitter* Msplter = nullptr;
    QSplitter* spliter_R = nullptr;
    QSplitter* MTreeSpliter = nullptr;
    QSplitter* CiTiaoModSpliter = nullptr;
    QSplitter* SD_Spliter = nullptr;
    QWidget* EditAndPicPanel = nullptr;
    QWidget* ImageTmpPanel = nullptr;
    QWidget* Panel_CapTimerJS = nullptr;
    QGroupBox* Group_CapImgBox = nullptr;
    QLabel* ImgCapPreView = nullptr;
    QWidget* RPrtImgPanel1to8 = nullptr;
    QWidget* RPrtImgPanel9to16 = nullptr;
    QWidget* BZPanel = nullptr;
    QCheckBox* Check_ModAdd = nullptr;
    QCheckBox* Check_DongTaiFangDa = nullptr;
    QComboBox* Cbx_ime = nullptr;
    QAction* N44 = nullptr;
    QActionGroup* cardGroup = nullptr;
    QActionGroup* aspectGroup = nullptr;
    QList<QAction*> recordActions;
    QList<QAction*> editingActions;
    QList<QWidget*> editingControls;
    bool m_videoSetOpen = false;
};

extern Tmainform* mainform;

// The Qt key of a Windows virtual-key code (F1 to F24, digits, letters, space); empty when unknown.
QKeySequence KeyFromVirtualKey(int vk);

// VTpanel's place inside an area of w × h for the ratio: full height and centred when the area is
// wider, else full width and centred vertically.
QRect FitRectToRatio(int w, int h, double ratio);
// The live picture's ratio for the aspect-ratio choice 0 to 4 (4 takes the custom width and height).
double AspectRatioValue(int choice, int customWidth, int customHeight);
