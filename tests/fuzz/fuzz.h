// Shared by the harnesses: each defines LLVMFuzzerTestOneInput over one parser of outside input and
// checks what must hold for every input (a text written reads back the same, nothing leaves its
// folder); a broken check aborts, so libFuzzer keeps the input and the replay names it.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                    \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

inline QByteArray FuzzBytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A folder of the harness's own for the whole run, removed at its end.
inline const QString& FuzzFolder() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/sd-fuzz-XXXXXX"));
    static const QString path = dir.path();
    return path;
}

// The input split at its first NUL: two texts for harnesses that take two (a base and a reference).
inline QPair<QByteArray, QByteArray> FuzzSplit(const QByteArray& raw) {
    const qsizetype cut = raw.indexOf('\0');
    return cut < 0 ? qMakePair(raw, QByteArray()) : qMakePair(raw.left(cut), raw.mid(cut + 1));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
