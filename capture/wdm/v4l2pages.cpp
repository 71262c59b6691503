/*
 * Gives the device pages their access to a V4L2 device, and turns its units, fractions and bit
 * masks into text. DeviceAccess keeps one descriptor open for its whole life, and OpenV4l2Access
 * hands it out only when that open succeeded. Tuner must run before SetFrequency and SetAudioMode,
 * because it stores in m_tuner the tuner they address. The setters return false on refusal and put
 * the driver's reason into error when the caller passes one. The text and unit helpers at the end
 * need no device.
 */
#include "capture/wdm/v4l2pages.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Reads errno, so it must be called straight after the failed ioctl, before another call can
// change it.
QString driverError(const char* what) {
    return QStringLiteral("驱动拒绝%1: %2")
        .arg(QString::fromUtf8(what), QString::fromLocal8Bit(strerror(errno)));
}

// Stops at the first zero or after n bytes, so a field filled to its end without a zero is not
// read past its array.
QString cText(const __u8* s, size_t n) {
    return QString::fromUtf8(reinterpret_cast<const char*>(s),
                             int(strnlen(reinterpret_cast<const char*>(s), n)));
}

class DeviceAccess : public V4l2Access {
public:
    explicit DeviceAccess(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK)) {}
    ~DeviceAccess() override {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }

    QList<V4l2ExtControl> Controls() override {
        QList<V4l2ExtControl> out;
        v4l2_query_ext_ctrl q{};
        // These flags ask for the next control after the given id, here the first one. The driver
        // writes the found id back into q.
        q.id = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
        while (io(VIDIOC_QUERY_EXT_CTRL, &q) == 0) {
            const quint32 id = q.id;
            // Has to come before the first continue: without the flags the next query would return
            // the same control again and the loop would not end.
            q.id |= V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
            // A class entry is only a heading for a group of controls and has nothing to set.
            if ((q.flags & V4L2_CTRL_FLAG_DISABLED) || q.type == V4L2_CTRL_TYPE_CTRL_CLASS)
                continue;
            V4l2ExtControl c;
            c.id = id;
            c.name = cText(reinterpret_cast<const __u8*>(q.name), sizeof q.name);
            c.minimum = q.minimum;
            c.maximum = q.maximum;
            c.step = q.step ? qint64(q.step) : 1;
            c.deflt = q.default_value;
            c.inactive = q.flags & V4L2_CTRL_FLAG_INACTIVE;
            c.readOnly = q.flags & V4L2_CTRL_FLAG_READ_ONLY;
            switch (q.type) {
            case V4L2_CTRL_TYPE_INTEGER:
            case V4L2_CTRL_TYPE_INTEGER64:
                c.kind = V4l2ExtControl::Integer;
                break;
            case V4L2_CTRL_TYPE_BOOLEAN:
                c.kind = V4l2ExtControl::Boolean;
                break;
            case V4L2_CTRL_TYPE_MENU:
            case V4L2_CTRL_TYPE_INTEGER_MENU:
                c.kind = V4l2ExtControl::Menu;
                // Menus may have gaps, and the driver refuses the missing indexes. With a range of
                // 0 to 3 and index 2 refused, the items are 0, 1 and 3, so a position in items is
                // not the menu index and the index is stored with the text.
                for (qint64 i = q.minimum; i <= q.maximum; ++i) {
                    v4l2_querymenu m{};
                    m.id = id;
                    m.index = quint32(i);
                    // An ordinary menu entry carries a name, an integer menu entry carries a
                    // number, which becomes its text.
                    if (io(VIDIOC_QUERYMENU, &m) == 0)
                        c.items << qMakePair(i, q.type == V4L2_CTRL_TYPE_MENU
                                                    ? cText(m.name, sizeof m.name)
                                                    : QString::number(qint64(m.value)));
                }
                break;
            case V4L2_CTRL_TYPE_BUTTON:
                c.kind = V4l2ExtControl::Button;
                break;
            default:
                continue; // compound and string controls have no page here
            }
            // A button only triggers an action and has no state to read, so its value stays 0.
            if (c.kind != V4l2ExtControl::Button)
                c.value = ControlValue(id);
            out << c;
        }
        return out;
    }

    // Success does not prove that exactly this value is in force, since a driver may adjust one
    // that is out of bounds. ControlValue tells what it holds.
    bool SetControl(quint32 id, qint64 value, QString* error) override {
        v4l2_ext_control c{};
        c.id = id;
        // value and value64 share their storage: the low half is the 32-bit value on this machine.
        c.value64 = value;
        v4l2_ext_controls cs{};
        cs.which = V4L2_CTRL_WHICH_CUR_VAL;
        cs.count = 1;
        cs.controls = &c;
        if (io(VIDIOC_S_EXT_CTRLS, &cs) == 0)
            return true;
        if (error)
            *error = driverError("设置");
        return false;
    }

    // A failed read also gives 0, so the result alone does not tell failure from a real 0.
    qint64 ControlValue(quint32 id) override {
        v4l2_ext_control c{};
        c.id = id;
        v4l2_ext_controls cs{};
        cs.which = V4L2_CTRL_WHICH_CUR_VAL;
        cs.count = 1;
        cs.controls = &c;
        return io(VIDIOC_G_EXT_CTRLS, &cs) == 0 ? c.value : 0;
    }

    // Finds the tuner input, switches to it, then reads the tuner and its frequency. When the
    // driver does not report a frequency, out->frequency keeps what the caller had in it and the
    // result is still true.
    bool Tuner(V4l2TunerState* out) override {
        // The first tuner input becomes the input, so that the tuner is the source shown.
        for (quint32 i = 0;; ++i) {
            v4l2_input in{};
            in.index = i;
            if (io(VIDIOC_ENUMINPUT, &in) < 0)
                return false;
            if (in.type != V4L2_INPUT_TYPE_TUNER)
                continue;
            int index = int(i);
            io(VIDIOC_S_INPUT, &index);
            // Inputs and tuners are numbered separately: input 2 may carry tuner 0, and the tuner
            // ioctls want the second number.
            m_tuner = in.tuner;
            break;
        }
        v4l2_tuner t{};
        t.index = m_tuner;
        if (io(VIDIOC_G_TUNER, &t) < 0)
            return false;
        out->name = cText(t.name, sizeof t.name);
        // The range and the frequency are raw counts in the unit this flag names, so TunerMHz and
        // TunerUnits need the same flag.
        out->lowUnits = t.capability & V4L2_TUNER_CAP_LOW;
        out->rangeLow = t.rangelow;
        out->rangeHigh = t.rangehigh;
        out->signal = int(t.signal);
        out->audioMode = t.audmode;
        v4l2_frequency f{};
        f.tuner = m_tuner;
        if (io(VIDIOC_G_FREQUENCY, &f) == 0)
            out->frequency = f.frequency;
        return true;
    }

    // The units are the tuner's own, as TunerUnits computes them from megahertz.
    bool SetFrequency(quint32 units, QString* error) override {
        v4l2_frequency f{};
        f.tuner = m_tuner;
        // The type has to match that of the tuner, or the driver refuses the frequency.
        f.type = V4L2_TUNER_ANALOG_TV;
        f.frequency = units;
        if (io(VIDIOC_S_FREQUENCY, &f) == 0)
            return true;
        if (error)
            *error = driverError("频率");
        return false;
    }

    bool SetAudioMode(quint32 mode, QString* error) override {
        v4l2_tuner t{};
        t.index = m_tuner;
        // Reading first fills the struct with the tuner's present state, so only audmode differs
        // when it is written back. If either step fails, errno still belongs to that step.
        if (io(VIDIOC_G_TUNER, &t) == 0) {
            t.audmode = mode;
            if (io(VIDIOC_S_TUNER, &t) == 0)
                return true;
        }
        if (error)
            *error = driverError("伴音模式");
        return false;
    }

    // The queries stand apart: one that fails leaves its fields at their defaults and the others
    // still run. The frame size must be read before the formats, because the intervals are asked
    // for at that size.
    V4l2DeviceFacts Facts() override {
        V4l2DeviceFacts f;
        v4l2_capability cap{};
        if (io(VIDIOC_QUERYCAP, &cap) == 0) {
            f.driver = cText(cap.driver, sizeof cap.driver);
            f.card = cText(cap.card, sizeof cap.card);
            f.bus = cText(cap.bus_info, sizeof cap.bus_info);
            // The bits of this node are preferred to those of the whole device, as in
            // V4l2CaptureDevices.
            f.capabilities = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        }
        int index = 0;
        if (io(VIDIOC_G_INPUT, &index) == 0) {
            v4l2_input in{};
            in.index = quint32(index);
            // VIDIOC_G_INPUT gives only an index. The name and status come from the enumeration,
            // where the status is valid just for the current input.
            if (io(VIDIOC_ENUMINPUT, &in) == 0) {
                f.input = cText(in.name, sizeof in.name);
                f.inputStatus = in.status;
            }
        }
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io(VIDIOC_G_FMT, &fmt) == 0)
            f.size = QSize(int(fmt.fmt.pix.width), int(fmt.fmt.pix.height));
        for (quint32 i = 0;; ++i) {
            v4l2_fmtdesc d{};
            d.index = i;
            d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (io(VIDIOC_ENUM_FMT, &d) < 0)
                break;
            V4l2PixelFormat p;
            // The code's first letter is in the lowest byte: 0x56595559 gives 59, 55, 59, 56,
            // which reads "YUYV".
            const char cc[4] = {char(d.pixelformat & 0xff), char((d.pixelformat >> 8) & 0xff),
                                char((d.pixelformat >> 16) & 0xff), char((d.pixelformat >> 24) & 0xff)};
            p.fourcc = QString::fromLatin1(cc, 4);
            p.description = cText(d.description, sizeof d.description);
            for (quint32 k = 0;; ++k) {
                v4l2_frmivalenum iv{};
                iv.index = k;
                iv.pixel_format = d.pixelformat;
                iv.width = quint32(f.size.width());
                iv.height = quint32(f.size.height());
                if (io(VIDIOC_ENUM_FRAMEINTERVALS, &iv) < 0)
                    break;
                if (iv.type == V4L2_FRMIVAL_TYPE_DISCRETE)
                    p.intervals << V4l2Fraction{iv.discrete.numerator, iv.discrete.denominator};
                else {
                    // A range: its two ends.
                    p.intervals << V4l2Fraction{iv.stepwise.min.numerator, iv.stepwise.min.denominator}
                                << V4l2Fraction{iv.stepwise.max.numerator, iv.stepwise.max.denominator};
                    // A range is one answer for the whole format, so there is no next index to ask
                    // for. Its min is the shortest interval and thus the highest rate.
                    break;
                }
            }
            f.formats << p;
        }
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // When this fails the interval stays 0/0, which FrameRateText shows as unknown.
        if (io(VIDIOC_G_PARM, &parm) == 0)
            f.interval = {parm.parm.capture.timeperframe.numerator,
                          parm.parm.capture.timeperframe.denominator};
        return f;
    }

    // Takes the time per frame, not the rate: 25 frames a second is 1/25. The driver may settle on
    // a nearby interval, and Facts reads the one in force.
    bool SetFrameInterval(const V4l2Fraction& interval, QString* error) override {
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe.numerator = interval.numerator;
        parm.parm.capture.timeperframe.denominator = interval.denominator;
        if (io(VIDIOC_S_PARM, &parm) == 0)
            return true;
        if (error)
            *error = driverError("帧率");
        return false;
    }

