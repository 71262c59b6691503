// The rules of the report's print pictures, the body-diagram markers and the picture captions that
// need no widget: which print tile a picked or imported picture goes to, the gap check before a
// report is shown, the report picture files and which of them a clear may remove, the import's
// format sniffing and converted names, the marker home positions and their record columns, and the
// caption word list with the encoding it was read in.
#pragma once

#include "core/textencoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// ---- print tiles ----

inline constexpr int kPrintTiles = 16;

// filled[i]: print tile i + 1 holds a picture. All functions take any size and look at 16 at most.

// The first empty print tile (1 to 16) a picked picture goes to; 0 when all are full.
int FirstEmptyPrintTile(const QVector<bool>& filled);

// "确认": the marked strip tiles (their indexes, in strip order) go to print tiles from 1 on. A
// marked tile whose target tile already holds a picture is passed over and the target stays, so a
// filled tile 1 places nothing. Returns (strip index, tile number) pairs.
QList<QPair<int, int>> PlaceMarkedStills(QVector<bool> filled, const QList<int>& markedStripIndexes);

// The import's placement of one file after another, with the running tile number carried over.
struct ImportStep {
    int tile = 0;         // print tile (1 to 16) that takes the picture; 0: none
    bool toStrip = false; // the file is also appended to the strip
};
QList<ImportStep> PlanImport(QVector<bool> filled, int fileCount);

// Before a report is shown the filled tiles must be tiles 1 to k without a gap: the first empty
// tile among 1 to k (k = the number filled), 0 when there is none.
int FirstGapAmongPrintTiles(const QVector<bool>& filled);
QString EmptyReportPictureText(int tile);

// The examination folder's report picture of tile n: local root + folder + "RPTn.jpg".
QString ReportPictureFile(const QString& localRoot, const QString& studyFolder, int tile);
// A clear removes a tile's file only when the tile names exactly that file of the examination in
// force: never a still the tile was filled from, never another examination's report picture.
bool IsOwnReportPicture(const QString& tilePath, const QString& localRoot, const QString& studyFolder,
                        int tile);
// Writes picture as file (JPEG); a null picture removes the file instead, so an emptied tile never
// leaves an empty picture behind. False with *error on failure.
bool StoreReportPicture(const QImage& picture, const QString& file, QString* error = nullptr);

// When the workstation does not run locally: the program folder's printTemp/RPT1.jpg ... RPT16.jpg
// go before the record save writes them again.
void ClearPrintTempFiles(const QString& appDir, bool runLocal);

// ---- import ----

// The format named by a file's first two bytes read as a little-endian word ("BMP", "JPEG", "GIF",
// "PCX", "PNG", "PSD", "RAS", "SGI", "TIFF"); "ERR" for any other pair, "Error" for fewer than two.
QString SniffImageFormat(const QByteArray& head);
QString SniffImageFormatOfFile(const QString& file);
// A name for a converted picture in folder: yyyymmddhhmmsszzz + ".jpg", with "_2", "_3" ... when
// taken.
QString ConvertedImportName(const QString& folder, const QDateTime& now);

// ---- body-diagram markers ----

inline constexpr int kDiagramMarkerCount = 8;
// The home position (left, top) of marker n (1 to 8).
QPoint DiagramMarkerHome(int marker);
// The columns of marker n: "标图nX", "标图nY".
QString DiagramMarkerColumnX(int marker);
QString DiagramMarkerColumnY(int marker);
// A stored value per coordinate; a null (or unreadable) value takes the home coordinate.
QPoint DiagramMarkerPosition(int marker, const QVariant& x, const QVariant& y);
// The stored relative name of the merged diagram: folder + "\bz.jpg".
QString DiagramRelativeFile(const QString& studyFolder);
// Writes the merged diagram as bz.jpg into the examination folder below localRoot (made when
// missing) and returns its stored relative name; empty with *error naming the file when it could
// not be written (a full disk) or the folder is no examination folder.
QString MergeDiagramToFile(const QImage& picture, const QString& localRoot, const QString& studyFolder,
                           QString* error);

// ---- caption word list ----

inline const QString kNewCaptionItem = QStringLiteral("<新建>");

// program folder + "mod/" + type + "-图像标注.txt"; empty for a type name that is no safe file name.
QString CaptionListFileName(const QString& appDir, const QString& examType);

struct CaptionList {
    using Encoding = TextFileEncoding;
    QStringList lines;
    Encoding encoding = Encoding::Utf8;
    QString eol = QStringLiteral("\r\n");
    bool existed = false;
};
// Reads the list as DecodeTextFile does (UTF-8 with or without a mark, else GB18030). A missing file
// gives an empty list that will be written as UTF-8.
CaptionList ReadCaptionList(const QString& file);
// Writes the list in the encoding and line ends it was read with (EncodeTextFile: with the UTF-8
// mark where its bytes would read back as another text); the file is replaced whole.
bool WriteCaptionList(const QString& file, const CaptionList& list, QString* error = nullptr);
// The items every caption box lists: the word list, then "<新建>".
QStringList CaptionBoxItems(const QStringList& lines);
// The box design text "图片[n]".
QString CaptionPlaceholder(int box);
// The boxes' texts (box n is texts[n - 1]) the list does not hold yet, in box order, each once; a
// box's design text and "<新建>" never.
QStringList NewCaptions(const QStringList& lines, const QStringList& texts);
// Default texts: box n takes the n-th item when the list has at least n items, else stays empty.
QStringList DefaultCaptionTexts(const QStringList& items, int boxes = 16);
