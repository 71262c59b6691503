#include "reports/grid/gridforms.h"

#include "core/examtypesetup.h"
#include "core/paths.h"
#include "core/wholefile.h"
#include "reports/grid/gridfile.h"
#include "reports/grid/gridrender.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace gridsheet {

GridPair ExamGridFiles(const QString& folder, GridTable table) {
    const QString base = table == GridTable::Info ? QStringLiteral("ceinfo") : QStringLiteral("ceprint");
    return {FindNoCase(folder, base + QStringLiteral(".xml")), FindNoCase(folder, base + QStringLiteral(".jpg"))};
}

QString GridTemplateFile(const QString& appDir, const QString& type, GridTable table) {
    if (type.isEmpty() || !ExamTypeNameFault(type).isEmpty())
        return {};
    return GridFormFiles(appDir, type).value(table == GridTable::Info ? 0 : 1);
}

GridLoad LoadGridTable(GridSheet* sheet, const QString& xmlFile, const QString& templateFile) {
    GridLoad out;
    for (const auto& [file, source] : {std::pair{xmlFile, GridSource::Xml}, std::pair{templateFile, GridSource::Template}}) {
        if (file.isEmpty() || !QFileInfo(file).isFile())
            continue;
        GridSheet read;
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

bool SaveGridTable(const GridSheet& sheet, const GridPair& files, QString* error) {
    QByteArray picture;
    {
        QBuffer buffer(&picture);
        buffer.open(QIODevice::WriteOnly);
        if (!RenderGridPicture(sheet).save(&buffer, "JPG", kPictureQuality)) {
            if (error)
                *error = QStringLiteral("无法写入文件 %1: 图片无法编码").arg(files.picture);
            return false;
        }
    }
    const QByteArray xml = WriteGridXml(sheet);
    QDir().mkpath(QFileInfo(files.picture).absolutePath());
    QByteArray oldPicture;
    bool hadPicture = false;
    if (QFile old(files.picture); old.open(QIODevice::ReadOnly)) {
        oldPicture = old.readAll();
        hadPicture = true;
    }
    if (!SaveWholeFile(files.picture, picture, error))
        return false;
    if (!SaveWholeFile(files.xml, xml, error)) {
        if (hadPicture)
            SaveWholeFile(files.picture, oldPicture);
        else
            QFile::remove(files.picture);
        return false;
    }
    return true;
}

} // namespace gridsheet
