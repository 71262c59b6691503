// The main window's live area and still capture: the still action, the image strip and its menu,
// the stopwatch, the capture status, the aspect-ratio and view actions. The work itself is done by
// the strip (TImageStrip) and the still service of capture/; this file wires them to the window.
#include "core/examinhand.h"
#include "shell/mainwindow/mainform.h"

#include "capture/backend.h"
#include "capture/configwrite.h"
#include "capture/imagestrip.h"
#include "capture/stillfiles.h"
#include "capture/stillservice.h"
#include "core/capturepatient.h"
#include "core/daylog.h"
#include "core/dm.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/recordchanges.h"
#include "core/rights.h"
#include "platform/seams.h"
#include "platform/tones.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// What the still service asks of the main window, and the window's capture state.
class MainCapture : public QObject, public StillHost {
public:
    // The form is both the QObject parent, which deletes this object, and the source of nearly all
    // the answers below. They are read at the moment of the call, so the still service sees the
    // current field, strip and examination.
    explicit MainCapture(Tmainform* form) : QObject(form), m_form(form) {}

    // Gives the trimmed text of the field, or an empty string when the column has no line edit on
    // the form.
    QString ShownArchiveNo() const override {
        auto* field = qobject_cast<QLineEdit*>(m_form->fieldForColumn(QStringLiteral("档案号")));
        return field ? field->text().trimmed() : QString();
    }
    // Empty unless the stopwatch is running, so a stopped time is not handed to the still service
    // although the label may still show it.
    QString StopwatchText() const override { return stopwatch.Running() ? stopwatch.Text() : QString(); }
    int StripTileCount() const override { return m_form->ImageStrip->StripTileCount; }
    int StillCapacity() const override { return m_form->ImageStrip->StillCapacity(); }
    QString LocalImageRoot() const override { return stationValues().TSavePath.local; }
    QString StudyFolder() const override { return ExamInHand().Folder(); }
    QString ArchivePrefix() const override { return examTypeValues().ArchivePrefix.trimmed(); }
    bool QuitConfirmed() const override { return sessionValues().QuitConfirmed; }
    bool ShowStill(const QString& file, const QString& tileCaption, const QSize& pictureSize,
                   const QImage& thumbnail) override {
        // The strip returns the new tile or null; the service needs just the yes or no.
        return m_form->ImageStrip->AppendCapturedStill(file, tileCaption, pictureSize, thumbnail) != nullptr;
    }
    // The speaker's tone, generated on the audio output (the bell only where there is none).
    void Tone(int hz, int ms) override {
        DayLogWrite(QStringLiteral("提示音 %1 Hz %2 ms").arg(hz).arg(ms));
        sd::Beep(hz, ms);
    }
    void StillSound() override { QApplication::beep(); }
    void CapturePatientCounted() override { m_form->ShowCapturePatientCount(); }
    int StripStudyId() const override { return ExamInHand().StudyId(); }
    bool OpeningInProgress() const override { return ExamInHand().Opening(); }
    void ShowOnSecondScreen(const QString& file) override { m_form->ShowStillOnSecondScreens(file); }

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Started, ticked and stopped by the handlers in SetUpStillCapture and read by StopwatchText,
    // so the label and the still service share one clock.
    ExamStopwatch stopwatch;

private:
    Tmainform* m_form;
};

namespace {

template <class T> T* child(QObject* root, const char* name) {
    // Searches the whole tree below root and gives null when no object has both this type and this
    // name. SetUpStillCapture uses the buttons, labels and menus it gets without a test, so they
    // must exist under these names before it runs.
    return root->findChild<T*>(QString::fromUtf8(name));
}

// A setting that cannot be written is told and logged; the change stays in force for this run.
template <class F> bool writeSettings(F write) {
    return WriteConfigOrWarn(write, nullptr);
}

} // namespace

