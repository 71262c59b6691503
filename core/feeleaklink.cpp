/*
 * Sorts received copy-data texts by prefix or exact wording, extracts and checks the still path
 * some of them carry, and sends texts to the fee-control window.
 */
#include "core/feeleaklink.h"

#include "platform/windowmessages.h"

#include <QDir>
#include <QFileInfo>

CopyDataKind CopyDataKindOf(const QString& text) {
    if (text.startsWith(QStringLiteral("LouFi")))
        return CopyDataKind::PatientData;
    if (text == QStringLiteral("YYZ#TRUE"))
        return CopyDataKind::PrintAllowed;
    if (text == QStringLiteral("YYZ#FALSE"))
        return CopyDataKind::PrintRefused;
    if (text.startsWith(QStringLiteral("cped^")))
        return CopyDataKind::Still;
    return CopyDataKind::None;
}

QString StillPathOf(const QString& text) {
    QString path = text;
    return path.remove(QStringLiteral("cped^"));
}

namespace {
// canonicalFilePath() is empty for a path that does not exist, so such a path is only made
// absolute and cleaned.
QString resolved(const QString& path) {
    const QFileInfo fi(path);
    const QString canonical = fi.exists() ? fi.canonicalFilePath() : QString();
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}
} // namespace

bool PathBelowRoot(const QString& path, const QString& root) {
    if (path.trimmed().isEmpty() || root.trimmed().isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    // The closing slash keeps siblings out: with root "/img/a", "/img/a/1.jpg" passes but
    // "/img/ab/1.jpg" does not.
    QString r = resolved(root);
    if (!r.endsWith(QLatin1Char('/')))
        r += QLatin1Char('/');
    return resolved(path).startsWith(r);
}

bool FeeLeakLink::Send(const QString& text) {
    return sd::SendCopyDataText(kFeeControlWindowTitle, text);
}
