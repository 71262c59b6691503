#include "core/wholefile.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QtTest>


using sdtest::FileSizeLimit;

class TestWholeFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesAndReplaces();
    void shortWriteKeepsTheOldFile();
    void missingFolderFailsNamingTheFile();
};

static QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestWholeFile::writesAndReplaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QString error;
    QVERIFY(SaveWholeFile(path, "first", &error));
    QVERIFY(SaveWholeFile(path, "second", &error));
    QCOMPARE(readAll(path), QByteArray("second"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("a.txt")});
}

void TestWholeFile::shortWriteKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("模板.fr3"));
    const QByteArray old(3000, 'o');
    QVERIFY(SaveWholeFile(path, old));
    QString error;
    bool ok = true;
    {
        FileSizeLimit limit(8192);
        ok = SaveWholeFile(path, QByteArray(64 * 1024, 'n'), &error);
    }
    QVERIFY(!ok);
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(readAll(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestWholeFile::missingFolderFailsNamingTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("none/x.ini"));
    QString error;
    QVERIFY(!SaveWholeFile(path, "x", &error));
    QVERIFY2(error.contains(path), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestWholeFile)
#include "test_wholefile.moc"
