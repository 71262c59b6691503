/*
 * Turns the argument list into option values in one pass from left to right, with a single table
 * deciding which names exist and whether each takes a value. The same table produces the usage
 * text, so the two agree on names and kinds. A repeated option overwrites its earlier value, and
 * values stored before a bad argument stay in the caller's struct.
 */
#include "options.h"

namespace {

struct OptionSpec {
    const char* name;
    bool isSwitch;
    const char* help;
};

// In alphabetical order, as the summary lists them.
const OptionSpec kOptions[] = {
    {"f", false, "上传文件列表-以半脚,分割"},
    {"o", false, "要执行的操作... 、\ru 或 ‘’ 执行上传\rd 删除文件\rp下载目录"},
    {"s", false, "文件存储路径(相对路径)"},
    {"v", true, "version"},
};

const OptionSpec* Find(const QString& name) {
    for (const OptionSpec& o : kOptions)
        if (name == QLatin1String(o.name))
            return &o;
    return nullptr;
}

// Leaves out untouched when the spelling is not listed; "yes" or "tRue" is refused.
bool ParseBool(const QString& v, bool& out) {
    static const QStringList yes = {"1", "t", "T", "TRUE", "true", "True"};
    static const QStringList no = {"0", "f", "F", "FALSE", "false", "False"};
    if (yes.contains(v))
        out = true;
    else if (no.contains(v))
        out = false;
    else
        return false;
    return true;
}

} // namespace

ParseResult ParseCommandLine(const QStringList& args, FerrylinkOptions& options) {
    auto bad = [](const QString& text) { return ParseResult{ParseResult::Bad, text}; };
    for (qsizetype i = 0; i < args.size();) {
        const QString& arg = args.at(i);
        if (arg.size() < 2 || arg.at(0) != QLatin1Char('-'))
            break; // the first argument that is not an option ends the options
        // One or two dashes mean the same, so "--s" equals "-s", while "---s" is a syntax error.
        int dashes = 1;
        if (arg.at(1) == QLatin1Char('-')) {
            dashes = 2;
            if (arg.size() == 2)
                break; // "--" ends the options and is consumed
        }
        QString name = arg.mid(dashes);
        if (name.isEmpty() || name.at(0) == QLatin1Char('-') || name.at(0) == QLatin1Char('='))
            return bad(QStringLiteral("bad flag syntax: ") + arg);
        ++i;
        bool hasValue = false;
        QString value;
        // Only the first "=" splits: "-s=a=b" gives name "s" and value "a=b". "-s=" counts as an
        // empty value and takes no further argument.
        const qsizetype eq = name.indexOf(QLatin1Char('='), 1);
        if (eq > 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
            hasValue = true;
        }
        const OptionSpec* opt = Find(name);
        if (!opt) {
            if (name == QLatin1String("h") || name == QLatin1String("help"))
                return {ParseResult::Help, {}};
            return bad(QStringLiteral("flag provided but not defined: -") + name);
        }
        // A switch takes a value only after "=". In "-v false" the switch is on, and "false" then
        // ends the options.
        if (opt->isSwitch) {
            bool on = true;
            if (hasValue && !ParseBool(value, on))
                return bad(
                    QStringLiteral("invalid boolean value \"%1\" for -%2: parse error").arg(value, name));
            options.version = on;
            continue;
        }
        if (!hasValue && i < args.size()) {
            value = args.at(i++); // the next argument is the value, whatever it looks like
            hasValue = true;
        }
        if (!hasValue)
            return bad(QStringLiteral("flag needs an argument: -") + name);
        // The last branch stands for "o"; a new table row that takes a value needs its own branch,
        // or it would land in opDelete.
        if (name == QLatin1String("s"))
            options.subpath = value;
        else if (name == QLatin1String("f"))
            options.ufiles = value;
        else
            options.opDelete = value;
    }
    // The default outcome is Run.
    return {};
}

QString OptionSummary() {
    QString s = QStringLiteral("Usage of Ferrylink:\n");
    for (const OptionSpec& o : kOptions) {
        if (o.isSwitch)
            s += QStringLiteral("  -%1\t%2\n").arg(QLatin1String(o.name), QString::fromUtf8(o.help));
        else
            s += QStringLiteral("  -%1 string\n    \t%2\n")
                     .arg(QLatin1String(o.name), QString::fromUtf8(o.help));
    }
    return s;
}
