// What a client names in a request to the file service: a folder that passes the check stays below
// the root, and a file name that passes names one file of it.
#include "fuzz.h"

#include "transfer/common/formname.h"
#include "transfer/fileservice/filestore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [subPathBytes, nameBytes] = FuzzSplit(FuzzBytes(data, size));
    const QString subPath = QString::fromUtf8(subPathBytes);
    QString relative, error;
    if (fileservice::FileStore::RelativeFolder(subPath, &relative, &error)) {
        FUZZ_CHECK(!relative.isEmpty() && !relative.startsWith(QLatin1Char('/')));
        FUZZ_CHECK(!relative.split(QLatin1Char('/')).contains(QStringLiteral("..")));
        FUZZ_CHECK(!relative.contains(QLatin1Char('\\')) && !formname::HasControl(relative));
    } else {
        FUZZ_CHECK(!error.isEmpty());
    }
    if (fileservice::FileStore::IsExaminationFolder(subPath))
        FUZZ_CHECK(fileservice::FileStore::RelativeFolder(subPath, &relative, &error));
    QString name;
    if (fileservice::FileStore::DecodeFileName(nameBytes, &name)) {
        const QString base = fileservice::FileStore::BaseName(name);
        FUZZ_CHECK(!base.contains(QLatin1Char('/')) && !base.contains(QLatin1Char('\\')));
        FUZZ_CHECK(base != QStringLiteral(".") && base != QStringLiteral("..") &&
                   !formname::HasControl(base));
    }
    FUZZ_CHECK(!fileservice::FileStore::LogText(subPath).contains(QLatin1Char('\n')));
    return 0;
}
