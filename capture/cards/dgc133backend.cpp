// Card 5: the DGC133 card, opened twice: on the live panel and on its capture window, from which
// stills are taken. Recordings go through the encoder TKwWme, fed with the live panel input's frames.
#include "capture/capturefiles.h"
#include "capture/cardbackend.h"
#include "capture/cards/cardlibrary.h"
#include "capture/cards/dgc133card.h"
#include "capture/cards/kwwme.h"
#include "core/daylog.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/wholefile.h"
#include "platform/rgbeasy/rgbeasy_api.h"
#include "platform/seams.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

SD_CARDAPI_TABLE(RgbEasyApi, RGBEASY_FUNCTIONS)

// How long a still waits for the card's frame; a card that delivers none fails the still. A frame
// comes every 17 to 40 ms, so a second is ample, and the window is never held for longer.
constexpr int kFrameWaitMs = 1000;
// The user value of the recorder's frame callback (the still's is 1).
constexpr uintptr_t kRecorderUser = 2;

// An auto-reset event: set by the library's thread, awaited by the user-interface thread.
class FrameEvent {
public:
    void set() {
        std::lock_guard<std::mutex> l(m_m);
        m_set = true;
        m_cv.notify_all();
    }
    // False when ms pass without a set(). The flag is tested before sleeping, so a set() that came
    // first still counts, and it is cleared either way, so one set() ends one wait.
    bool wait(int ms) {
        std::unique_lock<std::mutex> l(m_m);
        const bool ok = m_cv.wait_for(l, std::chrono::milliseconds(ms), [this] { return m_set; });
        m_set = false;
        return ok;
    }
    // Drops a set() left by an earlier capture, such as a frame that came after its wait had run
    // out; otherwise the next wait would return at once.
    void reset() {
        std::lock_guard<std::mutex> l(m_m);
        m_set = false;
    }

private:
    std::mutex m_m;
    std::condition_variable m_cv;
    bool m_set = false;
};

// One opened input of the library.
struct RgbInput {
    uintptr_t library = 0;
    uintptr_t input = 0;
    void* window = nullptr;
    bool open = false;
};

// Opens an input on window; each step only after the previous returned 0.
bool OpenRgbInput(RgbEasyApi& api, RgbInput& in, void* window, bool dmaDirect) {
    in.open = false;
    if (api.RGBLoad(&in.library) != 0)
        return false;
    if (api.RGBOpenInput(0, &in.input) != 0)
        return false;
    in.window = window;
    if (api.RGBOpenInput(0, &in.input) != 0)
        return false;
    api.RGBSetWindow(in.input, window);
    api.RGBSetFrameDropping(in.input, 0);
    // dmaDirect only decides whether this call is made; the value passed is 0. ReinitDgc133Input
    // is the one opening that leaves it out.
    if (dmaDirect)
        api.RGBSetDMADirect(in.input, 0);
    // Set last, because CloseInput and closeMainInput act only on an input that carries this flag.
    in.open = true;
    return true;
}

class Dgc133BackEnd;

// The capture window, parked right of the primary screen (on the second monitor).
class TDgc133CapForm : public QWidget {
public:
    TDgc133CapForm(RgbEasyApi& api, QSize homeSize) : m_api(api), m_homeSize(homeSize) {
        setObjectName(QStringLiteral("Dgc133CapForm"));
        setWindowTitle(QStringLiteral("DGC133"));
        // Tells Qt not to erase the background before a paint, which would wipe the video area.
        setAttribute(Qt::WA_OpaquePaintEvent);
        park();
    }
    // Once: the window's showing and the card's open both ask for it.
    void OpenInput() {
        if (!m_input.open)
            OpenRgbInput(m_api, m_input, this, true);
    }
    // Gives the input and its library handle back to the library.
    void CloseInput() {
        if (!m_input.open)
            return;
        // Reverse of the opening: the window is detached first, then the input closed, and the
        // library handle goes last.
        m_api.RGBSetWindow(m_input.input, nullptr);
        m_api.RGBCloseInput(m_input.input);
        m_api.RGBFree(m_input.library); // the window's input loaded the library for itself
        // Clears open as well, so a second CloseInput does nothing and a later OpenInput starts
        // afresh.
        m_input = RgbInput();
    }
    // Full screen takes the primary screen's size at the origin; turning it off, also by Escape,
    // parks the window again at its home size.
    void SetFullScreen(bool on) {
        m_fullScreen = on;
        if (on) {
            const QRect s = primary();
            setGeometry(0, 0, s.width(), s.height());
        } else {
            setProperty("Tag", 99);
            park();
        }
    }
    RgbInput& input() { return m_input; }

protected:
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        OpenInput();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            SetFullScreen(false);
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    static QRect primary() {
        QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->geometry() : QRect(0, 0, 1024, 768);
    }
    // The left edge lies one pixel past the primary screen's width: x is 1921 on a screen 1920
    // wide, and 1025 with the fallback size used when there is no screen.
    void park() { setGeometry(primary().width() + 1, 0, m_homeSize.width(), m_homeSize.height()); }

