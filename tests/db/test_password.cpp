/*
 * Checks the text format of hashed passwords and the comparison of a typed password with a stored
 * one, which may be a hash or plain text. One test hashes and verifies in the same run; the other
 * walks rows of stored text, given text, expected match and expected plain flag. Those rows
 * include a published vector, so a mistake shared by hashing and verifying would still show.
 */
#include "core/db/password.h"

#include <QtTest>

class TestPassword : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hashRoundTrip();
    void verify_data();
    void verify();
};

void TestPassword::hashRoundTrip() {
    const QString a = HashPassword(QStringLiteral("秘密 pass"));
    const QString b = HashPassword(QStringLiteral("秘密 pass"));
    QVERIFY(a.startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(PasswordHashing::kIterations)));
    QCOMPARE(a.split(QLatin1Char('$')).size(), 4);
    QVERIFY(a != b); // salted
    // Starts as true, so the check for false below proves that the call wrote the flag.
    bool plain = true;
    QVERIFY(VerifyPassword(a, QStringLiteral("秘密 pass"), &plain));
    QVERIFY(!plain);
    QVERIFY(!VerifyPassword(a, QStringLiteral("秘密 pas")));
    QVERIFY(!a.contains(QStringLiteral("秘密")));
}

void TestPassword::verify_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("match");
    QTest::addColumn<bool>("wasPlain");
    // A known vector: PBKDF2-HMAC-SHA256("password", "salt", 1 iteration).
    const QString vec =
        QStringLiteral("pbkdf2-sha256$1$") + QString::fromLatin1(QByteArray("salt").toBase64()) +
        QLatin1Char('$') +
        QString::fromLatin1(
            QByteArray::fromHex("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b")
                .toBase64());
    QTest::newRow("known vector") << vec << "password" << true << false;
    QTest::newRow("known vector, wrong") << vec << "Password" << false << false;
    QTest::newRow("plain match") << "1234"
                                 << "1234" << true << true;
    QTest::newRow("plain mismatch") << "1234"
                                    << "12345" << false << true;
    QTest::newRow("plain empty") << ""
                                 << "" << true << true;
    // Four fields, but the count is not a number. The empty hash must not match the empty
    // password, and the prefix keeps the row from being read as plain text.
    QTest::newRow("malformed hash") << "pbkdf2-sha256$x$$"
                                    << "" << false << false;
    // Three fields instead of four: given "abc" equals the last one, yet must not match.
    QTest::newRow("missing parts") << "pbkdf2-sha256$1000$abc"
                                   << "abc" << false << false;
}

void TestPassword::verify() {
    QFETCH(QString, stored);
    QFETCH(QString, given);
    QFETCH(bool, match);
    QFETCH(bool, wasPlain);
    // Starts as the opposite of the expected value, so a call that leaves the flag untouched fails
    // the row.
    bool plain = !wasPlain;
    QCOMPARE(VerifyPassword(stored, given, &plain), match);
    QCOMPARE(plain, wasPlain);
}

QTEST_GUILESS_MAIN(TestPassword)
#include "test_password.moc"
