// The settings file: whatever it holds, a text written to a key reads back the same, and a key
// written elsewhere leaves the others as they read.
#include "fuzz.h"

#include "core/pubconfig.h"

#include <QFile>
#include <QStringList>

namespace {

// A value the profile rules keep as it is: one line, no blank at either end, not quoted whole, at
// most 2047 characters.
QString PlainValue(const QString& text) {
    QString v = text.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char('\r'), 0, 0).left(2047);
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    auto quoted = [](const QString& s) {
        return s.size() >= 2 && (s.front() == QLatin1Char('"') || s.front() == QLatin1Char('\'')) &&
               s.back() == s.front();
    };
    for (;;) {
        while (!v.isEmpty() && blank(v.front()))
            v.remove(0, 1);
        while (!v.isEmpty() && blank(v.back()))
            v.chop(1);
        if (!quoted(v))
            return v;
        v.chop(1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray raw = FuzzBytes(data, size);
    const QString path = FuzzFolder() + QStringLiteral("/VQset.ini");
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(raw) == raw.size());
    f.close();
    const TpubConfig c(path);
    const QString before =
        c.ReadString(QStringLiteral("UI"), QStringLiteral("TAB_HIS"), QStringLiteral("<none>"));
    const QString value = PlainValue(QString::fromUtf8(raw.right(200)));
    try {
        c.WriteString(QStringLiteral("默认"), QStringLiteral("值"), value);
    } catch (const ConfigWriteError&) {
        FUZZ_CHECK(false);
    }
    FUZZ_CHECK(c.ReadString(QStringLiteral("默认"), QStringLiteral("值"), QStringLiteral("<none>")) == value);
    FUZZ_CHECK(c.ReadString(QStringLiteral("UI"), QStringLiteral("TAB_HIS"), QStringLiteral("<none>")) ==
               before);
    return 0;
}
