/*
 * Checks the copying of a study's image folder from the server to the local disk with real files
 * laid out through sdtest::ProgramFolder. Some tests call CopyFolderTree and look at its count of
 * copied files; others go through CopyFolderWithProgress and also look at its yes or no, the
 * prompts and the progress form. What a local file holds decides whether it is kept, completed or
 * replaced, so the tests differ mainly in what they put there before the copy. The flag in
 * StudyCopy() is shared by the whole program, and init() puts it back before every test.
 */
#include "core/daylog.h"
#include "shell/mainwindow/foldercopy.h"
#include "shell/mainwindow/processform.h"
#include "core/workstation.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QtTest>

class TestFolderCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void copiesWhatIsMissingAndKeepsLocalFiles();
    void repairsACutOffCopyAndDropsItsLeftover();
    void skipsSymbolicLinks();
    void doesNothingForAStudyRegisteredHere();
    void missingServerFolderNamesBothFolders();
    void emptyServerFolderCopiesNothing();
    void failedFileIsLoggedAndTheRestCopied();
    void progressPartsFollowTheFileSize();

private:
    bool noProgressFormLeft() const;
};

namespace {

// Byte i is seed + 7 * i cut to a char, so seed 1 gives 1, 8, 15 and so on. Files with different
// seeds differ from their first byte, and the pattern starts again after 256 bytes.
QByteArray picture(int size, char seed) {
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

} // namespace

void TestFolderCopy::init() {
    // doesNothingForAStudyRegisteredHere leaves this flag set; without the reset,
    // CopyFolderWithProgress would refuse to copy in the tests after it.
    StudyCopy().StudyRegisteredHere = false;
}

// The tests hold no pointer to the form, so it is looked for among the application's top-level
// widgets. A form that is hidden but not yet deleted counts as gone.
bool TestFolderCopy::noProgressFormLeft() const {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<TProcessForm*>(w) && w->isVisible())
            return false;
    }
    return true;
}

void TestFolderCopy::copiesWhatIsMissingAndKeepsLocalFiles() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    // 70000 bytes is more than 65536, the part size that progressPartsFollowTheFileSize reckons
    // with, so this file needs a second part of 4464 bytes.
    pf.write("server/s/1.jpg", picture(70000, 1));
    pf.write("server/s/2.jpg", picture(300, 2));
    pf.write("server/s/3.jpg", picture(500, 3));
    pf.write("server/s/sub/4.jpg", picture(50, 4));
    pf.write("local/s/2.jpg", "edited here"); // longer than nothing, not a cut-off copy
    QVERIFY(CopyFolderWithProgress(pf.file("server/s"), pf.file("local/s")));
    QCOMPARE(pf.read("local/s/1.jpg"), picture(70000, 1));
    // Eleven bytes against the server's 300: being shorter is not enough to be replaced, the local
    // content must also be the beginning of the server's file.
    QCOMPARE(pf.read("local/s/2.jpg"), QByteArray("edited here"));
    QCOMPARE(pf.read("local/s/3.jpg"), picture(500, 3));
    QCOMPARE(pf.read("local/s/sub/4.jpg"), picture(50, 4));
    QVERIFY(prompts.shown.isEmpty());
    QVERIFY(noProgressFormLeft());
    // No temporary files stay behind.
    QCOMPARE(QDir(pf.file("local/s")).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

void TestFolderCopy::repairsACutOffCopyAndDropsItsLeftover() {
    sdtest::ProgramFolder pf;
    const QByteArray full = picture(200000, 9);
    pf.write("server/a.jpg", full);
    pf.write("server/b.jpg", full);
    pf.write("server/c.jpg", full);
    pf.write("local/a.jpg", full.left(65536));                   // cut off by an interrupted copy
    pf.write("local/" + PartialCopyName("b.jpg").toUtf8(), "x"); // leftover of an interrupted copy
    QByteArray sameSizeOther = full;
    // Byte 10 of this picture is 9 + 70 = 79, the letter O, so Z is a real change. It lies within
    // the 1000 bytes kept below, which therefore are no beginning of the server's file.
    sameSizeOther[10] = 'Z';
    pf.write("local/c.jpg", sameSizeOther.left(1000)); // shorter, but not the server's beginning
    // The two are a.jpg, completed from its first 65536 bytes, and b.jpg, which had just a
    // leftover. c.jpg is kept and not counted.
    QCOMPARE(CopyFolderTree(pf.file("server"), pf.file("local")), 2);
    QCOMPARE(pf.read("local/a.jpg"), full);
    QCOMPARE(pf.read("local/b.jpg"), full);
    QCOMPARE(pf.read("local/c.jpg"), sameSizeOther.left(1000));
    QVERIFY(!QFile::exists(pf.file("local/" + PartialCopyName("b.jpg"))));
}

void TestFolderCopy::skipsSymbolicLinks() {
    sdtest::ProgramFolder pf;
    pf.write("outside/secret.txt", "no");
    pf.write("server/1.jpg", "one");
    QVERIFY(QFile::link(pf.file("outside/secret.txt"), pf.file("server/link.jpg")));
    QVERIFY(QFile::link(pf.file("outside"), pf.file("server/linkdir")));
    pf.write("server/sub/2.jpg", "two");
    // QFile::link makes no folders, so the parent of the link must exist first.
    QDir().mkpath(pf.file("local"));
    QVERIFY(QFile::link(pf.file("outside"), pf.file("local/sub"))); // nothing is written through it
    // Just 1.jpg counts. link.jpg and linkdir are links on the server's side, and sub/2.jpg would
    // have to pass through a link on the local side.
    QCOMPARE(CopyFolderTree(pf.file("server"), pf.file("local")), 1);
    QVERIFY(!QFileInfo::exists(pf.file("local/link.jpg")));
    QVERIFY(!QFileInfo::exists(pf.file("local/linkdir")));
    QVERIFY(!QFileInfo::exists(pf.file("outside/2.jpg")));
}

void TestFolderCopy::doesNothingForAStudyRegisteredHere() {
    sdtest::ProgramFolder pf;
    pf.write("server/1.jpg", "one");
    StudyCopy().StudyRegisteredHere = true;
    // The refusal comes before anything is created: the local folder must not even exist
    // afterwards.
    QVERIFY(!CopyFolderWithProgress(pf.file("server"), pf.file("local")));
    QVERIFY(!QFileInfo::exists(pf.file("local")));
}

void TestFolderCopy::missingServerFolderNamesBothFolders() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    pf.write("local/1.jpg", "mine");
    QVERIFY(!CopyFolderWithProgress(pf.file("nowhere"), pf.file("local")));
    QCOMPARE(prompts.shown.size(), 1);
    // The message names the server's folder first and the local one second, so swapped arguments
    // would fail here.
    QCOMPARE(prompts.shown[0].text, "服务器上病人图像目录" + pf.file("nowhere") +
                                        "不存在!\n系统将从本地目录" + pf.file("local") + "载入病人图像");
    QCOMPARE(pf.read("local/1.jpg"), QByteArray("mine"));
    QVERIFY(noProgressFormLeft());
}