void Tmainform::SetUpStillCapture() {
    const MainSettings& s = mainSettings();
    // Comes first because the still service takes a reference to it and the event filters below
    // are installed with it.
    m_capture = new MainCapture(this);

    // The strip must exist before the still service is triggered, since MainCapture reads the tile
    // count and capacity from it without a null test.
    ImageStrip = new TImageStrip(child<QScrollArea>(this, "ImageBox_Left"),
                                 child<QScrollArea>(this, "Image_box"), s.StillCapacity, this);
    ImageStrip->setHoverSettings({s.DynamicsViewFormUsed, s.DynamicsViewFormUseStaticPostion,
                                  s.DynamicsViewFormLeft, s.DynamicsViewFormTop, s.DynamicsViewFormWidth,
                                  s.DynamicsViewFormHeight});
    ImageStrip->setStatusPane(RzStatusPane2);
    ImageStrip->setPreview(ImgCapPreView);
    ImageStrip->setPrintTileRoot(this);
    ImageStrip->setMenu(child<QMenu>(this, "Eimageboxpopmenu"));
    // The strip's changes to the record: a still marked for deletion at the save (or taken back), two
    // strip tiles exchanged; a print tile emptied is wired with the print tiles.
    connect(ImageStrip, &TImageStrip::recordChanged, this, [] { RecordEdits().Edited(); });
    // Marking removes no file here. The mark goes into the record's pending edits, from which
    // ReloadStrip can show it again, and deleted set to false takes it back.
    connect(ImageStrip, &TImageStrip::stillMarked, this,
            [](const QString& file, bool deleted) { RecordEdits().MarkStillDeleted(file, deleted); });
    connect(ImageStrip->actDelete, &QAction::triggered, ImageStrip, &TImageStrip::DeleteSelected);
    connect(ImageStrip, &TImageStrip::viewerRequested, this, &Tmainform::PictureViewExecute);
    connect(ImageStrip, &TImageStrip::editorRequested, this, &Tmainform::ImageProcessExecute);

    Stills = new StillService(*m_capture, this);
    connect(ActCapImage, &QAction::triggered, this, &Tmainform::ActCapImageExecute);

    // The examination stopwatch.
    auto* start = child<QPushButton>(this, "bt_startTime");
    auto* stop = child<QPushButton>(this, "bt_endTime");
    auto* shown = child<QLabel>(this, "Lb_timerDp");
    // The two buttons enable each other in turn, so a running stopwatch cannot be started again
    // from the window. The text is set at once rather than at the first timer tick.
    connect(start, &QPushButton::clicked, this, [this, start, stop, shown] {
        start->setEnabled(false);
        stop->setEnabled(true);
        m_capture->stopwatch.Start();
        shown->setText(m_capture->stopwatch.Text());
        Timer_caped->start();
    });
    connect(stop, &QPushButton::clicked, this, [this, start, stop] {
        start->setEnabled(true);
        stop->setEnabled(false);
        // Stopping the timer as well leaves the last text in the label, as no more ticks overwrite
        // it.
        m_capture->stopwatch.Stop();
        Timer_caped->stop();
    });
    connect(Timer_caped, &QTimer::timeout, this,
            [this, shown] { shown->setText(m_capture->stopwatch.Tick()); });

    // The capture status once a second.
    connect(Timer_CapImageCont, &QTimer::timeout, this, [this] {
        // With 3 tiles and a capacity of 20 the title reads 当前已采集 3 幅(最多允许采集20幅). Both numbers are
        // fetched anew at each tick, so nothing has to announce a change to this title.
        Group_CapImgBox->setTitle(QStringLiteral("当前已采集 %1 幅(最多允许采集%2幅)")
                                      .arg(ImageStrip->StripTileCount)
                                      .arg(ImageStrip->StillCapacity()));
        // A column may be shown by a line edit, a combo box or a spin box, so the three are tried
        // in turn. A missing field or another kind of widget gives an empty string. For a spin box
        // text() includes its prefix and suffix.
        auto text = [this](const char* column) {
            QWidget* w = fieldForColumn(QString::fromUtf8(column));
            if (auto* e = qobject_cast<QLineEdit*>(w))
                return e->text();
            if (auto* c = qobject_cast<QComboBox*>(w))
                return c->currentText();
            if (auto* n = qobject_cast<QSpinBox*>(w))
                return n->text();
            return QString();
        };
        RSP_VPsize->setText(QStringLiteral("【当前病人】:") + text("姓名") + QLatin1Char(' ') + text("性别") +
                            QLatin1Char(' ') + text("年龄"));
        FollowTheDate();
    });
    // The filter's double-click and hover actions work only for widgets registered here; a new one
    // needs both this call and a branch in MainCapture::eventFilter.
    Group_CapImgBox->installEventFilter(m_capture);
    VTpanel->installEventFilter(m_capture);
    // DemoImage may be null. The filter's comparison with it is then simply false, as a watched
    // object is never null.
    if (DemoImage)
        DemoImage->installEventFilter(m_capture);
    Rsp_FilePath->installEventFilter(m_capture);

    // The aspect ratios of the live panel.
    for (QAction* a : aspectGroup->actions())
        connect(a, &QAction::triggered, this, [this, a] {
            // The choice is the number stored in the action's data; 4 is the one that asks for a
            // custom width and height first.
            const int choice = a->data().toInt();
            MainSettings& ms = mainSettings();
            if (choice == 4) {
                const QString caption = QStringLiteral("自定义视频预览宽高比      ");
                QString w = QStringLiteral("720");
                QString h = QStringLiteral("576");
                bool okW = false;
                bool okH = false;
                // Both prompts start from a filled-in value, 720 and 576. The || stops at the
                // first cancel, so cancelling the width does not ask for the height.
                if (!sd::prompts().input(
                        this, caption,
                        QStringLiteral("请输入视频预览宽度，输入完成后，系统会自动计算宽高比    "), w,
                        false) ||
                    !sd::prompts().input(
                        this, caption,
                        QStringLiteral("请输入视频预览高度，输入完成后，系统会自动计算宽高比    "), h,
                        false)) {
                    // The click may already have moved the check mark while the setting still
                    // holds the old ratio, so the checks are set again before leaving.
                    ApplyAspectRatioChecks();
                    return;
                }
                // Blanks around the number are accepted, so " 720 " gives 720. "720.5" or an empty
                // text clears okW, and "0" converts but is caught by the cw <= 0 test.
                const int cw = w.trimmed().toInt(&okW);
                const int ch = h.trimmed().toInt(&okH);
                // A ratio of zero or a text would leave the live panel without a size.
                if (!okW || !okH || cw <= 0 || ch <= 0) {
                    sd::ShowWarning(QStringLiteral("宽度和高度必须是大于0的整数。"), caption, this);
                    ApplyAspectRatioChecks();
                    return;
                }
                // Width and height go out in one write and into memory afterwards, whatever the
                // write returned, and before the choice itself is stored. A cancelled or refused
                // entry has left by now, so it changes neither the file nor the settings.
                writeSettings([&](const TpubConfig& cfg) {
                    cfg.WriteInteger(QStringLiteral("Videopanel"), QStringLiteral("自定义宽"), cw);
                    cfg.WriteInteger(QStringLiteral("Videopanel"), QStringLiteral("自定义高"), ch);
                });
                ms.CustomWidth = cw;
                ms.CustomHeight = ch;
            }
            writeSettings([&](const TpubConfig& cfg) {
                cfg.WriteInteger(QStringLiteral("Videopanel"), QStringLiteral("宽高比"), choice);
            });
            // The new choice is in memory before the check marks and the live panel are brought up
            // to date, so both calls find it there.
            ms.AspectRatio = choice;
            ApplyAspectRatioChecks();
            FitLivePanel();
        });

    // Full-window video and the strip views.
    auto toggleFullVideo = [this] {
        // Toggles by measuring the first pane. With a form 1210 wide and panes of 700 and 500, 700
        // is below 1190, so the panes become 1200 and 0. The next call finds 1200, not below 1190,
        // and goes back to MainSplitterPos: 450 gives 450 and 750. std::min keeps the second size
        // from turning negative when the stored position exceeds the total.
        const QList<int> sizes = Msplter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        const int first =
            sizes.value(0) < width() - 20 ? total : std::min(mainSettings().MainSplitterPos, total);
        Msplter->setSizes({first, total - first});
        FitLivePanel();
    };
    // The mode is not kept in a flag; it is read from the splitter, where a second pane of no
    // width means full-window video.
    auto fullVideoOn = [this] { return Msplter->sizes().value(1) == 0; };
    auto* fullVideo = child<QAction>(this, "ActFullVideo");
    connect(fullVideo, &QAction::triggered, this, toggleFullVideo);
    auto* picFull = child<QAction>(this, "VIewPicFull");
    auto showStripPanel = [this] {
        EditAndPicPanel->hide();
        ImageTmpPanel->show();
        // ShowEditingView fixes the panel's height at 0, which sets the minimum and the maximum
        // alike. Both limits have to be lifted, or the panel would stay flat although shown.
        ImageTmpPanel->setMinimumHeight(0);
        ImageTmpPanel->setMaximumHeight(QWIDGETSIZE_MAX);
    };
    // Connected to triggered, which setChecked() does not emit. ShowEditingView and the expand
    // action can therefore set the check mark without running this handler again.
    connect(picFull, &QAction::triggered, this, [=, this](bool checkedNow) {
        if (!checkedNow) {
            ShowEditingView();
        } else {
            // Full-window video leaves the splitter's second pane without width, so it is ended
            // before the strip panel is shown.
            if (fullVideoOn())
                toggleFullVideo();
            showStripPanel();
            LayoutStrip(false);
        }
    });
    auto* viewMenu = child<QMenu>(this, "Menu_View");
    QAction* expand = new QAction(QStringLiteral("扩展图片暂存栏"), this);
    expand->setObjectName(QStringLiteral("Act_ExpandStrip"));
    QAction* restore = new QAction(QStringLiteral("还原图片暂存栏"), this);
    restore->setObjectName(QStringLiteral("Act_RestoreStrip"));
    // Both actions are inserted before the full-video action, so the menu lists expand, restore
    // and then full video.
    viewMenu->insertAction(fullVideo, expand);
    viewMenu->insertAction(fullVideo, restore);
    connect(expand, &QAction::triggered, this, [=, this] {
        if (fullVideoOn())
            toggleFullVideo();
        showStripPanel();
        // Sets the mark alone; as this does not run the picFull handler, the layout call below has
        // to be made here.
        picFull->setChecked(true);
        // The grid shows the stills as the full view does; else the panel stays empty.
        LayoutStrip(false);
    });
    connect(restore, &QAction::triggered, this, [this] {
        ShowEditingView();
        FitLivePanel();
    });
    // Hands the action to MainCapture::eventFilter, which reads this property on a double-click.
    // It is stored as a QObject pointer and must be cast back to QAction there.
    m_capture->setProperty("fullVideo", QVariant::fromValue<QObject*>(fullVideo));
    // The same two views under their short captions: on the strip's box "查看图像" opens the full
    // view, above the full view "还原图像查看" brings the strip back.
    auto* viewAll = new QToolButton;
    viewAll->setObjectName(QStringLiteral("Btn_ViewImages"));
    viewAll->setText(QStringLiteral("查看图像"));
    viewAll->setAutoRaise(true);
    connect(viewAll, &QToolButton::clicked, this, [picFull] {
        // trigger() flips a checkable action, so a second click in the full view would switch back
        // to the editing view without this test.
        if (!picFull->isChecked())
            picFull->trigger();
    });
    if (auto* box = qobject_cast<QVBoxLayout*>(Group_CapImgBox->layout()))
        box->insertWidget(0, viewAll, 0, Qt::AlignRight);
    auto* backToStrip = new QToolButton;
    backToStrip->setObjectName(QStringLiteral("Btn_RestoreImageView"));
    backToStrip->setText(QStringLiteral("还原图像查看"));
    backToStrip->setAutoRaise(true);
    // Triggers the restore action instead of repeating its steps, so the button and the menu entry
    // cannot drift apart.
    connect(backToStrip, &QToolButton::clicked, restore, &QAction::trigger);
    if (auto* panel = qobject_cast<QVBoxLayout*>(ImageTmpPanel->layout()))
        panel->insertWidget(0, backToStrip, 0, Qt::AlignLeft);

    // The box only writes that the hover zoom is off; the tiles follow [动态放大].
    connect(Check_DongTaiFangDa, &QCheckBox::clicked, this, [] {
        writeSettings([](const TpubConfig& cfg) {
            cfg.WriteBool(QStringLiteral("Images"), QStringLiteral("fangda"), false);
        });
    });
}

