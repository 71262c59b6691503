#include "capture/stillfiles.h"
#include "core/jpegwriter.h"
#include "core/wholefile.h"

#include "capture/capturefiles.h"
#include "capture/imagepanelrvn.h"
#include "core/db/record.h"
#include "core/examinhand.h"
#include "core/paths.h"
#include "core/routines.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

QString CaptionFromImageName(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    const int p1 = name.indexOf(QLatin1Char('[')) + 1; // 1-based, 0 when absent
    const int p2 = name.indexOf(QLatin1Char(']')) + 1;
    if (p2 == 0 || p1 >= p2)
        return QString();
    QString text = name.mid(p1, p2 - p1 - 1);
    if (text.isEmpty())
        return text;
    const QChar first = text.at(0).toUpper();
    if (first == QLatin1Char('T')) {
        text.remove(QLatin1Char('t')).remove(QLatin1Char('T'));
        text.replace(QLatin1Char('_'), QLatin1Char(':'));
    } else if (first == QLatin1Char('N')) {
        text.remove(QLatin1Char('N')).remove(QLatin1Char('n'));
    }
    return text;
}

QString StillTimeStamp(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyyMMddhhmmss"));
}

void NewStillStamp(QString& text) {
    text = QTime::currentTime().toString(QStringLiteral("hhmmss")) +
           QString::number(QRandomGenerator::global()->bounded(9999));
}

QString NewStillStamp() {
    QString s;
    NewStillStamp(s);
    return s;
}

QString StudyFolderForTime(const QDateTime& t) {
    return t.toString(QStringLiteral("\\yyyy\\MM\\dd\\hhmmsszzz"));
}

StillLabel MakeStillLabel(const QString& stopwatchText, const QString& number) {
    if (!stopwatchText.isEmpty())
        return {QStringLiteral("[t") + QString(stopwatchText).replace(QLatin1Char(':'), QLatin1Char('_')) +
                    QLatin1Char(']'),
                stopwatchText, stopwatchText};
    return {QStringLiteral("[n") + number + QLatin1Char(']'), QLatin1Char('#') + number, number};
}

