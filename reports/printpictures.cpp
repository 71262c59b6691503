/*
 * Works out which of the sixteen print tiles take which pictures, and reads and writes the files
 * behind them: report pictures, the marked diagram and the caption list. Tile numbers start at 1
 * and 0 stands for no tile, while the vectors behind them are indexed from 0. The planning
 * functions change only their own copy of the filled flags, so the caller applies the result.
 * Captions go from ReadCaptionList to the boxes, through NewCaptions, and back with
 * WriteCaptionList, which reuses the encoding and line ending found on reading.
 */
#include "reports/printpictures.h"
#include "core/wholefile.h"

#include "capture/capturefiles.h"
#include "core/paths.h"
#include "core/textencoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kTiles = 16;

// A tile past the end of the vector counts as empty, so callers may pass fewer than sixteen flags.
bool isFilled(const QVector<bool>& filled, int tile) {
    return tile >= 1 && tile <= filled.size() && filled[tile - 1];
}

} // namespace

// Three flags, all true, give 4; 0 means all sixteen are taken.
int FirstEmptyPrintTile(const QVector<bool>& filled) {
    for (int n = 1; n <= kTiles; ++n)
        if (!isFilled(filled, n))
            return n;
    return 0;
}

QList<QPair<int, int>> PlaceMarkedStills(QVector<bool> filled, const QList<int>& markedStripIndexes) {
    QList<QPair<int, int>> out;
    // Pads missing flags with false so that filled[n - 1] is valid up to tile 16; a longer vector
    // keeps its length.
    filled.resize(std::max<qsizetype>(filled.size(), kTiles));
    int n = 1;
    for (int strip : markedStripIndexes) {
        if (n > kTiles)
            break;
        if (filled[n - 1])
            continue;
        out.append({strip, n});
        filled[n - 1] = true;
        ++n;
    }
    return out;
}

// Gives one step per file, in file order. The search resumes behind the last tile given, so tiles
// are handed out in ascending order and none twice. With tiles 1 to 14 full, the first file gets
// 15 and running becomes 16, which already sets toStrip; the second gets 16 and running becomes
// 17; a third finds no tile, keeps the step's default tile and has toStrip set too.
QList<ImportStep> PlanImport(QVector<bool> filled, int fileCount) {
    filled.resize(std::max<qsizetype>(filled.size(), kTiles));
    QList<ImportStep> out;
    int running = 1;
    for (int f = 0; f < fileCount; ++f) {
        ImportStep step;
        for (int n = running; n <= kTiles; ++n) {
            if (!filled[n - 1]) {
                filled[n - 1] = true;
                step.tile = n;
                running = n + 1;
                break;
            }
            running = n; // passing a full tile
        }
        step.toStrip = running >= kTiles;
        out.append(step);
    }
    return out;
}

// With k tiles filled, a row without gaps occupies exactly 1 to k, so an empty tile in that range
// is a gap. Tiles 1, 2 and 4 filled give k = 3 and the answer 3; tiles 1 to 3 filled give 0, as
// does no picture at all.
int FirstGapAmongPrintTiles(const QVector<bool>& filled) {
    int k = 0;
    for (int n = 1; n <= kTiles; ++n)
        if (isFilled(filled, n))
            ++k;
    for (int n = 1; n <= k; ++n)
        if (!isFilled(filled, n))
            return n;
    return 0;
}

QString EmptyReportPictureText(int tile) {
    return QStringLiteral("报告图片[%1]为空,请重新选择要打印的图片,尽量不要为空!").arg(tile);
}

QString ReportPictureFile(const QString& localRoot, const QString& studyFolder, int tile) {
    const QString dir = StudyFolderPath(localRoot, studyFolder);
    if (dir.isEmpty() || studyFolder.trimmed().isEmpty())
        return QString();
    return QDir(dir).filePath(QStringLiteral("RPT%1.jpg").arg(tile));
}

