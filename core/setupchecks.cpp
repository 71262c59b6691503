/*
 * Turns what is entered on the settings pages into values to store, returning nullopt for input
 * that does not qualify.
 */
#include "core/setupchecks.h"

#include "core/pubconfig.h"

std::optional<int> CaptureHotKeyCode(QKeyCombination key) {
    // The keypad flag is masked out, so it alone does not refuse a key.
    if (key.keyboardModifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier))
        return std::nullopt;
    const int k = key.key();
    // F5 gives 112 + 4 = 116.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
        return 112 + (k - Qt::Key_F1);
    return std::nullopt;
}

std::optional<int> WholeNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int v = TpubConfig::ParseInteger(t, &ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

QString NotWholeNumberText(const QString& text) {
    return QStringLiteral("“%1”不是有效的整数").arg(text);
}

// Stops at the first bad text; an empty list succeeds with an empty result, and *message is
// written only on failure.
std::optional<QList<int>> WholeNumbers(const QStringList& texts, QString* message) {
    QList<int> out;
    for (const QString& t : texts) {
        const std::optional<int> v = WholeNumber(t);
        if (!v) {
            if (message)
                *message = NotWholeNumberText(t);
            return std::nullopt;
        }
        out << *v;
    }
    return out;
}