private:
    // Repeats a call that a signal interrupted. After a failure errno is that of the last try, as
    // driverError expects.
    int io(unsigned long req, void* arg) const {
        int r;
        do {
            r = ::ioctl(m_fd, req, arg);
        } while (r < 0 && errno == EINTR);
        return r;
    }
    int m_fd;
    // Stays 0, the first tuner, until Tuner has found a tuner input.
    quint32 m_tuner = 0;
};

} // namespace

// Returns null for an empty path or a failed open. The caller owns the result, and destroying it
// closes the device.
std::unique_ptr<V4l2Access> OpenV4l2Access(const QString& devicePath) {
    if (devicePath.isEmpty())
        return nullptr;
    auto d = std::make_unique<DeviceAccess>(devicePath);
    if (!d->ok())
        return nullptr;
    return d;
}

// The automatic switches stand beside the values they govern, so that both land on the same page.
bool IsQualityControl(quint32 id) {
    switch (id) {
    case V4L2_CID_BRIGHTNESS:
    case V4L2_CID_AUTOBRIGHTNESS:
    case V4L2_CID_CONTRAST:
    case V4L2_CID_HUE:
    case V4L2_CID_HUE_AUTO:
    case V4L2_CID_SATURATION:
    case V4L2_CID_SHARPNESS:
    case V4L2_CID_GAMMA:
    case V4L2_CID_COLOR_KILLER:
    case V4L2_CID_WHITE_BALANCE_TEMPERATURE:
    case V4L2_CID_AUTO_WHITE_BALANCE:
    case V4L2_CID_BACKLIGHT_COMPENSATION:
    case V4L2_CID_GAIN:
    case V4L2_CID_AUTOGAIN:
        return true;
    default:
        return false;
    }
}