// Compares absolute, cleaned paths as text, so "a/../b" matches "b", but links are not resolved
// and case counts.
bool IsOwnReportPicture(const QString& tilePath, const QString& localRoot, const QString& studyFolder,
                        int tile) {
    const QString own = ReportPictureFile(localRoot, studyFolder, tile);
    if (own.isEmpty() || tilePath.isEmpty())
        return false;
    return QDir::cleanPath(QFileInfo(tilePath).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(own).absoluteFilePath());
}

bool StoreReportPicture(const QImage& picture, const QString& file, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (file.isEmpty())
        return fail(QStringLiteral("没有检查文件夹"));
    // A null picture means the tile is empty: its old file is removed so that it cannot pass for
    // the current picture. A file that is already absent counts as success.
    if (picture.isNull()) {
        if (QFileInfo::exists(file) && !QFile::remove(file))
            return fail(QStringLiteral("无法删除 ") + file);
        return true;
    }
    QDir().mkpath(QFileInfo(file).path());
    QString why;
    if (!SaveWholeImage(file, picture, "JPG", -1, &why))
        return fail(why);
    return true;
}

void ClearPrintTempFiles(const QString& appDir, bool runLocal) {
    if (runLocal)
        return;
    for (int n = 1; n <= kTiles; ++n) {
        const QString file = appDir + QStringLiteral("/printTemp/RPT%1.jpg").arg(n);
        if (QFileInfo::exists(file))
            QFile::remove(file);
    }
}

// "Error" means there were fewer than two bytes to judge, "ERR" that the two bytes match no known
// signature.
QString SniffImageFormat(const QByteArray& head) {
    if (head.size() < 2)
        return QStringLiteral("Error");
    // The first byte is the low half, so a JPEG's FF D8 becomes 0xD8FF. The quint8 casts keep
    // bytes above 0x7F from being sign-extended where char is signed.
    const quint16 word = quint16(quint8(head[0])) | quint16(quint8(head[1])) << 8;
    switch (word) {
    case 0x4D42:
        return QStringLiteral("BMP");
    case 0xD8FF:
        return QStringLiteral("JPEG");
    case 0x4947:
        return QStringLiteral("GIF");
    case 0x050A:
        return QStringLiteral("PCX");
    case 0x5089:
        return QStringLiteral("PNG");
    case 0x4238:
        return QStringLiteral("PSD");
    case 0xA659:
        return QStringLiteral("RAS");
    case 0xDA01:
        return QStringLiteral("SGI");
    case 0x4949:
        return QStringLiteral("TIFF");
    default:
        return QStringLiteral("ERR");
    }
}

QString SniffImageFormatOfFile(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("Error");
    return SniffImageFormat(f.read(2));
}

QString ConvertedImportName(const QString& folder, const QDateTime& now) {
    return FreeFileName(folder, now.toString(QStringLiteral("yyyyMMddHHmmsszzz")), QStringLiteral(".jpg"));
}

// Markers 1 to 5 start in a row at y = 3, 18 apart; 6 to 8 go down a column at x = 3, 17 apart.
// Any other number gives (0, 0).
QPoint DiagramMarkerHome(int marker) {
    static const QPoint homes[kDiagramMarkerCount] = {{4, 3},  {22, 3}, {40, 3}, {58, 3},
                                                      {76, 3}, {3, 19}, {3, 36}, {3, 53}};
    return marker >= 1 && marker <= kDiagramMarkerCount ? homes[marker - 1] : QPoint();
}

QString DiagramMarkerColumnX(int marker) {
    return QStringLiteral("标图%1X").arg(marker);
}

QString DiagramMarkerColumnY(int marker) {
    return QStringLiteral("标图%1Y").arg(marker);
}

// Each coordinate falls back on its own: marker 2 with x "30" and a null y lands at (30, 3). Text
// that is not a whole number also falls back.
QPoint DiagramMarkerPosition(int marker, const QVariant& x, const QVariant& y) {
    const QPoint home = DiagramMarkerHome(marker);
    auto coordinate = [](const QVariant& v, int fallback) {
        if (v.isNull() || !v.isValid())
            return fallback;
        bool ok = false;
        const int i = v.toString().trimmed().toInt(&ok);
        return ok ? i : fallback;
    };
    return QPoint(coordinate(x, home.x()), coordinate(y, home.y()));
}