// Handles double-clicks on the strip's box, the live panel, the demo picture and the path pane,
// and the mouse entering the path pane. A handled double-click returns true and goes no further;
// other events pass to the base class.
bool MainCapture::eventFilter(QObject* watched, QEvent* event) {
    Tmainform* f = m_form;
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == f->Group_CapImgBox) {
            MainSettings& s = mainSettings();
            // The flag is flipped in memory first, then written, then applied to the preview, so
            // the preview follows the double-click even when the write fails.
            s.DisplayCapPreView = !s.DisplayCapPreView;
            writeSettings([&](const TpubConfig& cfg) {
                cfg.WriteBool(QStringLiteral("默认"), QStringLiteral("DisplayCapPreView"),
                              s.DisplayCapPreView);
            });
            f->ImgCapPreView->setVisible(s.DisplayCapPreView);
            return true;
        }
        if (watched == f->VTpanel || watched == f->DemoImage) {
            // Triggering the menu's own action makes a double-click do exactly what the menu entry
            // does. The cast gives null when the property holds no action, and the double-click is
            // then swallowed without effect.
            if (auto* a = qobject_cast<QAction*>(property("fullVideo").value<QObject*>()))
                a->trigger();
            return true;
        }
        if (watched == f->Rsp_FilePath) {
            const QString folder = f->Rsp_FilePath->text();
            // The pane's text is the folder path that LoadStudyThumbnails put there. The folder
            // may be gone or not yet made, so it is checked first; without it nothing opens.
            if (!folder.isEmpty() && QFileInfo(folder).isDir())
                sd::launcher().openDocument(QUrl::fromLocalFile(folder).toString());
            return true;
        }
    }
    // The tip is built as the mouse enters, so it carries the path shown at that moment. The event
    // is not consumed and still reaches the base class.
    if (event->type() == QEvent::Enter && watched == f->Rsp_FilePath)
        f->Rsp_FilePath->setToolTip(QStringLiteral("当前病人影像路径：") + f->Rsp_FilePath->text());
    return QObject::eventFilter(watched, event);
}

