#include "capture/stillfiles.h"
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
#include <QMutex>
#include <QPainter>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <tmmintrin.h>
#endif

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
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
            QStringLiteral("/\\,:*?\"<>|").contains(c))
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

// One line of 32-bit pixels into 24-bit red, green, blue.
void rowTo24BitPlain(const QRgb* src, uchar* dst, int n) {
    for (int x = 0; x < n; ++x, dst += 3) {
        dst[0] = uchar(qRed(src[x]));
        dst[1] = uchar(qGreen(src[x]));
        dst[2] = uchar(qBlue(src[x]));
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same sixteen pixels at a time: on a 1080p frame the plain loop costs half as many
// instructions as the JPEG encoder's own work, this less than a tenth.
__attribute__((target("ssse3"))) void rowTo24BitSsse3(const QRgb* src, uchar* dst, int n) {
    // A pixel lies in memory as blue, green, red, unused; each group of four becomes twelve bytes.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int x = 0;
    for (; x + 16 <= n; x += 16, dst += 48) {
        const __m128i* in = reinterpret_cast<const __m128i*>(src + x);
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(in), order);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), order);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), order);
        const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), order);
        __m128i* out = reinterpret_cast<__m128i*>(dst);
        _mm_storeu_si128(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    rowTo24BitPlain(src + x, dst, n - x);
}
#endif

using RowTo24Bit = void (*)(const QRgb*, uchar*, int);
RowTo24Bit rowTo24Bit() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const RowTo24Bit f = __builtin_cpu_supports("ssse3") ? rowTo24BitSsse3 : rowTo24BitPlain;
    return f;
#else
    return rowTo24BitPlain;
#endif
}

// The picture of the next still, its memory mapped in beforehand. Each still's picture stays with its
// tile, so the next still cannot reuse it, and mapping in fresh memory costs here several times as much
// as the whole encode (on a virtual machine under load, 50 to 100 ms for 6 MB).
QMutex g_spareLock;
QImage g_spare;

QImage takeSpare(int w, int h) {
    QMutexLocker lock(&g_spareLock);
    if (g_spare.size() == QSize(w, h))
        return std::exchange(g_spare, QImage());
    return QImage(w, h, QImage::Format_RGB888);
}

QImage cropAndStamp(const QImage& frame, const CropRectangle& crop, const QString& stamp) {
    const int w = std::max(1, crop.width);
    const int h = std::max(1, crop.height);
    const QRect want(crop.left, crop.top, w, h);
    // 24-bit, as the still has always been: the JPEG writer takes such lines as they are, while a
    // 32-bit picture costs it more than the conversion. The conversion is also the copy the stamp
    // needs (the frame may be the card's own buffer). What lies outside the frame stays black.
    QImage out;
    if (frame.rect().contains(want) &&
        (frame.format() == QImage::Format_RGB32 || frame.format() == QImage::Format_ARGB32)) {
        // The rectangle read in place, line by line on this thread. QImage's own conversion of a
        // picture this size hands pieces to the shared thread pool and waits for all of them,
        // which on a busy machine takes many times longer than the work itself.
        out = takeSpare(w, h);
        const RowTo24Bit convert = rowTo24Bit();
        for (int y = 0; y < h; ++y)
            convert(reinterpret_cast<const QRgb*>(frame.constScanLine(want.top() + y)) + want.left(),
                    out.scanLine(y), w);
    } else {
        out = frame.copy(want).convertToFormat(QImage::Format_RGB888);
    }
    if (!stamp.isEmpty()) {
        QPainter p(&out);
        QFont f;
        f.setPointSize(40);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0, 255, 0));
        p.drawText(QRect(0, h - 50, w, 200), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, stamp);
    }
    return out;
}

// Written beside the target and renamed into place, so a half-written still never carries its
// name. No sync to disk: waiting for one costs hundreds of milliseconds on a busy disk.
bool writeJpeg(const QImage& image, const QString& fileName, QString* error) {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    return SaveWholeImage(fileName, image, "JPG", 90, error, WholeFileSync::Later);
}

// The picture scaled to the place it takes in a tile: every n-th pixel into twice the tile's
// size, then smoothed down. QImage's own fast scaling first widens the whole picture to 32 bits.
QImage tileCopyOf(const QImage& picture) {
    const QSize thumb = TilePictureRect(QSize(kTileSize, kTileSize), picture.size()).size();
    const QSize twice = thumb * 2;
    QImage sampled(twice, QImage::Format_RGB888);
    const int pw = picture.width(), ph = picture.height();
    for (int y = 0; y < twice.height(); ++y) {
        const uchar* src = picture.constScanLine(int(qint64(y) * ph / twice.height()));
        uchar* dst = sampled.scanLine(y);
        for (int x = 0; x < twice.width(); ++x, dst += 3)
            std::memcpy(dst, src + 3 * int(qint64(x) * pw / twice.width()), 3);
    }
    return sampled.scaled(thumb, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

void PrepareStillPicture(const CropRectangle& crop) {
    const QSize size(std::max(1, crop.width), std::max(1, crop.height));
    {
        QMutexLocker lock(&g_spareLock);
        if (g_spare.size() == size)
            return;
    }
    QImage spare(size, QImage::Format_RGB888);
    spare.fill(0); // maps every page in now
    QMutexLocker lock(&g_spareLock);
    g_spare = spare;
}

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
    r.picture = cropAndStamp(frame, crop, stampOn ? stamp : QString());
    r.stampedNs = t.nsecsElapsed();
    // The tile's copy is made on another thread while the JPEG is encoded here; both only read the
    // picture. Without a free thread it follows the write.
    struct TileCopy {
        QImage picture, thumbnail;
        QSemaphore done;
    };
    auto tile = std::make_shared<TileCopy>();
    tile->picture = r.picture;
    const bool parallel = QThreadPool::globalInstance()->tryStart([tile] {
        tile->thumbnail = tileCopyOf(tile->picture);
        tile->picture = QImage(); // the still's picture is again the caller's alone
        tile->done.release();
    });
    r.ok = writeJpeg(r.picture, fileName, &r.error);
    r.writtenNs = t.nsecsElapsed();
    if (parallel)
        tile->done.acquire();
    if (!r.ok) {
        r.picture = QImage();
        return r;
    }
    r.thumbnail = parallel ? tile->thumbnail : tileCopyOf(r.picture);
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
    if (!writeJpeg(cropAndStamp(QImage(bmp), crop, stamp), out, error))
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
    QString rel;
    const bool made = CreateStudyFolder(localRoot, now, rel, claim.studyId);
    studyFolder = rel;
    if (!made) {
        if (error)
            *error = QStringLiteral("无法创建图像文件夹 ") + StudyFolderPath(localRoot, rel);
        return false;
    }
    if (!WriteStudyColumns(record.connection(), claim, {QStringLiteral("ImageDir")}, {rel}, error))
        return false;
    return record.Refresh(error);
}
