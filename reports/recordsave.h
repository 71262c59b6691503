// The save of the examination open for work: the patient's and the examination's columns through
// the current record in one transaction, with the doctor code, the examination items and the
// examination log; then the report pictures of the print tiles. One entry point for every caller
// (the save command, the patient form, opening another examination, printing, quitting); it
// returns success or the reason and never deletes anything after a failure.
#pragma once

#include "patients/examitems.h"
#include "reports/grid/gridsheet.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class RecordSet;

inline constexpr int kPrintTileCount = 16;

// One print tile as the window holds it.
struct PrintTileState {
    QImage picture; // null when the tile is empty or its picture comes from `read`
    // The operator emptied the tile since the record was opened. A tile that is empty only because
    // its picture never arrived (a slow download, a missing file) keeps its report picture.
    bool clearedByOperator = false;
    // The file the picture was read from, when the window keeps it only there (empty for a picture
    // held whole). A picture read from the very report picture the save writes is not written again:
    // the file holds it already, and encoding a JPEG again from its own decoding only loses detail.
    QString pictureFile;
    // A tile that keeps only a small copy gives its whole picture here, read from pictureFile when
    // the save writes it, so the save holds a few whole pictures at a time, never all sixteen.
    // Called on a worker thread, and not at all when pictureFile is a JPEG file: the report picture
    // is then a copy of that file.
    std::function<QImage()> read;
    bool filled() const { return !picture.isNull() || bool(read); }
};

enum class TileAction { Write, Delete, Keep };

struct TilePlan {
    int number = 0; // 1 to 16
    TileAction action = TileAction::Keep;
    QString storedValue; // 打印图像n for Write and Delete
    QString localFile;   // local image root + folder + RPTn.jpg
};

// What the save does with each report picture.
QList<TilePlan> PlanReportPictures(const QList<PrintTileState>& tiles, const QString& localRoot,
                                   const QString& folder);

// Starts the transfers of the report pictures; the default runs Ferrylink, never waited for.
class ReportPictureTransfer {
public:
    virtual ~ReportPictureTransfer() = default;
    virtual void Upload(const QString& folder, const QString& file);
    virtual void Delete(const QString& folder, const QString& file);
};

struct RecordSaveRequest {
    bool editAllowed = false;
    // Only the fields (and the last-edit stamp) are written: a post of the record between saves
    // (the follow-along tree). No pictures, captions, items, doctor code or log.
    bool fieldsOnly = false;
    // The record fields as the window shows them, by column (姓名, 内镜所见, ...).
    QList<QPair<QString, QVariant>> fields;
    QString examType;     // CurrentExamType
    QString folder;       // CurrentStudyFolder, "\yyyy\mm\dd\hhmmsszzz"
    QString department;   // this workstation's department
    QString room;         // ThisRoomName
    QString operatorCode; // the operator's 用户简称, for DocGH
    bool runLocal = false;
    QString localRoot;           // the local image root
    QList<PrintTileState> tiles; // 16 print tiles
    QStringList captions;        // 16 caption texts; fewer leaves the rest unwritten
    // The body diagram with its markers, for a type that marks it: written as bz.jpg with the report
    // pictures and stored as 标注图像. Null: no bz.jpg.
    QImage diagramPicture;
    // The grid tables of a grid type, written as ceinfo.* and ceprint.* into the examination
    // folder; null: that table is not written.
    const gridsheet::GridSheet* gridInfo = nullptr;
    const gridsheet::GridSheet* gridPrint = nullptr;
    bool itemsShown = false;     // the window lists the requisition's items
    QList<ExamItemEntry> items;
    QDateTime now;
    // The examination in hand and the version this room loaded: the save writes only while this
    // room still holds that row at that version.
    int studyId = -1;
    qint64 version = 0;
    // The number the operator confirmed for this save, after the question naming the patient and
    // both numbers. A shown 档案号 other than the stored one is written only when it is this one, and
    // then every row keyed by the number moves with it in the save's transaction; any other changed
    // number refuses the save. A post (fieldsOnly) never renumbers: the number waits for the save.
    QString renumberTo;
};

struct RecordSaveResult {
    bool ok = false;
    bool refused = false; // no edit-allowed flag: nothing was tried
    QString reason;       // the text to show when !ok; when ok, a warning to show if not empty
    QList<TilePlan> tiles;
    qint64 version = 0; // the row's version after the save
    // The number could not be taken (another examination has it, it is no number): nothing was
    // written; reason names why.
    bool renumberRefused = false;
    bool renumbered = false; // the save gave the examination the number confirmed
    QString renumberedFrom;  // its number before
};

inline const QString kSaveRefusedText = QStringLiteral("   当前病例不充许修改，请取得相应权限后，再修改!");

// The save of record, the current examination record (a row of 检查档案), on its connection.
RecordSaveResult SaveStudyRecord(RecordSet& record, const RecordSaveRequest& request,
                                 ReportPictureTransfer& transfer);

// The last-edit mark of an examination opened read-only: a single statement, never over another
// room's marks.
bool MarkLastEdit(QSqlDatabase db, const QString& accnu, const QString& room, const QDateTime& when,
                  QString* error = nullptr);
// The doctor code (DocGH) of examination studyId: a statement run inside WriteStudy.
bool SetStudyDoctorCode(QSqlDatabase db, int studyId, const QString& code, QString* error = nullptr);
