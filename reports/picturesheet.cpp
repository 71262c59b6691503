/*
 * Lists the JPEG files of a folder for the print tiles, gives them captions and hints, and writes
 * the marked ones as numbered files for a picture sheet. ListFiles does the matching for the tile
 * list, the deletion and the check after it, so a change to its pattern rules reaches all of them.
 */
#include "reports/picturesheet.h"

#include "capture/stillfiles.h"
#include "core/paths.h"
#include "core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

QStringList PictureSheetFormats() {
    return {QStringLiteral("A4"), QStringLiteral("A6")};
}

QString PictureSheetTemplate(const QString& format) {
    if (!PictureSheetFormats().contains(format))
        return QString();
    return AppPath(QStringLiteral("ReportFormat/img") + format + QStringLiteral(".fr3"));
}

QString PictureSheetFolder() {
    return AppPath(QStringLiteral("tmpPrintBox"));
}

void ListFiles(const QString& wildcardPath, QStringList& list) {
    const QFileInfo where(wildcardPath);
    QString pattern = where.fileName();
    // Taken literally, "*.*" would miss a name without a dot, such as "README".
    if (pattern == QStringLiteral("*.*"))
        pattern = QStringLiteral("*");
    const QDir dir(where.path());
    // Name filters ignore case unless told otherwise.
    QStringList names = dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    list << names;
}

void DeleteFilesMatching(const QString& wildcardPath) {
    QStringList names;
    ListFiles(wildcardPath, names);
    const QDir dir(QFileInfo(wildcardPath).path());
    for (const QString& n : names)
        QFile::remove(dir.filePath(n));
}

QStringList PrintBoxPictureNames(const QString& folder) {
    QStringList names;
    if (!folder.isEmpty())
        ListFiles(QDir(folder).filePath(QStringLiteral("*.jpg")), names);
    return names;
}

QString PrintBoxCaption(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    // The four letters are cut from the name with its suffix, so "rpt7.jpg" gives "RPT7".
    if (name.left(3).toUpper() == QStringLiteral("RPT"))
        return name.left(4).toUpper();
    return CaptionFromImageName(name);
}

QString PrintBoxHint(int index) {
    // Tiles count from 0 and the text from 1: index 0 reads "第 1 幅".
    return QStringLiteral("第 %1 幅").arg(index + 1);
}

bool WritePictureSheet(const QString& folder, const QList<SheetPicture>& pictures, QString* error) {
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("无法创建文件夹 ") + folder);
    const QString all = QDir(folder).filePath(QStringLiteral("*.*"));
    DeleteFilesMatching(all);
    // The deletion passes over its failures, so the folder is listed again, before a new picture
    // is written.
    QStringList left;
    ListFiles(all, left);
    if (!left.isEmpty())
        return fail(QStringLiteral("无法删除文件 ") + QDir(folder).filePath(left.first()));
    for (const SheetPicture& p : pictures) {
        const QString to = QDir(folder).filePath(QStringLiteral("%1.jpg").arg(p.index));
        QString why;
        // A missing file or a failed copy is no error yet; the picture held in memory is tried
        // next.
        const bool copied =
            !p.file.isEmpty() && QFileInfo(p.file).isFile() && CopyWholeFile(p.file, to, &why);
        if (copied)
            continue;
        // With no picture in memory either, why can still hold the copy's error; when it is empty,
        // the text names the target file.
        if (p.picture.isNull() || !SaveWholeImage(to, p.picture, "JPG", 90, &why))
            return fail(why.isEmpty() ? QStringLiteral("无法写入文件 ") + to : why);
    }
    return true;
}
