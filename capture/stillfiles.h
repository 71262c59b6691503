// The still files of an examination folder, without any window: their names and captions, the
// examination folder itself, the stopwatch text, the strip's listing and placement, and the crop and
// stamp that turn the grabbed frame into the saved JPEG.
#pragma once

#include "core/mainvalues.h"

#include <QDateTime>
#include <QImage>
#include <QPoint>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class RecordSet;
struct StudyClaim;

// The caption of a still from its file name: the text between the first "[" and the first "]",
// "T00_05_12" becoming "00:05:12" and "N7" becoming "7"; empty without a "]" after the "[".
QString CaptionFromImageName(const QString& fileName);

// yyyymmddhhmmss, the time part of a captured still's name.
QString StillTimeStamp(const QDateTime& t);
// hhmmss followed by a random number 0 to 9998 without leading zeros.
void NewStillStamp(QString& text);
QString NewStillStamp();
// "\yyyy\mm\dd\hhmmsszzz": the relative folder of a new examination.
QString StudyFolderForTime(const QDateTime& t);

// The bracket part of a still's name and the texts that go with it.
struct StillLabel {
    QString bracket;     // "[t00_05_07]" or "[n4]"
    QString stamp;       // drawn on the picture: "00:05:07" or "#4"
    QString tileCaption; // under the tile: "00:05:07" or "4"
};
// stopwatchText is the stopwatch's shown text while it runs, else empty; number names the picture.
StillLabel MakeStillLabel(const QString& stopwatchText, const QString& number);

// The examination type's prefix as it begins a file name, whatever the database holds: trimmed,
// every separator ("/", "\\", and "," that splits Ferrylink's file list), control character and
// character no file name may hold made "_", leading dots taken off (no "..", no hidden file), and at
// most kStillPrefixMaxLength characters.
inline constexpr int kStillPrefixMaxLength = 20;
QString StillNamePrefix(const QString& prefix);

// folder/StillNamePrefix(prefix) + timeStamp + bracket + ".jpg", or, when that file exists already, the first
// of
// "..._2.jpg", "..._3.jpg" that does not: two stills of one second never share a file. The suffix
// sits after the "]", so the caption read back from the name stays the same.
QString UniqueStillPath(const QString& folder, const QString& prefix, const QString& timeStamp,
                        const QString& bracket);

// The examination stopwatch: minutes grow past 59, the hour part always shows "00".
class ExamStopwatch {
public:
    void Start();
    void Stop() { m_running = false; }
    bool Running() const { return m_running; }
    // One timer tick: shows the current count, then advances one second. Returns the shown text.
    QString Tick();
    // What the label shows ("00:00:00" after Start).
    QString Text() const { return m_text; }

private:
    bool m_running = false;
    int m_minutes = 0;
    int m_seconds = 0;
    QString m_text = QStringLiteral("00:00:00");
};

// The stills of a folder as the strip shows them: the "*.jpg" files of the folder itself (extension
// without regard to case), without names containing "RPT" or "bz", sorted by name without regard to
// case (capture order within one prefix).
QStringList ListStripStills(const QString& folder);

// Strip geometry: 137-pixel tiles at a pitch of 139.
constexpr int kTileSize = 137;
constexpr int kTilePitch = 139;
// Columns of the grid in a box of the given width: round(width / 137), at least one.
int StripGridColumns(int boxWidth);
// Where tile index goes: one row (left 2, then 139 further each) or the grid of boxWidth.
QPoint StripTilePosition(int index, bool oneRow, int boxWidth);

// Crops the frame file source by crop (pixels outside the frame stay black), draws stamp in 40-point
// bold lime at (0, height - 50) when stampOn and stamp is not empty, and saves fileName as a JPEG of
// quality 90. False with *error set when the frame cannot be read or the file cannot be written; no
// partial file is left behind.
bool SaveCroppedStill(const QString& source, const CropRectangle& crop, const QString& stamp, bool stampOn,
                      const QString& fileName, QString* error = nullptr);
// SaveCroppedStill for a worker thread: the saved picture's size and its tile-sized copy come back
// too, so the tile needs neither to read the file again nor to scale the full picture. The frame is
// read in place (the stamp goes on a copy of the lines it covers), and only until the call returns.
struct SavedStill {
    bool ok = false;
    QString error;
    QSize size;       // of the saved picture
    QImage thumbnail; // scaled to the place it takes in a 137 x 137 tile
    // Where the time went, in nanoseconds from the job's start (the benchmark reads them).
    qint64 readNs = 0, stampedNs = 0, writtenNs = 0, thumbnailNs = 0;
    qint64 startedNs = 0; // set by a caller that ran the job on another thread: when it began
};
SavedStill SaveCroppedStillJob(const QString& source, const CropRectangle& crop, const QString& stamp,
                               bool stampOn, const QString& fileName);
// The same from a frame already in memory (a card that hands its frames over); frame is only read.
SavedStill SaveCroppedStillJob(const QImage& frame, const CropRectangle& crop, const QString& stamp,
                               bool stampOn, const QString& fileName);

// The import's crop: jpegFile is copied as 24-bit resource/temp.bmp, cropped and stamped (always,
// whatever the stamp switch) into resource/temp.jpg, whose path is returned in path. False with
// *error set on failure.
bool CropJpegToTemp(const QString& jpegFile, const CropRectangle& crop, const QString& stamp, QString& path,
                    QString* error = nullptr);

// EnsureStudyImageDir on the current examination record: a record whose ImageDir is set keeps it
// and its folder below localRoot is made when missing (its pictures may still come back from the
// server); only an empty ImageDir gets a new folder for now, written to the examination through the
// write gate with claim (the record then reads the row again). studyFolder receives the folder in
// force. False when no folder could be made or the row could not be written (*error set).
bool EnsureStudyImageDir(RecordSet& record, const StudyClaim& claim, const QString& localRoot,
                         const QDateTime& now, QString& studyFolder, QString* error = nullptr);
// A new folder for the examination of claim (CreateStudyFolder: named after its StudyId, so unique
// across rooms), written to its ImageDir through the write gate; relPath receives it. False with
// *error when the folder cannot be made or the row not written (the folder made is removed again).
bool GiveStudyFolder(QSqlDatabase db, const StudyClaim& claim, const QString& localRoot, const QDateTime& now,
                     QString& relPath, QString* error = nullptr);
// A new examination folder for now below localRoot, named after studyId (NewStudyFolderName) and
// not existing before; relPath receives its relative form.
bool CreateStudyFolder(const QString& localRoot, const QDateTime& now, QString& relPath, int studyId = 0);
