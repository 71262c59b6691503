// Card 3: the OK series board. The board fills the program's frame block from its own thread; the
// live panel paints that block.
#include "capture/cardbackend.h"
#include "capture/cards/cardlibrary.h"
#include "platform/okapi32/okapi32_api.h"
#include "platform/seams.h"

#include <QEvent>
#include <QFile>
#include <QMutex>
#include <QPainter>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

SD_CARDAPI_TABLE(OkApi, OKAPI32_FUNCTIONS)

constexpr qsizetype kPixelsAt = 5120;

// The bitmap information header of the frame block, with its colour masks.
struct OkBitmapInfo {
    int32_t width = 0, height = 0;
    int16_t bitCount = 0;
    int32_t compression = 0; // 3: bit fields
    uint32_t imageSize = 0;
    uint32_t masks[3] = {0, 0, 0};
    int32_t coloursUsed = 0;
    // While false, the frame callback and OkConvertFrame() write no pixels and paint() fills
    // black.
    bool valid = false;
};

// Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes a row.
void OkBuildBitmapInfo(OkBitmapInfo& h, int width, int height, int format, int bits) {
    h.width = width;
    h.height = height;
    h.bitCount = int16_t(format == 3 ? 16 : bits);
    h.imageSize = uint32_t(((width * bits + 31) / 32) * 4 * height);
    h.coloursUsed = 0;
    h.compression = (format == 2 || format == 3 || format == 4) ? 3 : 0;
    if (h.compression == 3) {
        if (format == 3) {
            h.masks[0] = 0x7C00, h.masks[1] = 0x3E0, h.masks[2] = 0x1F;
        } else if (format == 2) {
            // Six bits of green; paint() and OkSaveImage() tell this layout from the five-bit one
            // by the mask 0x7E0.
            h.masks[0] = 0xF800, h.masks[1] = 0x7E0, h.masks[2] = 0x1F;
        } else {
            h.masks[0] = 0xFF0000, h.masks[1] = 0xFF00, h.masks[2] = 0xFF;
        }
    } else if (bits <= 12) {
        // Palette entries for shallow images: 8 bits give 256. Deeper ones without masks keep 0.
        h.coloursUsed = 1 << bits;
    }
    h.valid = width > 0 && height > 0;
}

class OkBackEnd;
OkBackEnd* g_board = nullptr; // the sequence callbacks carry no user value

