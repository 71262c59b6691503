#include "capture/cards/wmvprofile.h"

#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <cstdlib>

namespace {

// The media type of a video stream in a profile's stream configuration.
const QString kVideoMajorType = QStringLiteral("{73646976-0000-0010-8000-00AA00389B71}");

// What the recorder can be asked for: frames from one every 10 s to 240 a second (the frame time in
// 100-nanosecond units), and an even size, each side from 16 to 8192 pixels (planar 4:2:0 takes no
// odd side).
constexpr qint64 kLongestFrameTime = 100000000;
constexpr qint64 kShortestFrameTime = 41666;
constexpr int kSmallestSide = 16, kLargestSide = 8192;

int number(const QXmlStreamAttributes& a, const char* name) {
    bool ok = false;
    const qlonglong v = a.value(QLatin1String(name)).toLongLong(&ok);
    return ok && v > 0 && v <= 1000000000 ? int(v) : 0;
}

} // namespace

WmvProfile DefaultWmvProfile() {
    WmvProfile p;
    p.fpsNum = 25;
    p.bitrate = 4000000;
    return p;
}

bool ParseWmvProfile(const QByteArray& bytes, WmvProfile* profile, QString* error) {
    WmvProfile p;
    QXmlStreamReader x(bytes); // the XML declaration or a byte-order mark tells UTF-16 from UTF-8
    bool isProfile = false, video = false, inVideo = false;
    qint64 frameTime = 0; // in 100 ns
    qint64 width = 0, height = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const QString name = x.name().toString().toLower();
            const QXmlStreamAttributes a = x.attributes();
            if (name == QLatin1String("profile")) {
                isProfile = true;
                p.name = a.value(QLatin1String("name")).toString();
            } else if (name == QLatin1String("streamconfig") && !video) {
                inVideo = a.value(QLatin1String("majortype"))
                              .toString()
                              .compare(kVideoMajorType, Qt::CaseInsensitive) == 0;
                if (inVideo) {
                    video = true;
                    p.bitrate = number(a, "bitrate");
                }
            } else if (inVideo && name == QLatin1String("videoinfoheader")) {
                frameTime = a.value(QLatin1String("avgtimeperframe")).toLongLong();
                if (!p.bitrate)
                    p.bitrate = number(a, "dwbitrate");
            } else if (inVideo && name == QLatin1String("bitmapinfoheader")) {
                width = a.value(QLatin1String("biwidth")).toLongLong();
                height = std::abs(a.value(QLatin1String("biheight")).toLongLong()); // negative: top-down rows
            }
        } else if (x.isEndElement() && x.name().toString().toLower() == QLatin1String("streamconfig")) {
            inVideo = false;
        }
    }
    if (x.hasError() || !isProfile) {
        if (error)
            *error = QStringLiteral("不是编码配置文件 (profile)") +
                     (x.hasError() ? QStringLiteral(": ") + x.errorString() : QString());
        return false;
    }
    if (!video) {
        if (error)
            *error = QStringLiteral("编码配置中没有视频流");
        return false;
    }
    const QString named = p.name.isEmpty() ? QString() : QStringLiteral("“%1”").arg(p.name);
    // The frame time in 100-nanosecond units: 333667 is 29.97 frames a second; 0 or none is the
    // card's own rate.
    if (frameTime < 0 ||
        (frameTime > 0 && (frameTime < kShortestFrameTime || frameTime > kLongestFrameTime))) {
        if (error)
            *error = QStringLiteral(
                         "编码配置%1的帧间隔 avgtimeperframe=%2 录像不能用 (每 10 秒 1 帧到每秒 240 帧, "
                         "即 %3 到 %4)")
                         .arg(named)
                         .arg(frameTime)
                         .arg(kShortestFrameTime)
                         .arg(kLongestFrameTime);
        return false;
    }
    if (frameTime > 0) {
        p.fpsNum = int(10000000LL * 1000 / frameTime);
        p.fpsDen = 1000;
    }
    // No size (or half of one) is the card's own size.
    if (width > 0 && height > 0) {
        if (width < kSmallestSide || width > kLargestSide || height < kSmallestSide ||
            height > kLargestSide || width % 2 || height % 2) {
            if (error)
                *error =
                    QStringLiteral("编码配置%1的画面大小 %2x%3 录像不能用 (宽和高须为偶数, %4 到 %5 像素)")
                        .arg(named)
                        .arg(width)
                        .arg(height)
                        .arg(kSmallestSide)
                        .arg(kLargestSide);
            return false;
        }
        p.width = int(width);
        p.height = int(height);
    }
    *profile = p;
    return true;
}

bool ReadWmvProfile(const QString& file, WmvProfile* profile, QString* error) {
    const QString named = file.trimmed();
    if (named.isEmpty()) {
        *profile = DefaultWmvProfile();
        return true;
    }
    const QString path = QDir::isAbsolutePath(named) ? named : AppPath(named);
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("录像编码配置文件 %1 %2").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("不存在 (视频设置_DGC133 中的编码配置文件)"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法读取: ") + f.errorString());
    // A profile is a few kilobytes; anything far larger is no profile.
    if (f.size() > 1024 * 1024)
        return fail(QStringLiteral("不是编码配置文件 (过大)"));
    QString why;
    if (!ParseWmvProfile(f.readAll(), profile, &why))
        return fail(why);
    if (profile->fpsNum <= 0)
        profile->fpsNum = DefaultWmvProfile().fpsNum, profile->fpsDen = 1;
    if (profile->bitrate <= 0)
        profile->bitrate = DefaultWmvProfile().bitrate;
    return true;
}