double TunerMHz(quint32 units, bool lowUnits) {
    // 1600 units of 62.5 kHz are 100 MHz; with lowUnits the same frequency is 1600000 units of
    // 62.5 Hz.
    return lowUnits ? units * 62.5 / 1e6 : units * 62.5 / 1e3;
}

quint32 TunerUnits(double mhz, bool lowUnits) {
    // Rounds to the nearest unit, so that a quotient just below a whole number does not lose one:
    // 48.25 MHz gives 772 units of 62.5 kHz.
    return quint32(qRound64(lowUnits ? mhz * 1e6 / 62.5 : mhz * 1e3 / 62.5));
}

QString FrameRateText(const V4l2Fraction& interval) {
    // The rate is the interval turned over, so 1001/30000 gives 29.970. A zero numerator would
    // divide by zero, and a zero in either place means no known rate.
    if (interval.numerator == 0 || interval.denominator == 0)
        return QStringLiteral("未知");
    return QStringLiteral("%1 帧/秒").arg(double(interval.denominator) / interval.numerator, 0, 'f', 3);
}

QStringList CapabilityTexts(quint32 c) {
    QStringList out;
    const QPair<quint32, const char*> names[] = {
        {V4L2_CAP_VIDEO_CAPTURE, "视频捕获"}, {V4L2_CAP_VIDEO_OUTPUT, "视频输出"},
        {V4L2_CAP_VIDEO_OVERLAY, "视频叠加"}, {V4L2_CAP_VBI_CAPTURE, "VBI 捕获"},
        {V4L2_CAP_TUNER, "调谐器"},           {V4L2_CAP_AUDIO, "音频"},
        {V4L2_CAP_READWRITE, "读写"},         {V4L2_CAP_STREAMING, "流式 I/O"},
    };
    // The texts follow the order of the table, and bits without an entry add nothing.
    for (const auto& [bit, name] : names)
        if (c & bit)
            out << QString::fromUtf8(name);
    return out;
}

// Several conditions can hold at once and are joined: no signal and no line lock give "无信号, 行不同步".
QString InputStatusText(quint32 s) {
    QStringList out;
    if (s & V4L2_IN_ST_NO_POWER)
        out << QStringLiteral("无电源");
    if (s & V4L2_IN_ST_NO_SIGNAL)
        out << QStringLiteral("无信号");
    if (s & V4L2_IN_ST_NO_COLOR)
        out << QStringLiteral("无彩色");
    if (s & V4L2_IN_ST_NO_H_LOCK)
        out << QStringLiteral("行不同步");
    return out.isEmpty() ? QStringLiteral("正常") : out.join(QStringLiteral(", "));
}

QString NothingToAdjustText(const QString& button) {
    return QStringLiteral("当前视频源没有“%1”可调整的项目。").arg(button);
}
