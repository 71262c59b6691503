/*
 * Finds the file pair and the template of a grid table, fills a sheet from them and saves a sheet
 * back as a pair. Loading tries the saved table first, then the template, and resets the sheet
 * when neither is there. Saving notes the old contents of both files, writes them in parallel and
 * uses the noted contents to undo a half-finished save.
 */
#include "reports/grid/gridforms.h"

#include "core/examtypesetup.h"
#include "core/paths.h"
#include "core/wholefile.h"
#include "reports/grid/gridfile.h"
#include "reports/grid/gridrender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <future>
#include <utility>

namespace gridsheet {

GridPair ExamGridFiles(const QString& folder, GridTable table) {
    const QString base = table == GridTable::Info ? QStringLiteral("ceinfo") : QStringLiteral("ceprint");
    return {FindNoCase(folder, base + QStringLiteral(".xml")), FindNoCase(folder, base + QStringLiteral(".jpg"))};
}

QString GridTemplateFile(const QString& appDir, const QString& type, GridTable table) {
    if (type.isEmpty() || !ExamTypeNameFault(type).isEmpty())
        return {};
    // The file list is read by position: the first entry is the Info template, the second the
    // Print template.
    return GridFormFiles(appDir, type).value(table == GridTable::Info ? 0 : 1);
}

GridLoad LoadGridTable(GridSheet* sheet, const QString& xmlFile, const QString& templateFile) {
    GridLoad out;
    for (const auto& [file, source] : {std::pair{xmlFile, GridSource::Xml}, std::pair{templateFile, GridSource::Template}}) {
        if (file.isEmpty() || !QFileInfo(file).isFile())
            continue;
        GridSheet read;
        // The first file that exists decides: a damaged table ends the load here and does not fall
        // back to the template, which would look like an unfilled table.
        if (!LoadXml(file, &read, &out.error)) {
            out.source = GridSource::Failed;
            out.failedFile = file;
            return out;
        }
        *sheet = read;
        out.source = source;
        return out;
    }
    *sheet = GridSheet();
    out.source = GridSource::Emptied;
    return out;
}

namespace {

// What a file held before a save, to put back when its partner could not be written.
struct Before {
    // Tells an empty file from an absent one, since bytes is empty for both.
    bool existed = false;
    QByteArray bytes;
};

Before before(const QString& file) {
    Before b;
    if (QFile old(file); old.open(QIODevice::ReadOnly)) {
        b.bytes = old.readAll();
        b.existed = true;
    }
    return b;
}

void putBack(const QString& file, const Before& b) {
    if (b.existed)
        SaveWholeFile(file, b.bytes);
    else
        QFile::remove(file);
}

} // namespace

bool SaveGridTable(const GridSheet& sheet, const GridPair& files, QString* error) {
    QDir().mkpath(QFileInfo(files.picture).absolutePath());
    // Both old contents must be read before the thread below starts, because it may replace the
    // XML at once.
    const Before oldPicture = before(files.picture);
    const Before oldXml = before(files.xml);
    // The table goes to the disk while its picture is drawn and encoded; each file is replaced
    // whole, and when either cannot be written the other is put back, so the pair never disagrees.
    QString xmlError;
    // The XML text is built here on the calling thread, so the worker holds only its own path and
    // bytes. It writes xmlError by reference, so that string may be read only after get().
    auto xmlSaved = std::async(std::launch::async, [path = files.xml, xml = WriteGridXml(sheet), &xmlError] {
        return SaveWholeFile(path, xml, &xmlError);
    });
    QString pictureError;
    const bool pictureSaved =
        SaveWholeImage(files.picture, RenderGridPicture(sheet), "JPG", kPictureQuality, &pictureError);
    const bool xmlOk = xmlSaved.get();
    if (pictureSaved && xmlOk)
        return true;
    // When both saves failed, neither branch runs, as each old file is still in place.
    if (pictureSaved)
        putBack(files.picture, oldPicture);
    else if (xmlOk)
        putBack(files.xml, oldXml);
    if (error)
        *error = pictureSaved ? xmlError : pictureError;
    return false;
}

} // namespace gridsheet
