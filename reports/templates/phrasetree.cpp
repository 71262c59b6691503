/*
 * Turns phrase tree text into a flat depth-first list and back, and guards the file on disk while
 * doing so. Load reads the bytes together with a stamp, decodes them and passes the text to the
 * parser; Save goes the other way with the encoding, stamp, lines and flags that Load left behind.
 * A Save without a Load before it is therefore refused while the file exists.
 */
#include "reports/templates/phrasetree.h"

#include "core/paths.h"
#include "core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

PhraseTreeParse ParsePhraseTree(const QString& text) {
    PhraseTreeParse out;
    QStringList rows = text.split(QLatin1Char('\n'));
    // The line end of the last line does not start another (empty) line.
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    int previous = -1;
    for (int i = 0; i < rows.size(); ++i) {
        QString row = rows[i];
        if (row.endsWith(QLatin1Char('\r')))
            row.chop(1);
        int depth = 0;
        while (depth < row.size() && (row[depth] == QLatin1Char('\t') || row[depth] == QLatin1Char(' ')))
            ++depth;
        const QString title = row.mid(depth);
        // An indented first row is lifted to the top level. A row of blanks alone is not empty
        // here: it keeps its depth and gives an empty title.
        if (previous < 0 || row.isEmpty())
            depth = 0;
        // Depths 0, 1, 3 stop at the third row, since 3 > 1 + 1: badLine is 3 and two nodes are
        // kept. Going back up may skip levels, so 0, 1, 2, 0 is read whole.
        if (depth > previous + 1) {
            out.complete = false;
            out.badLine = i + 1;
            return out;
        }
        out.lines << PhraseTreeLine{depth, title};
        previous = depth;
    }
    return out;
}

QString PhraseTreeText(const QList<PhraseTreeLine>& lines) {
    QString out;
    for (const PhraseTreeLine& l : lines)
        out += QString(std::max(0, l.depth), QLatin1Char('\t')) + l.title + QStringLiteral("\r\n");
    return out;
}

QString PhraseTreeFileNamePart(const QString& text) {
    // A separator would lead out of mod/; a control character cannot stand in a name the
    // operator can read or type. Full-width forms keep the text legible.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('/'))
            out += QChar(0xFF0F);
        else if (c == QLatin1Char('\\'))
            out += QChar(0xFF3C);
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QLatin1Char('_');
        else
            out += c;
    }
    return out;
}

QString PhraseTreeFileName(const QString& appDir, const QString& examType, const QString& name) {
    if (examType.trimmed().isEmpty() || name.trimmed().isEmpty())
        return QString();
    // Both parts go into one arg call, so a "%2" within the type is not taken for a placeholder.
    return FindNoCase(
        appDir,
        QStringLiteral("mod/%1-%2.txt").arg(PhraseTreeFileNamePart(examType), PhraseTreeFileNamePart(name)));
}

QString PhraseTreeLeftAsItWasText(const QString& path) {
    return QStringLiteral("词条文件 %1 没有完整读入，没有保存，文件保持原样。")
        .arg(QDir::toNativeSeparators(path));
}

bool PhraseTreeFile::Load(QString* error) {
    // Dropped first, so that a failed read leaves no lines or flags of an earlier load for Save to
    // act on.
    m_lines.clear();
    m_loaded = false;
    m_complete = false;
    m_encoding = TextFileEncoding::Utf8;
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (m_path.isEmpty())
        return fail(QStringLiteral("词条文件名无效。"));
    if (!QFileInfo::exists(m_path)) {
        QDir().mkpath(QFileInfo(m_path).path());
        QString e;
        if (!SaveWholeFile(
                m_path, EncodeTextFile(PhraseTreeText({{0, kFreshPhraseTreeTitle}}), TextFileEncoding::Utf8),
                &e))
            return fail(e);
    }
    QByteArray bytes;
    QString e;
    if (!ReadWholeFile(m_path, &bytes, &m_stamp, &e))
        return fail(e);
    const DecodedTextFile decoded = DecodeTextFile(bytes);
    m_encoding = decoded.encoding;
    const PhraseTreeParse parsed = ParsePhraseTree(decoded.text);
    m_lines = parsed.lines;
    m_loaded = true;
    m_complete = parsed.complete;
    if (!parsed.complete)
        return fail(QStringLiteral("词条文件 %1 第 %2 行缩进过深，只读入了前面的结点。")
                        .arg(QDir::toNativeSeparators(m_path))
                        .arg(parsed.badLine));
    return true;
}

bool PhraseTreeFile::Save(const QList<PhraseTreeLine>& lines, QString* error, bool* changedElsewhere) {
    if (changedElsewhere)
        *changedElsewhere = false;
    if (m_path.isEmpty() || !QFileInfo::exists(m_path))
        return true;
    if (!m_loaded || !m_complete) {
        if (error)
            *error = PhraseTreeLeftAsItWasText(m_path);
        return false;
    }
    // The comparison is on depth and title, so an unedited file indented with spaces keeps its
    // spaces.
    if (lines == m_lines)
        return true;
    // The stamp goes in as the state expected on disk and comes back as that of the file just
    // written, so a second save is not taken for someone else's change.
    if (!SaveWholeFileIfUnchanged(m_path, EncodeTextFile(PhraseTreeText(lines), m_encoding), m_stamp, error,
                                  &m_stamp, changedElsewhere))
        return false;
    m_lines = lines;
    return true;
}
