// The head of a reply from the file service (or whatever answers in its place): its status line and
// fields parsed without fault, and the fields a download reads from it.
#include "fuzz.h"

#include "filetools.h"
#include "httpclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString error;
    if (!ParseReplyHead(FuzzBytes(data, size), &status, &headers, &error)) {
        FUZZ_CHECK(!error.isEmpty() && !error.contains(QLatin1Char('\n')));
        return 0;
    }
    FUZZ_CHECK(status >= 100 && status <= 999);
    HttpUrl base;
    if (!ParseHttpUrl("http://127.0.0.1:18123/api/Filefrans/DownLoadDir", base, &error))
        FUZZ_CHECK(false);
    for (const auto& [name, value] : headers) {
        FUZZ_CHECK(!name.isEmpty() && !name.contains('\n') && !value.contains('\n'));
        if (name.compare("Location", Qt::CaseInsensitive) == 0) {
            HttpUrl next;
            ResolveHttpUrl(base, value, next, &error);
        } else if (name.compare("Content-Disposition", Qt::CaseInsensitive) == 0) {
            QString mediaType;
            QMap<QString, QString> params;
            ParseMediaType(value, mediaType, params, &error);
        }
    }
    return 0;
}