class OkSurface : public QWidget {
public:
    OkSurface(OkBackEnd* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
        setObjectName(QStringLiteral("OkDisplay"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        if (parent) {
            // Watching the parent's resize events keeps the surface as large as the panel; the
            // event itself goes on to the panel.
            parent->installEventFilter(this);
            setGeometry(parent->rect());
        }
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == parentWidget() && e->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(o, e);
    }
    void paintEvent(QPaintEvent*) override;

private:
    OkBackEnd* m_owner;
};

class OkBackEnd : public LibraryCardBackEnd<OkApi> {
public:
    using LibraryCardBackEnd::LibraryCardBackEnd;
    ~OkBackEnd() override {
        // Called here because a base destructor could no longer reach this class's releaseCard().
        Release();
        // Another back end may have taken the pointer over in its Prepare(); then it must stay.
        if (g_board == this)
            g_board = nullptr;
    }

    void Prepare() override {
        if (!loadApi(QStringLiteral("okapi32"))) {
            reportOpenFailure(m_loadError);
            return;
        }
        // Set before the callbacks are registered, since they find this object through it alone.
        g_board = this;
        m_stretch = true;
        if (panel()) {
            m_surface = new OkSurface(this, panel());
            m_surface->show();
        }
        m_board = OkOpenBoard();
        m_open = m_board != 0;
        if (!m_open)
            return;
        m_mode = 1;
        m_api.okSetConvertParam(m_board, 2, 0);
        // Registered before the capture starts, so that its first sequence is already reported.
        setCallbacks();
        m_api.okCaptureByBuffer(m_board, 1, 0, 0);
    }

    void Open() override {}
    void FitLivePanel() override {}

    // Returns the board's handle, or 0 after a message. The driver and buffer messages do not end
    // the attempt; a missing frame block or a failed open does. The block comes before
    // OkSetupBitmapInfo(), which checks the image size against it.
    intptr_t OkOpenBoard() {
        int16_t list[16] = {};
        const int boards = m_api.okGetSlotBoard(list);
        void* base = nullptr;
        uint32_t bufferSize = 0;
        m_api.okGetAvailBuffer(&base, &bufferSize);
        if (m_api.okSetNTDriver(0) == 0) {
            sd::ShowMessage(QStringLiteral("There are not yet registered device service driver!"), panel());
        } else if (m_api.okSetNTDriver(0) == -1) {
            if (boards == 0 && m_api.okSetStaticVxD(0) == 0)
                sd::ShowMessage(QStringLiteral("There are not yet registered vxd device driver!"), panel());
        } else if (bufferSize == 0) {
            sd::ShowMessage(QStringLiteral("There are no buffer pre-allocated !"), panel());
        }
        // Tries 10 MiB, then 4 MiB; a block that exists already is kept.
        if (m_block.empty() && !OkAllocFrameBuffer(10 << 20) && !OkAllocFrameBuffer(4 << 20)) {
            sd::ShowMessage(QStringLiteral("Allocate memory failed !"), panel());
            return 0;
        }
        int32_t index = -1;
        const intptr_t board = m_api.okOpenBoard(&index);
        if (board == 0) {
            const int err = m_api.okGetLastError();
            sd::ShowMessage(err == 1   ? QStringLiteral("Not found Ok series Image Board !")
                            : err == 2 ? QStringLiteral("Not found VxD driver for Ok series Image Board !")
                                       : QStringLiteral("Open selected board failed!"),
                            panel());
            return 0;
        }
        OkSetupBitmapInfo(board, -1);
        m_api.okSetToWndRect(board, panel());
        if (panel())
            panel()->window()->update();
        m_api.okSetConvertParam(board, 6, 0);
        m_api.okSetConvertParam(board, 5, 0);
        m_api.okGetTypeCode(board, nullptr);
        m_api.okSetVideoParam(board, 15, -1);
        return board;
    }

    // The swap frees the old storage before the new is requested, so both are never held together.
    // After a failure the block is empty, which paint() and the size check allow for.
    bool OkAllocFrameBuffer(qsizetype bytes) {
        try {
            std::vector<uint8_t>().swap(m_block);
            m_block.assign(size_t(bytes), 0);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    // Rebuilds the header from what the board reports; a format of 0 or less leaves the old header
    // standing. It runs on the program's thread and on the library's, and takes m_frameLock
    // itself, so a caller must not hold it.
    bool OkSetupBitmapInfo(intptr_t board, intptr_t source) {
        OkRect r{};
        const int format = m_api.okGetTargetRect(board, source, &r);
        if (format <= 0)
            return false;
        const int bits = m_api.okSetCaptureParam(board, OK_CAPTURE_BITS, OK_GETCURRENT);
        int height = r.bottom - r.top;
        // When both settings match, the rectangle covers half the lines of the frame: 288 becomes
        // 576.
        if (m_api.okSetCaptureParam(board, OK_CAPTURE_FRAMEFIELD, OK_GETCURRENT) == 0 &&
            m_api.okSetVideoParam(board, 8, OK_GETCURRENT) == 1)
            height *= 2;
        QMutexLocker lock(&m_frameLock);
        // A 1920 x 1080 image at 32 bits takes 8294400 bytes; with the 5120 before the pixels it
        // fits a 10 MiB block but not one of 4 MiB, where the header is then marked invalid.
        OkBuildBitmapInfo(m_header, r.right - r.left, height, format, bits);
        // The frame must fit behind the header.
        if (qsizetype(m_header.imageSize) + kPixelsAt > qsizetype(m_block.size()))
            m_header.valid = false;
        return m_header.valid;
    }

    // Sequence callbacks, on the board library's thread.
    static int OkSequenceStart(intptr_t board) {
        // Size and format are read again at each sequence start, so the header fits before its
        // frames are converted.
        if (g_board && g_board->m_mode.load() > 0)
            g_board->OkSetupBitmapInfo(board, 1);
        return 1;
    }
    static int OkSequenceFrame(intptr_t board, int32_t number) {
        OkBackEnd* self = g_board;
        if (!self)
            return 1;
        // Counts each callback, including those whose frame is not converted.
        ++self->m_frames;
        if (self->m_mode.load() > 0) {
            {
                // The inner scope ends the lock before the repaint is requested; paint() takes the
                // same lock.
                QMutexLocker lock(&self->m_frameLock);
                if (self->m_header.valid)
                    self->m_api.okConvertRect(board, self->m_block.data() + kPixelsAt, 0, 1, number, 1);
            }
            // Widgets belong to the GUI thread, so the update is queued there instead of being
            // called from the library's thread.
            if (self->m_surface)
                QMetaObject::invokeMethod(self->m_surface, qOverload<>(&QWidget::update),
                                          Qt::QueuedConnection);
        }
        return 1;
    }
    static int OkSequenceEnd(intptr_t board, int32_t) {
        // Ending a sequence removes the callbacks, which is why each capture start in this class
        // calls setCallbacks() first.
        if (g_board)
            g_board->m_api.okSetSeqCallback(board, nullptr, nullptr, nullptr);
        return 1;
    }

    void setCallbacks() {
        m_api.okSetSeqCallback(m_board, &OkSequenceStart, &OkSequenceFrame, &OkSequenceEnd);
    }

    void paint(QPainter& p, const QRect& area) {
        // Held until the image is drawn: the QImage below wraps the block without copying it, and
        // the frame callback writes to the same pixels.
        QMutexLocker lock(&m_frameLock);
        if (!m_header.valid || m_block.empty()) {
            p.fillRect(area, Qt::black);
            return;
        }
        const QImage::Format fmt = m_header.bitCount == 32      ? QImage::Format_RGB32
                                   : m_header.masks[1] == 0x7E0 ? QImage::Format_RGB16
                                                                : QImage::Format_RGB555;
        // Must agree with the row length used for imageSize: 720 pixels at 16 bits are 11520 bits,
        // 360 words, 1440 bytes.
        const int stride = ((m_header.width * m_header.bitCount + 31) / 32) * 4;
        const QImage frame(m_block.data() + kPixelsAt, m_header.width, m_header.height, stride, fmt);
        if (m_stretch)
            p.drawImage(area, frame);
        else
            p.drawImage(0, 0, frame);
    }

    // Saves along one of three paths: a name with .seq or .avi takes all buffered frames, another
    // name takes one, and without buffered frames the picture in the block is written. The first
    // two then convert frame 1 into the block, with the header renewed beforehand because the
    // conversion relies on it.
    bool OkSaveImage(intptr_t board, const QString& fileName) {
        if (fileName.isEmpty()) {
            sd::ShowMessage(QStringLiteral("请输入文件名!"), panel());
            return false;
        }
        if (!fileName.contains(QLatin1Char('.')))
            return false;
        const QByteArray name = LibPath(fileName);
        void* base = nullptr;
        uint32_t size = 0;
        bool ok;
        if (fileName.contains(QLatin1String(".seq")) || fileName.contains(QLatin1String(".avi"))) {
            const int n = m_api.okGetBufferSize(board, &base, &size);
            ok = m_api.okSaveImageFile(board, name.constData(), 0, 1, 0, n) != 0;
            OkSetupBitmapInfo(board, 1);
            OkConvertFrame(board, 1);
        } else if (m_api.okGetBufferSize(board, &base, &size) > 0) {
            ok = m_api.okSaveImageFile(board, name.constData(), 0, 1, 0, 1) != 0;
            OkSetupBitmapInfo(board, 1);
            OkConvertFrame(board, 1);
        } else {
            // Kept through the save, as the block description points straight into m_block, which
            // the frame callback overwrites.
            QMutexLocker lock(&m_frameLock);
            OkBlockInfo block{};
            block.width = m_header.width;
            block.height = m_header.height;
            block.bits = m_header.bitCount;
            // Turns the header back into the board's format number: 16 bits give 2 or 3 by the
            // green mask, another depth gives 0.
            block.format = int16_t(m_header.bitCount == 16 ? (m_header.masks[1] == 0x7E0 ? 2 : 3) : 0);
            block.pixels = m_block.data() + kPixelsAt;
            block.palette = m_block.data() + 40;
            ok = m_api.okSaveImageFile(board, name.constData(), 0, reinterpret_cast<intptr_t>(&block), 0,
                                       1) != 0;
        }
        return ok;
    }

    // Takes the lock itself; QMutex is not recursive, so calling this with m_frameLock held would
    // deadlock.
    void OkConvertFrame(intptr_t board, int frame) {
        QMutexLocker lock(&m_frameLock);
        if (m_header.valid)
            m_api.okConvertRect(board, m_block.data() + kPixelsAt, 0, 1, frame, 1);
    }

    bool StartRecording(const QString& fileName) override {
        if (!openElseLog("StartRecording"))
            return false;
        m_mode = 1;
        setCallbacks();
        if (!fileName.contains(QLatin1Char('.')))
            return false;
        // The suffix follows the whole name: "a.avi" becomes "a.avi,mpg4". This full string is
        // removed as a file and handed to the library.
        const QString name = fileName + QStringLiteral(",mpg4");
        QFile::remove(name);
        m_recording = m_api.okCaptureByBufferEx(m_board, 0, LibPath(name).constData(), 0, 0) != 0;
        return m_recording;
    }

    bool StopRecording() override {
        if (!openElseLog("StopRecording"))
            return false;
        // The return value tells of this stop alone; the steps after it restart live capture as in
        // Prepare(), so the panel goes on showing pictures.
        const bool ok = m_api.okStopCapture(m_board) != 0;
        m_recording = false;
        m_mode = 1;
        m_api.okSetConvertParam(m_board, 2, 0);
        setCallbacks();
        m_api.okCaptureByBuffer(m_board, 1, 0, 0);
        return ok;
    }

    void FullScreen() override {}
    void SetFrozen(bool) override {}

    void ShowSettingsDialog(QWidget*) override {
        if (!openElseLog("ShowSettingsDialog"))
            return;
        m_api.okOpenSetParamDlg(m_board, panel());
        // The library's dialog can change size or format, so the header and the target window are
        // set again before capture restarts.
        OkSetupBitmapInfo(m_board, 1);
        m_api.okSetToWndRect(m_board, panel());
        if (!m_block.empty()) {
            setCallbacks();
            m_api.okCaptureByBuffer(m_board, 1, 0, 0);
        }
    }

    qint64 framesConverted() const { return m_frames.load(); }

protected:
    bool grabFrame(const QString& file) override { return OkSaveImage(m_board, file); }

    void releaseCard() override {
        // The board stays open, but its callbacks must not outlive this object.
        if (m_open) {
            m_api.okStopCapture(m_board);
            m_api.okSetSeqCallback(m_board, nullptr, nullptr, nullptr);
        }
        m_open = false;
    }

private:
    friend class OkSurface;
    intptr_t m_board = 0;
    // Picture pixels start at kPixelsAt; empty until the first open allocates it.
    std::vector<uint8_t> m_block;
    OkBitmapInfo m_header;
    // Guards m_header and the pixels in m_block between the library's thread and the GUI thread.
    QMutex m_frameLock;
    // Above 0 the callbacks refresh the header and convert frames; atomic because they read it on
    // the library's thread.
    std::atomic<int> m_mode{0};
    std::atomic<qint64> m_frames{0};
    bool m_stretch = false;
    // The panel owns the surface as its child; QPointer turns null when the panel deletes it.
    QPointer<QWidget> m_surface;
};

// Defined here because it needs the complete OkBackEnd.
void OkSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    m_owner->paint(p, rect());
}

} // namespace

std::unique_ptr<CardBackEnd> MakeOkBackEnd(const CaptureSettings& s, QWidget* panel) {
    return std::make_unique<OkBackEnd>(s, panel);
}
