/*
 * Makes and checks the stored form of passwords. HashPassword draws a fresh salt, derives a key
 * and writes both with the iteration count into one text; VerifyPassword reads the salt and count
 * back from that text and derives again. A stored value without the scheme prefix is compared as
 * plain text, and the caller is told so.
 */
#include "core/db/password.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              PasswordHashing::kHashBytes);
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    // Starts from the length difference, so a mere prefix cannot match: sizes 3 and 5 give 3 ^ 5 =
    // 6, and diff stays non-zero whatever the bytes are.
    unsigned diff = unsigned(a.size() ^ b.size());
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        diff |= unsigned(uchar(a[i]) ^ uchar(b[i]));
    return diff == 0;
}

} // namespace

QString HashPassword(const QString& password) {
    QByteArray salt(PasswordHashing::kSaltBytes, Qt::Uninitialized);
    // fillRange counts 32-bit words, 16 / 4 = 4 here, so kSaltBytes has to stay a multiple of 4
    // for the whole salt to be filled.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    const QByteArray hash = derive(password, salt, PasswordHashing::kIterations);
    // The count goes into the text so that hashes made earlier still verify after kIterations
    // changes.
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme)
        .arg(PasswordHashing::kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool IsPasswordHash(const QString& stored) {
    return stored.startsWith(kScheme + QLatin1Char('$'));
}

bool VerifyPassword(const QString& stored, const QString& given, bool* wasPlain) {
    if (!IsPasswordHash(stored)) {
        if (wasPlain)
            *wasPlain = true;
        return sameBytes(stored.toUtf8(), given.toUtf8());
    }
    if (wasPlain)
        *wasPlain = false;
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The count comes from the stored text; the upper bound limits how long one check can take.
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray hash = QByteArray::fromBase64(parts[3].toLatin1());
    if (salt.isEmpty() || hash.isEmpty())
        return false;
    // Derives as many bytes as the stored hash has, so the comparison does not depend on
    // kHashBytes.
    return sameBytes(QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, given.toUtf8(), salt,
                                                        iterations, hash.size()),
                     hash);
}
