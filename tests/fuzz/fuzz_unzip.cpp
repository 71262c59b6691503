// A downloaded archive, unpacked: whatever it holds, nothing lands outside the examination folder
// (beside it only the record of what this room has), no file is named with a control character, and
// nothing is left half-written.
#include "fuzz.h"

#include "filetools.h"
#include "transfer/common/formname.h"

#include <QDirIterator>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString root = FuzzFolder();
    const QString day = root + QStringLiteral("/2024/03/05");
    const QString folder = day + QStringLiteral("/080709123");
    QDir(root + QStringLiteral("/2024")).removeRecursively();
    QDir().mkpath(folder);
    const QString archive = root + QStringLiteral("/folder.zip");
    QFile f(archive);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               f.write(FuzzBytes(data, size)) == qint64(size));
    f.close();

    DeCompress(archive, folder + QLatin1Char('/'), {8 << 20, 0}, SyncRecord());

    const QStringList top = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    FUZZ_CHECK(top == (QStringList{QStringLiteral("2024"), QStringLiteral("folder.zip")}));
    const QStringList beside = QDir(day).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : beside)
        FUZZ_CHECK(name == QStringLiteral("080709123") || name == QStringLiteral(".080709123.ferrylink"));
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        FUZZ_CHECK(!formname::HasControl(it.fileName()));
        FUZZ_CHECK(!it.fileName().startsWith(QStringLiteral(".ferrylink-")));
        FUZZ_CHECK(!it.fileInfo().isSymLink());
    }
    return 0;
}