QString StillNamePrefix(const QString& prefix) {
    QString p = prefix.trimmed();
    for (QChar& c : p)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || QStringLiteral("/\\,:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    while (p.startsWith(QLatin1Char('.')))
        p.remove(0, 1);
    return p.left(kStillPrefixMaxLength);
}

QString UniqueStillPath(const QString& folder, const QString& prefix, const QString& timeStamp,
                        const QString& bracket) {
    return FreeFileName(folder, StillNamePrefix(prefix) + timeStamp + bracket, QStringLiteral(".jpg"));
}

void ExamStopwatch::Start() {
    m_minutes = 0;
    m_seconds = 0;
    m_text = QStringLiteral("00:00:00");
    m_running = true;
}

QString ExamStopwatch::Tick() {
    m_text = QStringLiteral("00:%1:%2")
                 .arg(m_minutes, 2, 10, QLatin1Char('0'))
                 .arg(m_seconds, 2, 10, QLatin1Char('0'));
    if (++m_seconds > 59) {
        m_seconds = 0;
        ++m_minutes;
    }
    return m_text;
}

QStringList ListStripStills(const QString& folder) {
    QDir d(folder);
    // Only this folder: names below it would come without their path.
    const QStringList names = d.entryList(QDir::Files);
    QStringList out;
    for (const QString& n : names) {
        if (IsStillFileName(n))
            out << n;
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return out;
}

int StripGridColumns(int boxWidth) {
    return std::max(1, int(std::nearbyint(double(boxWidth) / kTileSize)));
}

QPoint StripTilePosition(int index, bool oneRow, int boxWidth) {
    if (oneRow)
        return QPoint(2 + index * kTilePitch, 0);
    const int columns = StripGridColumns(boxWidth);
    return QPoint((index % columns) * kTilePitch, (index / columns) * kTilePitch);
}

namespace {

// The stamp's lines: the text is drawn from 50 lines above the bottom down, so a band of this many
// bottom lines holds all of it with room to spare.
constexpr int kStampBand = 64;

void drawStamp(QImage& target, int bandTop, int width, int height, const QString& stamp) {
    QPainter p(&target);
    p.translate(0, -bandTop);
    QFont f;
    f.setPointSize(40);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0, 255, 0));
    p.drawText(QRect(0, height - 50, width, 200), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, stamp);
}

// The lines of a still, read where they lie: a crop inside a 32-bit or 24-bit frame comes straight
// from the frame's lines (the frame may be the card's own buffer, and is only read), except the
// bottom band the stamp goes on, which is a copy. Copying a 1080p frame costs about as much as a
// third of its encode. Any other crop (reaching past the frame, another format) is copied whole,
// what lies outside the frame black.
struct StillLines {
    QImage frame; // read in place
    QImage band;  // the stamped bottom lines of an in-place crop
    QImage whole; // or the crop copied
    int left = 0, top = 0, width = 1, height = 1, bandTop = 0, pixelBytes = 4;
    JpegPixels pixels = JpegPixels::Bgrx32;

    const uchar* line(int y) const {
        if (!whole.isNull())
            return whole.constScanLine(y);
        if (!band.isNull() && y >= bandTop)
            return band.constScanLine(y - bandTop);
        return frame.constScanLine(top + y) + left * pixelBytes;
    }
    JpegLayout layout() const {
        JpegLayout l;
        l.width = width;
        l.height = height;
        l.pixels = pixels;
        // As the frame's crop would carry them.
        const QImage& from = whole.isNull() ? frame : whole;
        l.dotsPerMeterX = from.dotsPerMeterX();
        l.dotsPerMeterY = from.dotsPerMeterY();
        return l;
    }
};

bool is32Bit(QImage::Format f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
           f == QImage::Format_ARGB32_Premultiplied;
}

StillLines stillLines(const QImage& frame, const CropRectangle& crop, const QString& stamp) {
    StillLines s;
    s.width = std::max(1, crop.width);
    s.height = std::max(1, crop.height);
    const QRect want(crop.left, crop.top, s.width, s.height);
    const bool wide = is32Bit(frame.format());
    if (!frame.rect().contains(want) || !(wide || frame.format() == QImage::Format_RGB888)) {
        s.whole = frame.copy(want).convertToFormat(QImage::Format_RGB32);
        if (!stamp.isEmpty())
            drawStamp(s.whole, 0, s.width, s.height, stamp);
        return s;
    }
    s.frame = frame;
    s.left = want.left();
    s.top = want.top();
    s.pixelBytes = wide ? 4 : 3;
    s.pixels = wide ? JpegPixels::Bgrx32 : JpegPixels::Rgb24;
    if (stamp.isEmpty())
        return s;
    const int rows = std::min(s.height, kStampBand);
    QImage band(s.width, rows, wide ? QImage::Format_RGB32 : QImage::Format_RGB888);
    for (int y = 0; y < rows; ++y) {
        uchar* to = band.scanLine(y);
        std::memcpy(to, s.line(s.height - rows + y), size_t(s.width) * s.pixelBytes);
        if (wide) // painted on as opaque, whatever the frame's alpha
            for (QRgb *px = reinterpret_cast<QRgb*>(to), *e = px + s.width; px != e; ++px)
                *px |= 0xff000000u;
    }
    s.bandTop = s.height - rows;
    drawStamp(band, s.bandTop, s.width, s.height, stamp);
    s.band = band;
    return s;
}

// The still scaled to the place it takes in a tile: every n-th pixel into twice the tile's size,
// then smoothed down, never the whole picture.
QImage tileCopyOf(const StillLines& s) {
    const QSize thumb = TilePictureRect(QSize(kTileSize, kTileSize), QSize(s.width, s.height)).size();
    const QSize twice = thumb * 2;
    const bool wide = s.pixelBytes == 4 || !s.whole.isNull();
    const int bytes = wide ? 4 : 3;
    QImage sampled(twice, wide ? QImage::Format_RGB32 : QImage::Format_RGB888);
    for (int y = 0; y < twice.height(); ++y) {
        const uchar* src = s.line(int(qint64(y) * s.height / twice.height()));
        uchar* dst = sampled.scanLine(y);
        for (int x = 0; x < twice.width(); ++x, dst += bytes)
            std::memcpy(dst, src + bytes * int(qint64(x) * s.width / twice.width()), bytes);
        if (wide)
            for (QRgb *px = reinterpret_cast<QRgb*>(sampled.scanLine(y)), *e = px + twice.width(); px != e;
                 ++px)
                *px |= 0xff000000u;
    }
    return sampled.scaled(thumb, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Written beside the target and renamed into place, so a half-written still never carries its
// name. No sync to disk: waiting for one costs hundreds of milliseconds on a busy disk.
bool writeStill(const StillLines& s, const QString& fileName, QString* error) {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QByteArray bytes;
    QString why;
    if (!EncodeJpegLines(
            s.layout(), [&s](int y) { return s.line(y); }, 90, &bytes, &why)) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1: 图像无法编码为 JPG: %2")
                         .arg(QDir::toNativeSeparators(fileName), why);
        return false;
    }
    return SaveWholeFile(fileName, bytes, error, WholeFileSync::Later);
}

} // namespace

bool SaveCroppedStill(const QString& source, const CropRectangle& crop, const QString& stamp, bool stampOn,
                      const QString& fileName, QString* error) {
    if (source == CaptureFiles::StillWorkFile())
        FinishStillWorkFile();
    const SavedStill r = SaveCroppedStillJob(source, crop, stamp, stampOn, fileName);
    if (!r.ok && error)
        *error = r.error;
    return r.ok;
}

SavedStill SaveCroppedStillJob(const QString& source, const CropRectangle& crop, const QString& stamp,
                               bool stampOn, const QString& fileName) {
    QElapsedTimer t;
    t.start();
    const QImage frame(source);
    if (frame.isNull()) {
        SavedStill r;
        r.error = QStringLiteral("无法读取 ") + source;
        return r;
    }
    const qint64 read = t.nsecsElapsed();
    SavedStill r = SaveCroppedStillJob(frame, crop, stamp, stampOn, fileName);
    r.readNs = read;
    for (qint64* n : {&r.stampedNs, &r.writtenNs, &r.thumbnailNs})
        *n += read;
    return r;
}

SavedStill SaveCroppedStillJob(const QImage& frame, const CropRectangle& crop, const QString& stamp,
                               bool stampOn, const QString& fileName) {
    QElapsedTimer t;
    t.start();
    SavedStill r;
    if (frame.isNull()) {
        r.error = QStringLiteral("没有可保存的图像");
        return r;
    }
    const StillLines lines = stillLines(frame, crop, stampOn ? stamp : QString());
    r.size = QSize(lines.width, lines.height);
    r.stampedNs = t.nsecsElapsed();
    // The tile's copy is made on another thread while the JPEG is encoded here; both only read the
    // lines, and both are done before the frame goes back to the caller. Without a free thread it
    // follows the write.
    struct TileCopy {
        const StillLines* lines;
        QImage thumbnail;
        QSemaphore done;
    };
    auto tile = std::make_shared<TileCopy>();
    tile->lines = &lines;
    const bool parallel = QThreadPool::globalInstance()->tryStart([tile] {
        tile->thumbnail = tileCopyOf(*tile->lines);
        tile->done.release();
    });
    r.ok = writeStill(lines, fileName, &r.error);
    r.writtenNs = t.nsecsElapsed();
    if (parallel)
        tile->done.acquire();
    if (!r.ok) {
        r.size = QSize();
        return r;
    }
    r.thumbnail = parallel ? tile->thumbnail : tileCopyOf(lines);
    r.thumbnailNs = t.nsecsElapsed();
    return r;
}

bool CropJpegToTemp(const QString& jpegFile, const CropRectangle& crop, const QString& stamp, QString& path,
                    QString* error) {
    const QImage picture(jpegFile, "JPG");
    if (picture.isNull()) {
        if (error)
            *error = QStringLiteral("无法读取 ") + jpegFile;
        return false;
    }
    FinishStillWorkFile();
    const QString bmp = CaptureFiles::StillWorkFile();
    QDir().mkpath(QFileInfo(bmp).absolutePath());
    if (!SaveWholeImage(bmp, picture.convertToFormat(QImage::Format_RGB888), "BMP", -1, error,
                        WholeFileSync::Later))
        return false;
    const QString out = CaptureFiles::Resource(QStringLiteral("temp.jpg"));
    if (!writeStill(stillLines(QImage(bmp), crop, stamp), out, error))
        return false;
    path = out;
    return true;
}

bool CreateStudyFolder(const QString& localRoot, const QDateTime& now, QString& relPath, int studyId) {
    // Named after the examination, and new on disk: a folder left by another is never shared.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        relPath = NewStudyFolderName(now, studyId, attempt);
        const QString path = StudyFolderPath(localRoot, relPath);
        if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
            return false;
        if (QDir().mkdir(path))
            return true;
        if (!QFileInfo::exists(path))
            return false;
    }
    return false;
}