    // Belongs to the back end, which deletes this window in releaseCard, before the table itself
    // goes.
    RgbEasyApi& m_api;
    QSize m_homeSize;
    RgbInput m_input;
    bool m_fullScreen = false;
};

// Set in Open and cleared by the destructor. The callbacks are static and find their object here,
// so frames go to the back end opened last.
Dgc133BackEnd* g_dgc = nullptr; // the frame callback's target

// Prepare comes first: it loads the function table and makes the encoder. Open then opens the live
// input and shows the capture window, which opens the second one. Calls come from the
// user-interface thread, except the two frame callbacks, which run on the library's thread and
// meet the rest through m_sinkLock (recorder) and m_frameEvent (stills).
class Dgc133BackEnd : public LibraryCardBackEnd<RgbEasyApi>, public Dgc133Card {
public:
    using LibraryCardBackEnd::LibraryCardBackEnd;

    // The encoder exists from Prepare until releaseCard; outside that span the device name and the
    // list are empty and a new name is dropped.
    QString EncoderDevice() const override { return m_encoder ? m_encoder->GetDevice() : QString(); }
    void SetEncoderDevice(const QString& name) override {
        if (m_encoder)
            m_encoder->SetDevice(name);
    }
    QStringList EncoderDevices() const override {
        return m_encoder ? m_encoder->DeviceNames() : QStringList();
    }
    QString Profile() const override { return m_profile; }
    void SetProfile(const QString& file) override { m_profile = file; }
    void SetUseBuiltIn(bool on) override { m_useBuiltIn = on; }
    // Also false when Open never made the capture window. The live input, and a recording fed from
    // it, are not touched.
    bool ReopenCaptureInput() override {
        if (!m_loaded || !m_capForm)
            return false;
        m_capForm->CloseInput();
        m_capForm->OpenInput();
        return m_capForm->input().open;
    }
    ~Dgc133BackEnd() override {
        // Must happen here and not in a base destructor: releaseCard is virtual and uses members
        // of this class, which are gone by then.
        Release();
        if (g_dgc == this)
            g_dgc = nullptr;
    }

    void Prepare() override {
        // A failed load is not reported here: m_loaded stays false, and Open shows the reason kept
        // in m_loadError.
        loadApi(QStringLiteral("RGBEASY"));
        const TpubConfig ini = GlobalConfig();
        m_encoder = std::make_unique<TKwWme>();
        // The encoder gets the card only as a pair of functions, one to start the frames and one
        // to stop them. Both hold this, so the encoder must not outlive the back end; releaseCard
        // destroys it.
        m_encoder->SetCardFeed({[this](std::function<void(const QImage&)> sink, QString* error) {
                                    return startRecorderFeed(std::move(sink), error);
                                },
                                [this] { stopRecorderFeed(); }});
        m_profile = ini.ReadString(QStringLiteral("wmv"), QStringLiteral("prxfile"), QString());
        m_encoder->SetDevice(ini.ReadString(QStringLiteral("wmv"), QStringLiteral("usedDevice"),
                                            QStringLiteral("Default_Video_Device")));
        m_useBuiltIn = ini.ReadBool(QStringLiteral("cap"), QStringLiteral("dgc133cap_useNeiFunc"), true);
        m_reinit = ini.ReadBool(QStringLiteral("DGc133"), QStringLiteral("Reinit"), false);
        m_homeSize = QSize(ini.ReadInteger(QStringLiteral("cap"), QStringLiteral("tmpScreenWidth"), 768),
                           ini.ReadInteger(QStringLiteral("cap"), QStringLiteral("tmpScreenHeight"), 576));
    }

