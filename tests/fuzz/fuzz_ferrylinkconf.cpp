// Ferrylink's own inputs: its configuration file, its command line (the arguments split at NUL) and
// the record beside a folder, which reads back as it was written.
#include "fuzz.h"

#include "options.h"
#include "setting.h"
#include "syncrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray raw = FuzzBytes(data, size);
    IniFile ini;
    QString error;
    if (ini.Parse(raw, &error))
        ini.Value(QStringLiteral("app"), QStringLiteral("apiAddress"));
    else
        FUZZ_CHECK(!error.isEmpty());

    QStringList args;
    for (const QByteArray& a : raw.split('\0'))
        args << QString::fromUtf8(a);
    FerrylinkOptions options;
    const ParseResult parsed = ParseCommandLine(args, options);
    if (parsed.outcome == ParseResult::Bad)
        FUZZ_CHECK(!parsed.message.isEmpty());

    const SyncRecord record = SyncRecord::FromText(raw);
    FUZZ_CHECK(SyncRecord::FromText(record.Text()).Text() == record.Text());
    return 0;
}
