// Loads one vendor library from CardLibraryDir() and resolves its function table.
#pragma once

#include "capture/backend.h"
#include "platform/cardapi.h"

#include <QLibrary>
#include <memory>

// Loads lib<baseName>.so; on failure error says which file or which functions are missing.
std::unique_ptr<QLibrary> LoadCardLibrary(const QString& baseName, QString* error);

template <class Api>
bool LoadCardApi(const QString& baseName, Api& api, std::unique_ptr<QLibrary>& lib, QString* error) {
    lib = LoadCardLibrary(baseName, error);
    if (!lib)
        return false;
    QStringList missing;
    if (!api.resolve(*lib, missing)) {
        if (error)
            *error = QStringLiteral("%1 lacks %2").arg(lib->fileName(), missing.join(QStringLiteral(", ")));
        api = Api();
        lib.reset();
        return false;
    }
    return true;
}

// Text arguments for the libraries: UTF-8 file names with the native separators of this system.
QByteArray LibPath(const QString& file);