    void Open() override {
        if (!m_loaded) {
            reportOpenFailure(m_loadError);
            return;
        }
        g_dgc = this;
        m_open = OpenRgbInput(m_api, m_main, panel(), true);
        if (!m_open) {
            reportOpenFailure(QStringLiteral("RGBOpenInput"));
            return;
        }
        // Has no parent, so releaseCard must delete it. Close() only hides it, and another Open
        // shows the same window again.
        if (!m_capForm)
            m_capForm = new TDgc133CapForm(m_api, m_homeSize);
        m_capForm->show(); // its showing opens its input
    }

    void FitLivePanel() override {}

    bool StartRecording(const QString& fileName) override {
        m_recording = false;
        // Each start forgets the previous failure, so RecordingError speaks of the latest attempt
        // only.
        m_startError.clear();
        if (!m_open || !m_encoder) {
            m_startError = QStringLiteral("视频采集卡没有打开，不能录像");
            return false;
        }
        m_recording = m_encoder->StartEncoding(m_profile, fileName);
        if (!m_recording)
            m_startError = m_encoder->LastError();
        return m_recording;
    }
    // m_recording tells that a start succeeded, the encoder whether it still runs. When encoding
    // ends by itself this turns false while m_recording stays true, so RecordingError can still
    // ask the encoder for the cause.
    bool IsRecording() const override { return m_recording && m_encoder && m_encoder->IsEncoding(); }
    QString RecordingError() const override {
        // A refused start comes first; the encoder is asked only between a successful start and
        // StopRecording.
        if (!m_startError.isEmpty())
            return m_startError;
        return m_recording && m_encoder ? m_encoder->RecordingError() : QString();
    }
    bool StopRecording() override {
        if (m_encoder)
            m_encoder->StopEncoding();
        m_recording = false;
        return true;
    }

    void FullScreen() override {
        if (m_capForm)
            m_capForm->SetFullScreen(true);
    }
    void SetFrozen(bool) override {}

    void CopyNOVideoSinglePIcture() override {
        // Without the no-signal picture the batch stills and the work file stay as they are.
        if (QFileInfo::exists(CaptureFiles::NoPicture1080())) {
            QFile::remove(CaptureFiles::DgcBatchStill(0));
            QFile::remove(CaptureFiles::DgcBatchStill(1));
            CopyFileOver(CaptureFiles::NoPicture1080(), CaptureFiles::StillWorkFile());
        }
        // With the Reinit setting on, each such reset also closes and reopens the live input.
        if (m_reinit)
            ReinitDgc133Input();
    }

    void ReinitDgc133Input() {
        if (!m_loaded)
            return;
        QFile::remove(CaptureFiles::DgcBatchStill(0));
        closeMainInput();
        // closeMainInput leaves the old handles in the struct; they are cleared so none remains if
        // the reopening stops at an early step.
        m_main = RgbInput();
        m_open = OpenRgbInput(m_api, m_main, panel(), false);
        sd::ShowWarning(QStringLiteral("视频初始化完成!"), QStringLiteral("视频采集卡"), panel());
    }

    // QWidget::close hides the window without destroying it, so its input stays open until
    // releaseCard.
    void Close() override {
        if (m_capForm)
            m_capForm->close();
    }

