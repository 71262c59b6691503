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
    void conditionalSaveKeepsAnotherEditorsChange_data();
    void conditionalSaveKeepsAnotherEditorsChange();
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

// Two editors of one shared file: the second one's save must not drop what the first one saved
// after the second had read the file.
void TestWholeFile::conditionalSaveKeepsAnotherEditorsChange_data()
{
    QTest::addColumn<bool>("existsAtLoad");
    QTest::addColumn<QString>("meanwhile"); // what another editor does after the load
    QTest::addColumn<bool>("saved");
    QTest::newRow("nobody else wrote") << true << QString() << true;
    QTest::newRow("another editor saved") << true << QStringLiteral("write") << false;
    QTest::newRow("same bytes written again") << true << QStringLiteral("rewrite") << true;
    QTest::newRow("another editor removed it") << true << QStringLiteral("remove") << false;
    QTest::newRow("new file, nobody else") << false << QString() << true;
    QTest::newRow("new file, made meanwhile") << false << QStringLiteral("write") << false;
}

void TestWholeFile::conditionalSaveKeepsAnotherEditorsChange()
{
    QFETCH(bool, existsAtLoad);
    QFETCH(QString, meanwhile);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("胃镜-检查所见.txt"));
    if (existsAtLoad)
        QVERIFY(SaveWholeFile(path, "模板\r\n"));
    QByteArray loaded;
    FileStamp stamp;
    QVERIFY(ReadWholeFile(path, &loaded, &stamp));
    QCOMPARE(stamp.exists, existsAtLoad);

    if (meanwhile == QLatin1String("write"))
        QVERIFY(SaveWholeFile(path, "模板\r\n\t胃窦\r\n"));
    else if (meanwhile == QLatin1String("rewrite"))
        QVERIFY(SaveWholeFile(path, loaded));
    else if (meanwhile == QLatin1String("remove"))
        QVERIFY(QFile::remove(path));
    const QByteArray before = readAll(path);

    QString error;
    FileStamp after;
    bool elsewhere = true;
    QCOMPARE(SaveWholeFileIfUnchanged(path, "模板\r\n\t胃体\r\n", stamp, &error, &after, &elsewhere), saved);
    QCOMPARE(elsewhere, !saved);
    if (saved) {
        QCOMPARE(readAll(path), QByteArray("模板\r\n\t胃体\r\n"));
        // The editor goes on from what it wrote: its next save is no conflict with itself.
        QVERIFY(SaveWholeFileIfUnchanged(path, "模板\r\n", after, &error, &after));
    } else {
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        QCOMPARE(readAll(path), before);
        QCOMPARE(QFile::exists(path), meanwhile != QLatin1String("remove"));
    }
    // No temporary or lock file is left beside it.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() <= 1);
}

QTEST_GUILESS_MAIN(TestWholeFile)
#include "test_wholefile.moc"
