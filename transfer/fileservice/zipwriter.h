// Zip archives as the file service sends a folder; also used by the tests to make archives.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace fileservice {

struct ZipItem {
    QByteArray name;    // stored as given, UTF-8; a name ending in "/" is a folder entry
    QByteArray data;    // the content, unless sourceFile is set
    QString sourceFile; // a file whose bytes are read while the archive is written
};

// Writes the archive (stored, not compressed: the stills are JPEG already). An archive without
// entries is written too, as the bare end record.
bool WriteZip(const QString& archivePath, const QList<ZipItem>& items, QString* error);

} // namespace fileservice