    // The recorder's frames: the live panel input delivers every frame to the callback.
    bool startRecorderFeed(std::function<void(const QImage&)> sink, QString* error) {
        if (!m_open) {
            *error = QStringLiteral("视频采集卡没有打开，不能录像");
            return false;
        }
        {
            // The sink is in place before the capture starts, because the library's thread may
            // deliver a frame at once.
            std::lock_guard<std::mutex> l(m_sinkLock);
            m_recorderSink = std::move(sink);
        }
        const uintptr_t in = m_main.input;
        // step keeps the first result that is not 0, and the steps after it are left out. If
        // RGBStartCapture returned 5, the callback would be taken out again, the sink dropped, and
        // the error text would show 5.
        uint32_t step = m_api.RGBSetPixelFormat(in, 3);
        if (step == 0) {
            step = m_api.RGBSetFrameCapturedFn(in, &Dgc133BackEnd::RecorderFrame, kRecorderUser);
            if (step == 0) {
                step = m_api.RGBStartCapture(in);
                if (step == 0) {
                    m_feeding = true;
                    return true;
                }
                m_api.RGBSetFrameCapturedFn(in, nullptr, 0);
            }
        }
        *error = QStringLiteral("视频采集卡不能送出录像的图像 (错误代码 %1)").arg(step);
        std::lock_guard<std::mutex> l(m_sinkLock);
        m_recorderSink = nullptr;
        return false;
    }
    // Does no harm when nothing was started: m_feeding is true only after a successful
    // RGBStartCapture. The sink must not call this itself, since it runs with m_sinkLock held and
    // the mutex is not recursive.
    void stopRecorderFeed() {
        if (m_feeding && m_main.open) {
            m_api.RGBStopCapture(m_main.input);
            m_api.RGBSetFrameCapturedFn(m_main.input, nullptr, 0);
        }
        m_feeding = false;
        // Taking the lock waits for a frame still inside the sink; once this returns, the recorder
        // gets no more frames.
        std::lock_guard<std::mutex> l(m_sinkLock);
        m_recorderSink = nullptr;
    }
    // On the library's thread: the frame's bits belong to the library for the call alone.
    static void RecorderFrame(void*, uintptr_t, const RgbBitmapInfo* info, const void* bits, uintptr_t) {
        Dgc133BackEnd* self = g_dgc;
        // Frames that are not 32-bit are dropped without a message, since the image below is laid
        // out as RGB32.
        if (!self || !info || !bits || info->bitCount != 32 || info->width <= 0 || info->height <= 0)
            return;
        // Wraps the library's memory without copying it, so a sink that keeps the frame beyond its
        // call needs a deep copy.
        const QImage frame(static_cast<const uchar*>(bits), info->width, info->height, info->stride,
                           QImage::Format_RGB32);
        // Held during the sink's call, so stopRecorderFeed cannot take the sink away halfway
        // through a frame.
        std::lock_guard<std::mutex> l(self->m_sinkLock);
        if (self->m_recorderSink)
            self->m_recorderSink(frame);
    }

    // On the library's thread.
    static void DgcFrameCaptured(void*, uintptr_t, const RgbBitmapInfo* info, const void* bits, uintptr_t) {
        Dgc133BackEnd* self = g_dgc;
        if (!self || !self->m_capForm)
            return;
        self->m_api.RGBSaveBitmapA(self->m_capForm->input().input, info, bits,
                                   LibPath(CaptureFiles::DgcCallbackFile()).constData());
        // Comes after the save, because the waiting thread goes on to read that file. It is set
        // whatever the save returned; a missing file shows up in the existence check of
        // DgcCaptureStill.
        self->m_frameEvent.set();
    }

