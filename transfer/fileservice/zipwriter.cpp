/*
 * Builds a zip file with libzip from in-memory data, files on disk and folder entries. The loop
 * only registers sources; zip_close reads them and writes the archive, so source files must stay
 * in place until then. Failures after opening go through one lambda that discards the handle.
 */
#include "zipwriter.h"

#include <QFile>
#include <cstdlib>
#include <cstring>
#include <zip.h>

namespace fileservice {

bool WriteZip(const QString& archivePath, const QList<ZipItem>& items, QString* error) {
    const QByteArray path = QFile::encodeName(archivePath);
    if (items.isEmpty()) {
        // libzip writes no file for an empty archive; the end record alone is a valid one.
        QFile f(archivePath);
        // Signature plus zeroed fields: 4 + 18 = 22 bytes, with an entry count of zero.
        const QByteArray end = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(end) != end.size()) {
            *error = f.errorString();
            return false;
        }
        return true;
    }
    int code = 0;
    zip_t* za = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        *error = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return false;
    }
    // The message is taken before zip_discard, which frees the handle that owns the error text.
    auto fail = [&](const QString& what) {
        *error = what + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        return false;
    };
    for (const ZipItem& item : items) {
        if (item.name.endsWith('/')) {
            // A repeated folder name fails here, whereas a repeated file name replaces the earlier
            // entry.
            if (zip_dir_add(za, item.name.constData(), ZIP_FL_ENC_UTF_8) < 0)
                return fail(QString::fromUtf8(item.name));
            continue;
        }
        zip_source_t* src = nullptr;
        if (!item.sourceFile.isEmpty()) {
            src = zip_source_file(za, QFile::encodeName(item.sourceFile).constData(), 0, -1);
        } else {
            // The source owns its copy: zip_close reads the data long after this loop.
            void* copy = std::malloc(size_t(std::max<qsizetype>(item.data.size(), 1)));
            if (copy)
                std::memcpy(copy, item.data.constData(), size_t(item.data.size()));
            // The final 1 hands the buffer to libzip to free. An empty item allocates one byte, so
            // a null pointer means failure, but its length is still 0.
            src = copy ? zip_source_buffer(za, copy, zip_uint64_t(item.data.size()), 1) : nullptr;
            if (!src)
                std::free(copy);
        }
        if (!src)
            return fail(QString::fromUtf8(item.name));
        const zip_int64_t index =
            zip_file_add(za, item.name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // Only a successful zip_file_add takes over the source.
            zip_source_free(src);
            return fail(QString::fromUtf8(item.name));
        }
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // A failed zip_close leaves the handle open, so it still has to be discarded.
    if (zip_close(za) != 0)
        return fail(QStringLiteral("zip"));
    return true;
}

} // namespace fileservice
