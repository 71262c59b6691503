// Loads one vendor library from CardLibraryDir() and resolves its function table.
#pragma once

#include "capture/backend.h"
#include "capture/cardbackend.h"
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

// A card driven by one vendor library: its function table, the loaded library, and why loading failed.
template <class Api> class LibraryCardBackEnd : public CardBackEnd {
public:
    using CardBackEnd::CardBackEnd;

    Api& api() { return m_api; }

protected:
    bool loadApi(const QString& baseName) {
        m_loaded = LoadCardApi(baseName, m_api, m_lib, &m_loadError);
        return m_loaded;
    }

    Api m_api;
    std::unique_ptr<QLibrary> m_lib;
    bool m_loaded = false;
    QString m_loadError;
};