void Tmainform::ActCapImageExecute() {
    // This runs as a slot, and an exception must not travel out of it into Qt's event loop; a
    // standard exception is logged and the still is given up.
    try {
        const MainSettings& s = mainSettings();
        // The settings are copied afresh for each still, so a changed interval, stamp or crop
        // takes effect at the next capture without restarting the service.
        StillSettings still;
        still.UseInterval = s.UseCaptureInterval;
        still.IntervalMs = s.CaptureIntervalMs;
        still.Stamp = s.StillStamp;
        still.Crop = stationValues().CropRect;
        Stills->setSettings(still);
        // The grab without the back end's own wait: the service keeps the settle wait on its timer,
        // so nothing runs a nested event loop. The back end is looked up at each grab (it is
        // released before the window goes); the demo pictures need no settling.
        CaptureBackEnd* backEnd = captureState().BackEnd.get();
        Stills->setFrameGrab(
            [](QImage& frame) {
                // A back end that is missing, not open or unable to deliver a frame all yield
                // false, so the service sees one kind of failure.
                CaptureBackEnd* b = captureState().BackEnd.get();
                return b && b->IsOpen() && b->GrabStillFrame(frame);
            },
            backEnd && !backEnd->DemoMode() ? backEnd->CaptureSettleMs() : 0);
        // Comes last, as the service must already hold the settings, the grab function and the
        // settle time of this still.
        Stills->Trigger();
    } catch (const std::exception& e) {
        DayLogWrite(QStringLiteral("采集图像失败: ") + QString::fromUtf8(e.what()));
    }
}