bool EnsureStudyImageDir(RecordSet& record, const StudyClaim& claim, const QString& localRoot,
                         const QDateTime& now, QString& studyFolder, QString* error) {
    const QString stored = record.AsString(QStringLiteral("ImageDir")).trimmed();
    if (!stored.isEmpty()) {
        const QString folder = StudyFolderPath(localRoot, stored);
        if (folder.isEmpty()) {
            if (error)
                *error = QStringLiteral("图像路径无效: ") + stored;
            return false;
        }
        studyFolder = stored;
        if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
            return true;
        if (error)
            *error = QStringLiteral("无法创建图像文件夹 ") + folder;
        return false;
    }
    if (!GiveStudyFolder(record.connection(), claim, localRoot, now, studyFolder, error))
        return false;
    return record.Refresh(error);
}

bool GiveStudyFolder(QSqlDatabase db, const StudyClaim& claim, const QString& localRoot, const QDateTime& now,
                     QString& relPath, QString* error) {
    const bool made = CreateStudyFolder(localRoot, now, relPath, claim.studyId);
    if (!made) {
        if (error)
            *error = QStringLiteral("无法创建图像文件夹 ") + StudyFolderPath(localRoot, relPath);
        return false;
    }
    if (WriteStudyColumns(db, claim, {QStringLiteral("ImageDir")}, {relPath}, error))
        return true;
    // Not written: the empty folder made for it goes again.
    QDir().rmdir(StudyFolderPath(localRoot, relPath));
    return false;
}
