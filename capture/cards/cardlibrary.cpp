/*
 * Loads a vendor library as lib<baseName>.so from the card library folder and encodes file names
 * for calls into it. A missing file and a failed load both return null, with different error
 * texts.
 */
#include "capture/cards/cardlibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

std::unique_ptr<QLibrary> LoadCardLibrary(const QString& baseName, QString* error) {
    const QString file = QDir(CardLibraryDir()).filePath(QStringLiteral("lib%1.so").arg(baseName));
    if (!QFileInfo::exists(file)) {
        if (error)
            *error = QStringLiteral("%1 not found").arg(file);
        return nullptr;
    }
    auto lib = std::make_unique<QLibrary>(file);
    if (!lib->load()) {
        if (error)
            *error = lib->errorString();
        return nullptr;
    }
    return lib;
}

QByteArray LibPath(const QString& file) {
    return QFile::encodeName(QDir::toNativeSeparators(file));
}
