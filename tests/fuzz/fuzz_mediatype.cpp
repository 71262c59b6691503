// The Content-Disposition of a download's reply: parsed without fault, and the archive's name taken
// from it never names a folder.
#include "fuzz.h"

#include "filetools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString mediaType, error;
    QMap<QString, QString> params;
    if (!ParseMediaType(FuzzBytes(data, size), mediaType, params, &error)) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    FUZZ_CHECK(mediaType == mediaType.toLower());
    if (params.contains(QStringLiteral("filename"))) {
        const QString name = BaseName(params.value(QStringLiteral("filename")));
        FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')));
    }
    return 0;
}