void TestFolderCopy::emptyServerFolderCopiesNothing() {
    sdtest::ProgramFolder pf;
    QDir().mkpath(pf.file("server"));
    // Nothing copied gives false, as a missing folder does, but here the local folder is not
    // created either.
    QVERIFY(!CopyFolderWithProgress(pf.file("server"), pf.file("local")));
    QVERIFY(!QFileInfo::exists(pf.file("local")));
    QVERIFY(noProgressFormLeft());
}

void TestFolderCopy::failedFileIsLoggedAndTheRestCopied() {
    sdtest::ProgramFolder pf;
    // Set before the copy, so that the line about the failed file lands in this test's own folder.
    SetDayLogDir(pf.file("log"));
    pf.write("server/a.jpg", "a");
    pf.write("server/b.jpg", "b");
    // A folder where the temporary file would go: that file cannot be written.
    QDir().mkpath(pf.file("local/" + PartialCopyName("a.jpg") + "/x"));
    // The folder x makes the obstacle non-empty, so it cannot simply be removed or replaced by a
    // file. The result is still true, since b.jpg arrived.
    QVERIFY(CopyFolderWithProgress(pf.file("server"), pf.file("local")));
    QVERIFY(!QFileInfo::exists(pf.file("local/a.jpg")));
    QCOMPARE(pf.read("local/b.jpg"), QByteArray("b"));
    QFile log(DayLogFileName());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll()).contains("a.jpg"));
    // The log folder is a setting of the whole program and would otherwise outlast this test's
    // folder.
    SetDayLogDir(QString());
}

void TestFolderCopy::progressPartsFollowTheFileSize() {
    sdtest::ProgramFolder pf;
    // 3 * 65536 + 10 is 196618 bytes: three whole parts and a rest of 10, so the division by the
    // part size has a remainder.
    pf.write("server/big.jpg", picture(3 * 65536 + 10, 5));
    QDir().mkpath(pf.file("local"));
    QList<int> totals;
    int steps = 0;
    FolderCopyProgress p;
    // Both callbacks write to locals by reference, so totals and steps have to outlive the copy
    // that calls them.
    p.beginFile = [&](int total) { totals << total; };
    p.step = [&] { ++steps; };
    QCOMPARE(CopyFolderTree(pf.file("server"), pf.file("local"), p), 1);
    QCOMPARE(totals, QList<int>{5}); // three whole parts, plus two
    // The steps may differ by one from the 5 announced.
    QVERIFY(steps >= 4 && steps <= 6);
}

QTEST_MAIN(TestFolderCopy)
#include "test_foldercopy.moc"
