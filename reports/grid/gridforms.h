// The two grid tables of an examination (the basic-information table and the print table) as files:
// each is kept as <name>.xml (the table) and <name>.jpg (its picture, which the report prints) in
// the examination folder, and starts from the examination type's template grid/<type>_Info.tab or
// _Print.tab in the program folder.
#pragma once

#include "reports/grid/gridsheet.h"

#include <QString>

namespace gridsheet {

enum class GridTable { Info, Print };

struct GridPair {
    QString xml;
    QString picture;
};

// ceinfo.xml/ceinfo.jpg or ceprint.xml/ceprint.jpg in folder (a native path), found without regard to
// case.
GridPair ExamGridFiles(const QString& folder, GridTable table);
// grid/<type>_Info.tab or _Print.tab below appDir; empty when the type's name could leave grid/.
QString GridTemplateFile(const QString& appDir, const QString& type, GridTable table);

enum class GridSource { Xml, Template, Emptied, Failed };
struct GridLoad {
    GridSource source = GridSource::Emptied;
    QString failedFile; // the file that could not be read (Failed)
    QString error;
};
// The table's XML when it exists, else the template when it exists, else an empty sheet: never what
// the sheet showed before (another examination's table). A file that exists but cannot be read is
// Failed with its message; *sheet is then untouched and the caller decides.
GridLoad LoadGridTable(GridSheet* sheet, const QString& xmlFile, const QString& templateFile);

// Writes the picture and the XML of sheet, the XML on a thread of its own while the picture is
// drawn and encoded. Each file is replaced whole; when one of them cannot be written, the other is
// put back as it was (removed when it was not there), so the pair never disagrees. False with the
// message naming the file (the picture's when both failed).
bool SaveGridTable(const GridSheet& sheet, const GridPair& files, QString* error);

} // namespace gridsheet
