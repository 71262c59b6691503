/*
 * Finds V4L2 capture devices and reads or sets their frame sizes, inputs, standards and controls.
 * Callers pass a device path, and the functions open it through Fd for the length of one call, so
 * no state is kept here between calls. Lists are read by asking the driver for index 0, 1, 2 and
 * on until it refuses. A device that cannot be opened gives an empty list, false or an unavailable
 * control.
 */
#include "capture/wdm/v4l2device.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

class Fd {
public:
    explicit Fd(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK)) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    int ioctl(unsigned long req, void* arg) const {
        int r;
        // A signal can interrupt an ioctl before it has done its work, so EINTR is tried again and
        // callers see only real failures.
        do {
            r = ::ioctl(m_fd, req, arg);
        } while (r < 0 && errno == EINTR);
        return r;
    }

private:
    int m_fd;
};

// The names of an indexed list the driver enumerates (inputs, standards), until it reports the end.
template <class Entry> QStringList EnumNames(const QString& path, unsigned long request) {
    QStringList out;
    Fd fd(path);
    // A failed open skips the loop, so the result is the same empty list as for a device without
    // entries.
    for (quint32 i = 0; fd.ok(); ++i) {
        Entry e{};
        e.index = i;
        if (fd.ioctl(request, &e) < 0)
            break;
        out << QString::fromUtf8(reinterpret_cast<const char*>(e.name));
    }
    return out;
}

} // namespace

QList<V4l2Device> V4l2CaptureDevices() {
    QList<std::pair<int, QString>> nodes;
    // Device files are listed only with QDir::System.
    const QStringList entries =
        QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System);
    for (const QString& e : entries) {
        bool ok = false;
        // Drops the five letters of "video": "video10" gives 10, while a name without a plain
        // number after them is left out.
        const int n = e.mid(5).toInt(&ok);
        if (ok)
            nodes.append({n, QStringLiteral("/dev/") + e});
    }
    // Pairs compare by number first, so video2 comes before video10, which text order would
    // reverse.
    std::sort(nodes.begin(), nodes.end());
    QList<V4l2Device> out;
    for (const auto& [n, path] : nodes) {
        Fd fd(path);
        v4l2_capability cap{};
        if (!fd.ok() || fd.ioctl(VIDIOC_QUERYCAP, &cap) < 0)
            continue;
        // With V4L2_CAP_DEVICE_CAPS set, capabilities covers the whole physical device and
        // device_caps this node alone. Using the first would also list nodes that deliver no
        // video.
        const quint32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (caps & V4L2_CAP_VIDEO_CAPTURE)
            out.append({path, QString::fromUtf8(reinterpret_cast<const char*>(cap.card))});
    }
    return out;
}

// WdmBackEnd::SourceFromSettings uses the configured VideoSize as a position in this list, so a
// change of order or of the duplicate rule would make saved settings pick another size.
QList<QSize> V4l2FrameSizes(const QString& path) {
    QList<QSize> sizes;
    Fd fd(path);
    if (!fd.ok())
        return sizes;
    for (quint32 i = 0;; ++i) {
        v4l2_fmtdesc fmt{};
        fmt.index = i;
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (fd.ioctl(VIDIOC_ENUM_FMT, &fmt) < 0)
            break;
        for (quint32 j = 0;; ++j) {
            v4l2_frmsizeenum fs{};
            fs.index = j;
            fs.pixel_format = fmt.pixelformat;
            // A stepwise or continuous range ends the inner loop, so such a format adds no sizes.
            if (fd.ioctl(VIDIOC_ENUM_FRAMESIZES, &fs) < 0 || fs.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
            const QSize s(int(fs.discrete.width), int(fs.discrete.height));
            // Two pixel formats that both offer 640x480 give one entry, at the place where it was
            // first met.
            if (!sizes.contains(s))
                sizes.append(s);
        }
    }
    return sizes;
}

QStringList V4l2Inputs(const QString& path) {
    return EnumNames<v4l2_input>(path, VIDIOC_ENUMINPUT);
}

QStringList V4l2Standards(const QString& path) {
    return EnumNames<v4l2_standard>(path, VIDIOC_ENUMSTD);
}

bool V4l2Select(const QString& path, int input, int standard) {
    Fd fd(path);
    if (!fd.ok())
        return false;
    bool ok = true;
    // The input goes first because the standards on offer belong to the current input.
    if (input >= 0) {
        int in = input;
        ok = fd.ioctl(VIDIOC_S_INPUT, &in) == 0 && ok;
    }
    if (standard >= 0) {
        // VIDIOC_S_STD takes the standard's id bits, so the index is first looked up in the
        // driver's list.
        v4l2_standard st{};
        st.index = quint32(standard);
        if (fd.ioctl(VIDIOC_ENUMSTD, &st) == 0) {
            v4l2_std_id id = st.id;
            ok = fd.ioctl(VIDIOC_S_STD, &id) == 0 && ok;
        }
    }
    return ok;
}

bool V4l2HasTuner(const QString& path) {
    Fd fd(path);
    for (quint32 i = 0; fd.ok(); ++i) {
        v4l2_input in{};
        in.index = i;
        if (fd.ioctl(VIDIOC_ENUMINPUT, &in) < 0)
            break;
        if (in.type == V4L2_INPUT_TYPE_TUNER)
            return true;
    }
    return false;
}

// The defaults, with available false, are returned unless both the query and the read succeed.
V4l2Control V4l2GetControl(const QString& path, quint32 id) {
    V4l2Control c;
    Fd fd(path);
    v4l2_queryctrl q{};
    q.id = id;
    if (!fd.ok() || fd.ioctl(VIDIOC_QUERYCTRL, &q) < 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED))
        return c;
    v4l2_control v{};
    v.id = id;
    if (fd.ioctl(VIDIOC_G_CTRL, &v) < 0)
        return c;
    c.available = true;
    c.minimum = q.minimum;
    c.maximum = q.maximum;
    // A step of 0 becomes 1, so users of the control can count on a positive step.
    c.step = q.step > 0 ? q.step : 1;
    c.deflt = q.default_value;
    c.value = v.value;
    return c;
}

bool V4l2SetControl(const QString& path, quint32 id, int value) {
    Fd fd(path);
    v4l2_control v{};
    v.id = id;
    v.value = value;
    return fd.ok() && fd.ioctl(VIDIOC_S_CTRL, &v) == 0;
}
