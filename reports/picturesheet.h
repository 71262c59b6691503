// The image print box without its window: the pictures of an examination folder that it shows as
// tiles with their captions and hints, the sheet formats and their templates, and the picture sheet
// folder that the marked pictures are written to for the report preview's picture sheet.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// The formats the box offers, in its list: "A4", "A6".
QStringList PictureSheetFormats();
// The template of a format: the program folder's "ReportFormat/img" + format + ".fr3", found without
// regard to case. Empty for a text that is not one of the formats: no typed text reaches a path.
QString PictureSheetTemplate(const QString& format);
// The picture sheet folder: the program folder's "tmpPrintBox".
QString PictureSheetFolder();

// The JPEG files ("*.jpg", any case) of folder, sorted as text without regard to case.
QStringList PrintBoxPictureNames(const QString& folder);
// A tile's caption: a name whose first three letters are "RPT" (any case) shows its first four
// letters in upper case ("RPT12.jpg" gives "RPT1"); any other the caption of a still's name (its
// stopwatch time or its number).
QString PrintBoxCaption(const QString& fileName);
// A tile's hint: "第 n 幅" for the tile of index n - 1.
QString PrintBoxHint(int index);

// Adds the name of every file matching wildcardPath (a folder and a pattern, "folder/*.jpg"; "*.*"
// means every file, as it did on Windows; letters without regard to case) to list, in name order.
void ListFiles(const QString& wildcardPath, QStringList& list);
// Deletes each file ListFiles names for wildcardPath, in its folder; a file that cannot be deleted
// is passed over.
void DeleteFilesMatching(const QString& wildcardPath);

// One marked tile: its index and its picture, the file it was shown from (copied as it is) or, when
// that cannot be read, the picture the tile holds.
struct SheetPicture {
    int index = 0;
    QString file;
    QImage picture;
};
// Writes the sheet: the folder made when missing, every file in it deleted, then each picture as
// index + ".jpg" (unmarked tiles leave gaps in the numbering). A file of an earlier sheet that stays
// (it would print beside these pictures) or a picture that cannot be written fails it, with *error
// naming the file.
bool WritePictureSheet(const QString& folder, const QList<SheetPicture>& pictures, QString* error);