    // Takes one still by either of two routes: the capture window's input, whose callback saves a
    // bitmap, or the cap script, which is expected to leave batch still 0. Both end in a file that
    // is read back and saved as target. Returns false when that file is missing or the save fails.
    bool DgcCaptureStill(bool useBuiltIn, const QString& target) {
        QString source;
        if (useBuiltIn) {
            if (!m_capForm || !m_capForm->input().open) {
                logSkipped("DgcCaptureStill");
                return false;
            }
            // A frame file of an earlier still must not pass for this one.
            QFile::remove(CaptureFiles::DgcCallbackFile());
            const uintptr_t in = m_capForm->input().input;
            // Before the callback is registered, so that only a frame of this capture can end the
            // wait.
            m_frameEvent.reset();
            bool delivered = false;
            if (m_api.RGBSetPixelFormat(in, 3) == 0 &&
                m_api.RGBSetFrameCapturedFn(in, &Dgc133BackEnd::DgcFrameCaptured, 1) == 0) {
                if (m_api.RGBStartCapture(in) == 0) {
                    delivered = m_frameEvent.wait(kFrameWaitMs);
                    m_api.RGBStopCapture(in);
                }
                // Also reached when the capture did not start, so the callback is never left
                // registered after a still.
                m_api.RGBSetFrameCapturedFn(in, nullptr, 0);
            }
            if (!delivered)
                DayLogWrite(QStringLiteral("DGC133 采集图像: %1 ms 内没有收到图像").arg(kFrameWaitMs));
            // A timeout does not return here: the old file was removed above, so the existence
            // check below fails the still if no frame was saved.
            source = CaptureFiles::DgcCallbackFile();
        } else {
            const QString still = CaptureFiles::DgcBatchStill(0);
            QFile::remove(still);
            const QString script = ProgramFile(AppDir(), QStringLiteral("cap.bat"));
            if (script.isEmpty())
                DayLogWrite(QStringLiteral("DGC133 采集图像: 程序文件夹中没有 cap"));
            else
                sd::launcher().startDetached(script, {}, AppDir(), true);
            // The script runs detached and nothing signals its end, so the time is fixed. Events
            // are handled meanwhile, and a second grab triggered then is refused by m_grabbing in
            // CardBackEnd::grabStill.
            sd::WaitWithEvents(800);
            if (!QFileInfo::exists(still)) {
                sd::ShowWarning(QStringLiteral("没有捕获到图像,现在将用\"无信号图\"代替!"),
                                QStringLiteral("采集图像"), panel());
                // The no-signal picture takes the still's place, so this route can succeed without
                // a captured image.
                CopyFileOver(CaptureFiles::NoPicture1080(), still);
            }
            source = still;
        }
        if (!QFileInfo::exists(source))
            return false;
        const QImage img(source);
        // The format follows the target's suffix: temp.bmp is saved as "BMP".
        return SaveWholeImage(target, img, QFileInfo(target).suffix().toUpper().toLatin1().constData());
    }

protected:
    // Detaches the live panel's input from the panel and gives it back to the library.
    void closeMainInput() {
        // Leaves m_main and m_open unchanged when it is done; both callers set them afterwards.
        if (!m_main.open)
            return;
        m_api.RGBSetWindow(m_main.input, nullptr);
        m_api.RGBCloseInput(m_main.input);
        // The panel is held by a QPointer and may already be destroyed when the card is released.
        if (panel())
            panel()->update();
        m_api.RGBFree(m_main.library);
    }

    bool grabFrame(const QString& file) override { return DgcCaptureStill(m_useBuiltIn, file); }

    void releaseCard() override {
        // A recording ends before the input that feeds it goes.
        if (m_encoder)
            m_encoder->StopEncoding();
        m_recording = false;
        closeMainInput();
        // The window has no destructor that closes its input, so this must come before the delete.
        if (m_capForm)
            m_capForm->CloseInput();
        delete m_capForm.data();
        m_encoder.reset();
        m_main = RgbInput();
        m_open = false;
    }

private:
    RgbInput m_main;
    QPointer<TDgc133CapForm> m_capForm;
    FrameEvent m_frameEvent;
    std::unique_ptr<TKwWme> m_encoder;
    // Taken by the user-interface thread to change the sink and by the library's thread to call
    // it.
    std::mutex m_sinkLock;
    std::function<void(const QImage&)> m_recorderSink; // guarded by m_sinkLock
    bool m_feeding = false;
    QString m_startError;
    QString m_profile;
    bool m_useBuiltIn = true;
    bool m_reinit = false;
    QSize m_homeSize{768, 576};
};

} // namespace

// Construction touches neither the library nor the card; that waits for Prepare and Open.
std::unique_ptr<CardBackEnd> MakeDgc133BackEnd(const CaptureSettings& s, QWidget* panel) {
    return std::make_unique<Dgc133BackEnd>(s, panel);
}
