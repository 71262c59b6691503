// File names between Ferrylink and the service: every name travels whole through the escape, the
// escaped form can neither end the header line nor its quoted string, and any bytes decode safely.
#include "fuzz.h"

#include "transfer/common/formname.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray raw = FuzzBytes(data, size);
    QString decoded;
    formname::Decode(raw, &decoded);
    FUZZ_CHECK(!formname::Visible(decoded).contains(QLatin1Char('\n')));

    const QString name = QString::fromUtf8(raw);
    const QByteArray escaped = formname::Encode(name);
    FUZZ_CHECK(!escaped.contains('\r') && !escaped.contains('\n'));
    // Every quote is escaped: an odd run of backslashes stands before it.
    for (qsizetype i = 0; i < escaped.size(); ++i)
        if (escaped[i] == '"') {
            qsizetype slashes = 0;
            while (i - slashes - 1 >= 0 && escaped[i - slashes - 1] == '\\')
                ++slashes;
            FUZZ_CHECK(slashes % 2 == 1);
        }
    QString back;
    FUZZ_CHECK(formname::Decode(escaped, &back) && back == name);
    const QString visible = formname::Visible(name);
    FUZZ_CHECK(!visible.contains(QLatin1Char('\r')) && !visible.contains(QLatin1Char('\n')));
    return 0;
}