QString DiagramRelativeFile(const QString& studyFolder) {
    return studyFolder + QStringLiteral("\\bz.jpg");
}

// Returns the relative name with a backslash, not the path written to; an empty result means
// failure.
QString MergeDiagramToFile(const QImage& picture, const QString& localRoot, const QString& studyFolder,
                           QString* error) {
    const QString dir = studyFolder.trimmed().isEmpty() ? QString() : StudyFolderPath(localRoot, studyFolder);
    if (dir.isEmpty() || !QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("无法写入文件 bz.jpg: 检查文件夹无效或无法建立 (%1)").arg(studyFolder);
        return QString();
    }
    if (!SaveWholeImage(QDir(dir).filePath(QStringLiteral("bz.jpg")), picture, "JPG", -1, error))
        return QString();
    return DiagramRelativeFile(studyFolder);
}

QString CaptionListFileName(const QString& appDir, const QString& examType) {
    // The type becomes part of a file name, so separators and ".." are refused to keep the name
    // directly under mod.
    if (examType.isEmpty() || examType.contains(QLatin1Char('/')) || examType.contains(QLatin1Char('\\')) ||
        examType.contains(QStringLiteral("..")))
        return QString();
    return FindNoCase(appDir, QStringLiteral("mod/") + examType + QStringLiteral("-图像标注.txt"));
}

CaptionList ReadCaptionList(const QString& file) {
    CaptionList list;
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
        return list;
    // Set once the file opens, so an empty file differs from a missing one although both give no
    // lines.
    list.existed = true;
    DecodedTextFile decoded = DecodeTextFile(f.readAll());
    list.encoding = decoded.encoding;
    QString text = std::move(decoded.text);
    // Only a file with bare line feeds keeps them; mixed endings, or no line break at all, give
    // CRLF.
    list.eol = text.contains(QLatin1Char('\n')) && !text.contains(QStringLiteral("\r\n"))
                   ? QStringLiteral("\n")
                   : QStringLiteral("\r\n");
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    list.lines = text.split(QLatin1Char('\n'));
    // The final line break leaves one empty element after the split. Only that one is dropped, so
    // "a\n\n" keeps its blank second line, and an empty file gives an empty list.
    if (!list.lines.isEmpty() && list.lines.last().isEmpty())
        list.lines.removeLast();
    return list;
}

bool WriteCaptionList(const QString& file, const CaptionList& list, QString* error) {
    QString text = list.lines.join(list.eol);
    // Ends the last line too, matching the element ReadCaptionList drops; an empty list writes no
    // line break.
    if (!list.lines.isEmpty())
        text += list.eol;
    const QByteArray bytes = EncodeTextFile(text, list.encoding);
    if (!file.isEmpty())
        QDir().mkpath(QFileInfo(file).path());
    if (file.isEmpty()) {
        if (error)
            *error = QStringLiteral("无法写入 ") + file;
        return false;
    }
    return SaveWholeFile(file, bytes, error);
}

QStringList CaptionBoxItems(const QStringList& lines) {
    return QStringList(lines) << kNewCaptionItem;
}

QString CaptionPlaceholder(int box) {
    return QStringLiteral("图片[%1]").arg(box);
}

// Each accepted text joins known, so the same new caption in two boxes is added once. A
// placeholder is skipped only in its own box: "图片[2]" counts as new in box 3.
QStringList NewCaptions(const QStringList& lines, const QStringList& texts) {
    QStringList known = lines;
    QStringList added;
    for (int n = 1; n <= texts.size() && n <= kTiles; ++n) {
        const QString& t = texts[n - 1];
        if (known.contains(t) || t == CaptionPlaceholder(n) || t == kNewCaptionItem)
            continue;
        known << t;
        added << t;
    }
    return added;
}

// Box n takes item n; boxes beyond the items get an empty string.
QStringList DefaultCaptionTexts(const QStringList& items, int boxes) {
    QStringList out;
    for (int n = 1; n <= boxes; ++n)
        out << (items.size() >= n ? items[n - 1] : QString());
    return out;
}
