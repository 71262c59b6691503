/*
 * Checks, builds and looks up folder paths in which either slash may appear. Several functions go
 * through parts(), which reduces a text to its names, so repeated, leading and trailing separators
 * do not matter. IsStudyFolderText is the gate for examination folders: StudyFolderPath returns
 * nothing for a text it refuses. FindNoCase walks the disk one name at a time and serves AppPath
 * and ProgramFile.
 */
#include "core/paths.h"

#include "core/pubconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QStringList parts(const QString& rel) {
    static const QRegularExpression sep(QStringLiteral("[\\\\/]+"));
    return rel.split(sep, Qt::SkipEmptyParts);
}

} // namespace

bool HasParentStep(const QString& rel) {
    return parts(rel).contains(QStringLiteral(".."));
}

QString NativeRelative(const QString& rel) {
    if (HasParentStep(rel))
        return QString();
    QStringList p = parts(rel);
    p.removeAll(QStringLiteral("."));
    return p.join(QLatin1Char('/'));
}

bool IsStudyFolderText(const QString& rel) {
    for (QChar c : rel)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return false;
    const QStringList p = parts(rel.trimmed());
    if (p.size() < 4)
        return false;
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const int widths[] = {4, 2, 2};
    for (int i = 0; i < 3; ++i)
        if (p[i].size() != widths[i] || !digits.match(p[i]).hasMatch())
            return false;
    // The examination's own name, and any subfolder of its folder.
    for (int i = 3; i < p.size(); ++i) {
        // Blanks around a name are ignored for this check, so " .. " is refused just like "..".
        const QString name = p[i].trimmed();
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            return false;
    }
    return true;
}

QString StudyFolderRefusal(const QString& rel) {
    // Control characters show as "?", so that the folder text cannot break up the message.
    return QStringLiteral("检查图像目录“%1”不是\\年\\月\\日\\名称形式的检查目录，不执行文件操作。")
        .arg(QString(rel).replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")),
                                  QStringLiteral("?")));
}

QString NewStudyFolderName(const QDateTime& t, int studyId, int attempt) {
    // At 14:07:09.042 on 5 March 2024, studyId 17 and attempt 2 give "\2024\03\05\140709042_17_2".
    QString name = t.toString(QStringLiteral("\\yyyy\\MM\\dd\\hhmmsszzz"));
    if (studyId > 0)
        name += QLatin1Char('_') + QString::number(studyId);
    if (attempt > 1)
        name += QLatin1Char('_') + QString::number(attempt);
    return name;
}

QString StudyFolderPath(const QString& root, const QString& rel) {
    if (!IsStudyFolderText(rel))
        return QString();
    // Trimmed as IsStudyFolderText trims it, so the path is built from the same text that was
    // checked.
    const QString r = NativeRelative(rel.trimmed());
    QString base = root;
    while (base.size() > 1 && (base.endsWith(QLatin1Char('/')) || base.endsWith(QLatin1Char('\\'))))
        base.chop(1);
    return r.isEmpty() ? base : base + QLatin1Char('/') + r;
}

QString PeerFolderPath(const QString& root, const QString& folder) {
    QString rel = folder.trimmed();
    while (rel.startsWith(QLatin1Char('/')) || rel.startsWith(QLatin1Char('\\')))
        rel.remove(0, 1);
    if (rel.isEmpty())
        return root;
    // A root with both kinds of separator, or with none, counts as a folder of this system.
    const bool windows = root.contains(QLatin1Char('\\')) && !root.contains(QLatin1Char('/'));
    const QChar sep = windows ? QLatin1Char('\\') : QLatin1Char('/');
    rel.replace(windows ? QLatin1Char('/') : QLatin1Char('\\'), sep);
    QString base = root;
    while (base.size() > 1 && (base.endsWith(QLatin1Char('/')) || base.endsWith(QLatin1Char('\\'))))
        base.chop(1);
    return base + sep + rel;
}

QString StudyFolderOfFile(const QString& root, const QString& file) {
    if (root.trimmed().isEmpty() || file.isEmpty())
        return QString();
    const QFileInfo r(root);
    const QFileInfo dir(QFileInfo(file).absolutePath());
    // Canonical paths resolve symbolic links, so a root reached through a link still matches.
    // canonicalFilePath() is empty for a path that is not on disk, hence the absolute fallback.
    const QString base = r.canonicalFilePath().isEmpty() ? r.absoluteFilePath() : r.canonicalFilePath();
    const QString folder =
        dir.canonicalFilePath().isEmpty() ? dir.absoluteFilePath() : dir.canonicalFilePath();
    const QString rel = QDir(base).relativeFilePath(folder);
    // A folder outside the root comes out with ".." steps, or absolute when it is on another
    // drive; the root itself comes out as ".".
    if (rel.isEmpty() || rel == QLatin1String(".") || QDir::isAbsolutePath(rel) || HasParentStep(rel))
        return QString();
    return QLatin1Char('\\') + QString(rel).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QString FindNoCase(const QString& base, const QString& rel) {
    const QStringList p = parts(rel);
    QString cur = base;
    for (int i = 0; i < p.size(); ++i) {
        const QString direct = cur + QLatin1Char('/') + p[i];
        // An exact match wins and saves listing the folder.
        if (QFileInfo::exists(direct)) {
            cur = direct;
            continue;
        }
        QString found;
        // Sorted by name, so among names that differ only in case the same one is picked each
        // time.
        const QStringList names = QDir(cur).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& n : names)
            if (n.compare(p[i], Qt::CaseInsensitive) == 0) {
                found = n;
                break;
            }
        if (found.isEmpty()) {
            // Nothing matches: the rest as given.
            QStringList rest = p.mid(i);
            return cur + QLatin1Char('/') + rest.join(QLatin1Char('/'));
        }
        cur += QLatin1Char('/') + found;
    }
    return cur;
}

QString AppPath(const QString& rel) {
    return FindNoCase(AppDir(), rel);
}

QString ProgramFile(const QString& base, const QString& windowsName) {
    static const QRegularExpression winExt(QStringLiteral("\\.(exe|bat|cmd|com)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString stem = windowsName;
    stem.remove(winExt);
    // For "X.exe", X is tried before X.exe itself; a folder named X fails isFile() and the search
    // goes on.
    for (const QString& candidate : {stem, windowsName}) {
        const QFileInfo fi(FindNoCase(base, candidate));
        if (fi.isFile() && fi.isExecutable())
            return fi.absoluteFilePath();
    }
    return QString();
}