// Sees to the image folder of the study in the current row of PatiengQry and gives false when
// there is no data module or the check fails. The StudyID for the claim comes from that row, not
// from ExamInHand, so the query must stand on the right study before the call.
bool Tmainform::EnsureStudyImageDir() {
    if (!dm)
        return false;
    QString folder;
    QString error;
    // The leading :: picks the free function; inside the class the plain name would find this
    // method.
    const bool ok = ::EnsureStudyImageDir(
        dm->PatiengQry,
        InHandClaim(dm->PatiengQry.AsInteger(QStringLiteral("StudyID")), mainSettings().ThisRoomName),
        stationValues().TSavePath.local, sd::Now(), folder, &error);
    // The folder is taken over only on success, so a failed check leaves the examination with the
    // folder it had.
    if (ok)
        ExamInHand().SetFolder(folder);
    if (!ok)
        DayLogWrite(QStringLiteral("检查图像文件夹: ") + error);
    return ok;
}

// RelPath is passed by reference to the free function of the same name, together with the local
// image root, the current time and the id of the study in hand. That study must be set before the
// call.
void Tmainform::CreateStudyFolder(QString& RelPath) {
    ::CreateStudyFolder(stationValues().TSavePath.local, sd::Now(), RelPath, ExamInHand().StudyId());
}

