// The grid sheet's file format, one for templates (.tab) and filled-in tables (.xml): UTF-8 XML
// with the root element <scopedesk-grid version="1">, the column widths and row heights, the cells
// that differ from an empty unlocked cell, and the merged areas. Reading checks everything before it
// hands out a sheet, so a broken or foreign file never changes what the caller holds.
#pragma once

#include "core/wholefile.h"
#include "reports/grid/gridsheet.h"

#include <QByteArray>
#include <QString>

namespace gridsheet {

inline constexpr int kFormatVersion = 1;

QByteArray WriteGridXml(const GridSheet& sheet);
// Parses bytes read from `file` (named in the messages). False with *error: "<file> 不是表格文件"
// for another format, "表格文件已损坏: <file> (...)" for a broken one, "表格文件版本过新: <file>" for
// a later version.
bool ReadGridXml(const QByteArray& bytes, const QString& file, GridSheet* out, QString* error);

// The bytes of a grid file and their stamp, as the whole-file reader gives them; a file above the
// size limit of grid files is refused as no grid file. A missing file: empty, stamp absent, true.
bool ReadGridFile(const QString& file, QByteArray* bytes, FileStamp* stamp, QString* error = nullptr);

// The four operations on files of the grid sheet.
// A template (.tab) or a saved table (.xml) into *sheet; *sheet is untouched on failure.
bool OpenTemplate(const QString& file, GridSheet* sheet, QString* error = nullptr);
bool LoadXml(const QString& file, GridSheet* sheet, QString* error = nullptr);
// Whole-file saves: on failure the old file stays.
bool SaveXml(const QString& file, const GridSheet& sheet, QString* error = nullptr);
bool SavePicture(const QString& file, const GridSheet& sheet, QString* error = nullptr);

} // namespace gridsheet