// Builds the full path from the local root and the folder of the examination in hand. With no
// folder the path pane becomes empty and the strip is left as it is, which is why ReloadStrip
// clears it beforehand.
void Tmainform::LoadStudyThumbnails() {
    const QString folder = StudyFolderPath(stationValues().TSavePath.local, ExamInHand().Folder());
    Rsp_FilePath->setText(QDir::toNativeSeparators(folder));
    if (!folder.isEmpty())
        ImageStrip->LoadStudyThumbnails(folder);
}

// Tolerates a call before SetUpStillCapture has made the strip.
void Tmainform::ClearThumbnails() {
    if (ImageStrip)
        ImageStrip->ClearThumbnails();
}

void Tmainform::LayoutStrip(bool oneRow) {
    ImageStrip->LayoutStrip(oneRow);
}

void Tmainform::ShowEditingView() {
    // The foot panel holds only the full view's grid: in the editing view it takes no room and is
    // not on screen.
    ImageTmpPanel->setFixedHeight(0);
    // Hidden as well as flattened; showStripPanel undoes both when the full view opens.
    ImageTmpPanel->hide();
    EditAndPicPanel->show();
    // Clears the mark for callers other than the picFull action itself, such as restore. As
    // setChecked() emits no triggered signal, this does not lead back here.
    if (auto* full = findChild<QAction*>(QStringLiteral("VIewPicFull")))
        full->setChecked(false);
    // The tiles go back to the row they left.
    LayoutStrip(true);
}

// Lays the tiles out again only while they stand in the grid; with the single row in use, or no
// strip yet, it does nothing.
void Tmainform::LayoutStripGrid() {
    if (ImageStrip && !ImageStrip->StripInOneRow)
        ImageStrip->LayoutStrip(false);
}

void Tmainform::AddExternalStill(const QString& path) {
    ImageStrip->AddExternalStill(path);
}

// Unlike AddExternalStill, this also hands the strip the image root, the study folder and the
// archive prefix, so the examination must be in hand with its folder set.
void Tmainform::AddImportedStill(const QString& path) {
    ImageStrip->AddImportedStill(path, stationValues().TSavePath.local, ExamInHand().Folder(),
                                 examTypeValues().ArchivePrefix);
}

// The files are deleted relative to the folder of the examination in hand at this moment, so the
// call belongs before another examination takes its place. The list returned is the strip's own
// answer, passed on unchanged.
QStringList Tmainform::DeleteMarkedStills(const QStringList& files) {
    return ImageStrip->DeleteStills(files, ExamInHand().Folder());
}

// The order matters: old tiles go first, the study's stills are loaded next, and the deletion
// marks come last because they need the new tiles to show on. Marks not yet saved thus survive a
// reload.
void Tmainform::ReloadStrip() {
    ClearThumbnails();
    LoadStudyThumbnails();
    ImageStrip->ShowMarkedForDeletion(RecordEdits().StillsToDelete());
}

// Reached from the still service through MainCapture::CapturePatientCounted. Name and count come
// from the current capture patient, which is kept apart from the examination in hand.
void Tmainform::ShowCapturePatientCount() {
    const TcurrentCapPatientInfo& cap = CurrentCapPatient();
    child<QLabel>(this, "lbl_CapName")->setText(cap.name);
    child<QLabel>(this, "lbl_CapImgcont")->setText(QString::number(cap.pictureCount));
}
