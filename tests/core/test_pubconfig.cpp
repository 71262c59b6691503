/*
 * Checks how settings are read from and written to ini files, and how the tables of known settings
 * supply defaults. Tests put raw bytes in a file, go through TpubConfig, and compare either the
 * value or the bytes left on disk, so that parsing, layout and encoding are each held fixed. The
 * file is the only state that accessors share: a write or a replaced file has to show in the next
 * read. A write changes or adds one line and leaves the other lines, the line ends and the
 * encoding as they were.
 */
#include "core/pubconfig.h"
#include "core/settingscatalogue.h"
#include "testsupport.h"

#include "core/daylog.h"

#include <QSet>
#include <QtTest>

// Qt Test runs a function ending in _data first and then calls the test of the same name once for
// each row. Tests that need a file make their own program folder, so none depends on the order
// they run in.
class TestPubConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsFollowTheProfileRules_data();
    void readsFollowTheProfileRules();
    void writeIsSeenByASecondAccessorAtOnce();
    void chineseKeysStayReadableInTheFile();
    void gb18030FileIsReadAndKeptInItsEncoding();
    void siteFilesReadAsTheProfileFunctionsDo_data();
    void siteFilesReadAsTheProfileFunctionsDo();
    void encodingIsKeptThroughAWrite_data();
    void encodingIsKeptThroughAWrite();
    void datesWrittenIsoAndReadInEitherForm();
    void longTextIsCut();
    void unwritableFileThrows();
    void writeKeepsOtherLinesAndComments();
    void catalogueDefaultsAreWellFormed();
    void catalogueReadsFileOverDefaults();
};

void TestPubConfig::readsFollowTheProfileRules_data() {
    QTest::addColumn<QByteArray>("file");
    // The kind picks the read function: s for text with default "dflt", b for a bool with default
    // true, i for an integer with default 99. The expected value is text in each case, a bool
    // being 1 or 0.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // One file serves all rows. The blanks around "=" and at the end of the room name are there to
    // be removed.
    const QByteArray ini =
        "[HOST]\nNAME = room 1 \nflag=1\nopen=open\ntwo=2\n[Num]\nhex=$1F\nhex2=0x20\nbad=12a\n"
        "neg=-7\n[默认]\ndemo=0\n";
    QTest::newRow("section and key ignore case") << ini << "s"
                                                 << "host"
                                                 << "name"
                                                 << "room 1";
    QTest::newRow("missing key gives default") << ini << "s"
                                               << "host"
                                               << "none"
                                               << "dflt";
    QTest::newRow("missing section gives default") << ini << "s"
                                                   << "nope"
                                                   << "name"
                                                   << "dflt";
    QTest::newRow("bool 1") << ini << "b"
                            << "Host"
                            << "FLAG"
                            << "1";
    // The value is a word and not a number, so ReadBool falls back to its default, which is true
    // here.
    QTest::newRow("bool 'open' gives default") << ini << "b"
                                               << "host"
                                               << "open"
                                               << "1";
    QTest::newRow("bool 2 is true") << ini << "b"
                                    << "host"
                                    << "two"
                                    << "1";
    // A dollar sign marks hexadecimal as 0x does: $1F is 1 * 16 + 15 = 31.
    QTest::newRow("dollar hex") << ini << "i"
                                << "num"
                                << "hex"
                                << "31";
    QTest::newRow("0x hex") << ini << "i"
                            << "num"
                            << "hex2"
                            << "32";
    // The leading 12 isn't used; text that is a number only in part counts as no number and gives
    // 99.
    QTest::newRow("not an integer gives default") << ini << "i"
                                                  << "num"
                                                  << "bad"
                                                  << "99";
    QTest::newRow("negative") << ini << "i"
                              << "num"
                              << "neg"
                              << "-7";
    // The default is true, so a 0 here can only have come from the file.
    QTest::newRow("chinese section") << ini << "b"
                                     << "默认"
                                     << "demo"
                                     << "0";
}

void TestPubConfig::readsFollowTheProfileRules() {
    QFETCH(QByteArray, file);
    QFETCH(QString, kind);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    sdtest::ProgramFolder pf;
    pf.write("a.ini", file);
    TpubConfig c(pf.file("a.ini"));
    if (kind == "s")
        QCOMPARE(c.ReadString(section, key, "dflt"), expected);
    else if (kind == "b")
        QCOMPARE(QString::number(c.ReadBool(section, key, true)), expected);
    else
        QCOMPARE(QString::number(c.ReadInteger(section, key, 99)), expected);
}

void TestPubConfig::writeIsSeenByASecondAccessorAtOnce() {
    sdtest::ProgramFolder pf;
    // Two accessors stand for two parts of a program using one file. The second must not answer
    // from something it read earlier.
    TpubConfig a(pf.file("VQset.ini")), b(pf.file("VQset.ini"));
    a.WriteBool("host", "本地运行", true);
    QVERIFY(b.ReadBool("HOST", "本地运行", false));
    // The section is spelled differently from the first write, and must still be found and not
    // added again.
    a.WriteInteger("Host", "x", 5);
    a.WriteBool("host", "本地运行", false);
    QVERIFY(!b.ReadBool("host", "本地运行", true));
    QCOMPARE(b.ReadInteger("HOST", "X", 0), 5);
    // One section, the key replaced in place.
    QCOMPARE(pf.read("VQset.ini").count("本地运行"), 1);
    QCOMPARE(pf.read("VQset.ini").count("[host]"), 1);
}

void TestPubConfig::chineseKeysStayReadableInTheFile() {
    sdtest::ProgramFolder pf;
    TpubConfig c(pf.file("VQset.ini"));
    c.WriteString("HOST", "机器名称", "胃镜二室");
    // The raw file is searched as UTF-8, so the Chinese key has to stand there as itself and not
    // in an escaped form, as QSettings would write it.
    const QString text = QString::fromUtf8(pf.read("VQset.ini"));
    QVERIFY2(text.contains("机器名称=胃镜二室"), qPrintable(text));
}

void TestPubConfig::gb18030FileIsReadAndKeptInItsEncoding() {
    sdtest::ProgramFolder pf;
    QStringEncoder gb("GB18030");
    // The file has no mark, so its encoding must be told from the bytes alone.
    pf.write("old.ini", QByteArray(gb(QStringLiteral("[HOST]\r\n机器名称=肠镜室\r\n"))));
    TpubConfig c(pf.file("old.ini"));
    QCOMPARE(c.ReadString("host", "机器名称", ""), QStringLiteral("肠镜室"));
    c.WriteString("host", "科室", "内镜");
    QStringDecoder dec("GB18030");
    // The whole file is decoded as GB18030. A new line added in UTF-8 would come out garbled and
    // not match. The match also fixes its place, straight after the last line of the section, and
    // its CRLF.
    const QString back = dec(pf.read("old.ini"));
    QVERIFY(back.contains(QStringLiteral("机器名称=肠镜室\r\n科室=内镜")));
}

namespace {
// A settings file as Chinese Windows writes it: code page 936, CRLF, no mark.
QByteArray WindowsFile(const QString& text) {
    // GB18030 contains the two-byte codes of page 936, so for the characters used here both give
    // the same bytes.
    QStringEncoder gb("GB18030");
    return QByteArray(gb(QString(text).replace("\n", "\r\n")));
}
} // namespace

void TestPubConfig::siteFilesReadAsTheProfileFunctionsDo_data() {
    QTest::addColumn<QString>("file"); // written as WindowsFile
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("kind"); // s: ReadString with "dflt", i: ReadInteger with 99
    QTest::addColumn<QString>("expected");
    // Exactly three entries, which the test uses by index. The key written needn't be the key that
    // is read.
    QTest::addColumn<QStringList>("write"); // section, key, text, written before the second read
    QTest::addColumn<QString>("after");     // the whole file after the write
    QTest::addColumn<QString>("expectedAfter");

    // In page 936 图片 is CD BC C6 AC, which is also two valid two-byte UTF-8 characters. Testing
    // for valid UTF-8 alone would misread this file, so text made up only of such pairs has to be
    // taken as 936.
    QTest::newRow("936 pairs that form valid UTF-8")
        << "[UI]\nTAB_HIS=图片\nJCP_His=实时\n"
        << "ui"
        << "tab_his"
        << "s"
        << "图片" << QStringList{"UI", "JCP_His", "实时图片"} << "[UI]\nTAB_HIS=图片\nJCP_His=实时图片\n"
        << "图片";
    // The name runs to the last bracket of the line, so "[a]b]" is the section "a]b" and not "a".
    // The write also shows that a replaced key takes the spelling of the writer: k becomes K.
    QTest::newRow("section name up to the last bracket")
        << "[a]b]\nk=1\n[a]\nk=2\n"
        << "A]B"
        << "k"
        << "i"
        << "1" << QStringList{"a]b", "K", "5"} << "[a]b]\nK=5\n[a]\nk=2\n"
        << "5";
    QTest::newRow("the plain name beside it") << "[a]b]\nk=1\n[a]\nk=2\n"
                                              << "a"
                                              << "k"
                                              << "i"
                                              << "2" << QStringList{"a", "k", "6"} << "[a]b]\nk=1\n[a]\nk=6\n"
                                              << "6";
    // A missing section is added at the end after a blank line, with the bracket in its name left
    // as it is.
    QTest::newRow("a new section holding a bracket")
        << "[x]\n"
        << "p]q"
        << "k"
        << "s"
        << "dflt" << QStringList{"p]q", "k", "v"} << "[x]\n\n[p]q]\nk=v\n"
        << "v";
    // Only the first section of a name counts. The y in the second copy isn't found and gives 99,
    // and the write adds y to the first copy while the second keeps its own.
    QTest::newRow("key only in the second copy of a section")
        << "[S]\nx=1\n[S]\ny=2\n"
        << "s"
        << "y"
        << "i"
        << "99" << QStringList{"S", "y", "3"} << "[S]\nx=1\ny=3\n[S]\ny=2\n"
        << "3";
    QTest::newRow("first copy wins for a key in both")
        << "[S]\ny=1\n[s]\ny=2\n"
        << "S"
        << "Y"
        << "i"
        << "1" << QStringList{"S", "y", "4"} << "[S]\ny=4\n[s]\ny=2\n"
        << "4";
    // Blanks and tabs are removed around the key and the value, but the wide ideographic space is
    // part of the text, at both ends. Writing hint2 must leave the odd spacing of the hint line
    // untouched.
    QTest::newRow("ideographic space stays, spaces and tabs go")
        << "[T]\n\thint = \t　　请稍候 　\n"
        << "t"
        << "hint"
        << "s"
        << "　　请稍候 　" << QStringList{"T", "hint2", "　　请稍候"}
        << "[T]\n\thint = \t　　请稍候 　\nhint2=　　请稍候\n"
        << "　　请稍候 　";
    // The quotes are taken off first, and the blank before the closing quote stays. A number may
    // not end in a blank, so the default 99 is used.
    QTest::newRow("quoted integer with a trailing blank")
        << "[N]\na=\"12 \"\n"
        << "n"
        << "a"
        << "i"
        << "99" << QStringList{"N", "b", "7"} << "[N]\na=\"12 \"\nb=7\n"
        << "99";
    // A blank before the number is accepted, so " 12" gives 12. The new value is written without
    // quotes as "a= 13" and reads as 13.
    QTest::newRow("quoted integer with a leading blank")
        << "[N]\na=\" 12\"\n"
        << "n"
        << "a"
        << "i"
        << "12" << QStringList{"N", "a", " 13"} << "[N]\na= 13\n"
        << "13";
}

void TestPubConfig::siteFilesReadAsTheProfileFunctionsDo() {
    QFETCH(QString, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QFETCH(QStringList, write);
    QFETCH(QString, after);
    QFETCH(QString, expectedAfter);
    sdtest::ProgramFolder pf;
    pf.write("VQset.ini", WindowsFile(file));
    const TpubConfig c(pf.file("VQset.ini"));
    // The same accessor reads before and after the write, so a value kept from the first read
    // would show up here.
    auto read = [&] {
        return kind == "s" ? c.ReadString(section, key, "dflt")
                           : QString::number(c.ReadInteger(section, key, 99));
    };
    QCOMPARE(read(), expected);
    c.WriteString(write[0], write[1], write[2]);
    // The bytes are compared as hex, which makes a difference in encoding or line ends readable in
    // the failure message.
    QCOMPARE(QString::fromLatin1(pf.read("VQset.ini").toHex(' ')),
             QString::fromLatin1(WindowsFile(after).toHex(' ')));
    QCOMPARE(read(), expectedAfter);
}

// Each row fixes the encoding of a file before and after a write. The last starts with no file: μ
// is CE BC in UTF-8, a pair that also fits page 936, so the new file needs a mark to be read back
// as UTF-8.
void TestPubConfig::encodingIsKeptThroughAWrite_data() {
    QTest::addColumn<QByteArray>("file"); // null: no file yet
    QTest::addColumn<QString>("value");   // written to [UI] TAB_HIS, then read back
    QTest::addColumn<QByteArray>("after");
    // The encoder writes no mark by default, so the rows put the bytes FF FE in front themselves.
    QStringEncoder utf16(QStringConverter::Utf16LE);
    const QByteArray bom = "\xEF\xBB\xBF";
    // The middle dot is a two-byte UTF-8 character and could pass for a 936 pair, but the
    // three-byte Chinese characters around it settle the file as UTF-8.
    QTest::newRow("UTF-8 with a middle dot in a name")
        << QByteArray("[UI]\nTAB_HIS=图片\nname=阿依·买买提\n") << "危机值"
        << QByteArray("[UI]\nTAB_HIS=危机值\nname=阿依·买买提\n");
    QTest::newRow("UTF-8 with a mark") << bom + "[UI]\r\nTAB_HIS=x\r\n"
                                       << "实时" << bom + "[UI]\r\nTAB_HIS=实时\r\n";
    QTest::newRow("UTF-16 with a mark") << "\xFF\xFE" + QByteArray(utf16(u"[UI]\r\nTAB_HIS=x\r\n")) << "图片"
                                        << "\xFF\xFE" + QByteArray(utf16(u"[UI]\r\nTAB_HIS=图片\r\n"));
    QStringEncoder utf16be(QStringConverter::Utf16BE);
    QTest::newRow("big-endian UTF-16 with a mark")
        << "\xFE\xFF" + QByteArray(utf16be(u"[UI]\r\nTAB_HIS=x\r\n")) << "图片"
        << "\xFE\xFF" + QByteArray(utf16be(u"[UI]\r\nTAB_HIS=图片\r\n"));
    // 危机 is CE A3 BB FA in page 936, and BB can't begin a UTF-8 character. The new value 实时
    // consists of pairs that could be UTF-8, and the file must still stay 936.
    QTest::newRow("936 that is no UTF-8")
        << WindowsFile("[UI]\nTAB_HIS=危机值\n") << "实时" << WindowsFile("[UI]\nTAB_HIS=实时\n");
    // Written as plain UTF-8, this file would be read as 936 the next time.
    QTest::newRow("new file of two-byte letters gets a mark")
        << QByteArray() << "μm" << bom + "[UI]\nTAB_HIS=μm\n";
}

void TestPubConfig::encodingIsKeptThroughAWrite() {
    QFETCH(QByteArray, file);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    sdtest::ProgramFolder pf;
    // A null array stands for no file, unlike an empty one, which would create an empty file.
    if (!file.isNull())
        pf.write("s.ini", file);
    const TpubConfig c(pf.file("s.ini"));
    c.WriteString("UI", "TAB_HIS", value);
    QCOMPARE(pf.read("s.ini").toHex(' '), after.toHex(' '));
    QCOMPARE(c.ReadString("ui", "tab_his", ""), value);
}

void TestPubConfig::datesWrittenIsoAndReadInEitherForm() {
    sdtest::ProgramFolder pf;
    TpubConfig c(pf.file("d.ini"));
    // The time is midnight because only the date is stored; with another time the value read back
    // wouldn't equal d.
    const QDateTime d(QDate(2024, 3, 5), QTime(0, 0));
    c.WriteDate("s", "iso", d);
    QVERIFY(QString::fromUtf8(pf.read("d.ini")).contains("iso=2024-03-05"));
    QCOMPARE(c.ReadDate("s", "iso", QDateTime()), d);
    // The short form depends on the machine's locale. It may have a two-digit year, as in 3/5/24,
    // which must still be read as 2024.
    c.WriteString("s", "short", QLocale::system().toString(d.date(), QLocale::ShortFormat));
    QCOMPARE(c.ReadDate("s", "short", QDateTime()).date(), d.date());
    // Short forms of Chinese Windows, whatever this machine's locale is.
    c.WriteString("s", "win", "2024-3-5");
    QCOMPARE(c.ReadDate("s", "win", QDateTime()).date(), d.date());
    c.WriteString("s", "slash", "2024/3/5");
    QCOMPARE(c.ReadDate("s", "slash", QDateTime()).date(), d.date());
    c.WriteString("s", "junk", "not a date");
    const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
    // Text that is no date and a missing key are treated alike: both give the caller's default.
    QCOMPARE(c.ReadDate("s", "junk", def), def);
    QCOMPARE(c.ReadDate("s", "missing", def), def);
}

void TestPubConfig::longTextIsCut() {
    sdtest::ProgramFolder pf;
    TpubConfig c(pf.file("l.ini"));
    c.WriteString("s", "k", QString(3000, 'x'));
    // The check is on the length read back, 2047 of 3000 characters; it doesn't settle whether the
    // cut is made on writing or on reading.
    QCOMPARE(c.ReadString("s", "k", "").size(), 2047);
}

void TestPubConfig::unwritableFileThrows() {
    // Folders can't be created under /proc, even by root, so the write fails whoever runs the
    // tests. Making the accessor must not throw; only the write may.
    TpubConfig c("/proc/nonexistent/x.ini");
    QVERIFY_THROWS_EXCEPTION(ConfigWriteError, c.WriteBool("s", "k", true));
}

void TestPubConfig::writeKeepsOtherLinesAndComments() {
    sdtest::ProgramFolder pf;
    pf.write("c.ini", "; site settings\r\n[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\ny=2\r\n");
    TpubConfig c(pf.file("c.ini"));
    // The new key goes after the last line of its section that isn't blank, here the comment, so
    // the blank line keeps separating the sections. The second write replaces y=2 in place, with
    // the key spelled Y.
    c.WriteInteger("a", "z", 3);
    c.WriteInteger("b", "Y", 4);
    QCOMPARE(pf.read("c.ini"),
             QByteArray("; site settings\r\n[A]\r\nx=1\r\n; note\r\nz=3\r\n\r\n[B]\r\nY=4\r\n"));
}

void TestPubConfig::catalogueDefaultsAreWellFormed() {
    for (auto table : {SettingsCatalogue(), OtherStartSettings()}) {
        // The set starts empty for each table. A setting may stand in both tables, as the room
        // name does with its two defaults, but not twice in one.
        QSet<QString> seen;
        for (const SettingKey& k : table) {
            // Lookup ignores case, so two names that differ only in case would be the same
            // setting; hence the lower case in the set.
            const QString name = k.Section() + "/" + k.Key();
            QVERIFY2(!seen.contains(name.toLower()), qPrintable("twice: " + name));
            seen.insert(name.toLower());
            // Text settings aren't parsed and keep this true; the other types must have a default
            // that ParseInteger accepts.
            bool ok = true;
            if (k.type != SettingType::Text)
                TpubConfig::ParseInteger(k.DefaultText(), &ok);
            QVERIFY2(ok, qPrintable("default not of its type: " + name));
            // ReadBool takes 2 as true as well, but a default in the table has to be 0 or 1.
            if (k.type == SettingType::Bool)
                QVERIFY2(k.DefaultText() == "0" || k.DefaultText() == "1", qPrintable(name));
        }
    }
    // The loop above would pass on an empty table without checking anything; this asks for a
    // filled one.
    QVERIFY(SettingsCatalogue().size() > 70);
}

void TestPubConfig::catalogueReadsFileOverDefaults() {
    sdtest::ProgramFolder pf;
    TpubConfig c(pf.file("VQset.ini"));
    // An empty file gives the catalogue defaults; the room name has two defaults by design.
    QCOMPARE(CatalogueText(c, u"HOST", u"机器名称"), QStringLiteral("胃镜一室"));
    QCOMPARE(FindSetting(u"host", u"机器名称")->DefaultText(), QStringLiteral("胃镜一室"));
    // The entry is taken by its place, so a new entry before it in this table would break the
    // check.
    QCOMPARE(OtherStartSettings()[1].Read(c).toString(), QStringLiteral("内镜一室"));
    QCOMPARE(CatalogueInteger(c, u"Capcount", u"count"), 70);
    QVERIFY(CatalogueBool(c, u"默认", u"demo"));
    QCOMPARE(MapLogDir(CatalogueText(c, u"log", u"path")), pf.path() + "/log");

    // The file is replaced behind the accessor made earlier, which has to read the new content.
    // The names are spelled partly in other case than in the lookups below.
    pf.write("VQset.ini", "[capcount]\ncount=$10\n[默认]\ndemo=open\nHideHP=1\n[Cap]\ncap_TimeJG=250\n");
    const CatalogueValues v = ReadSettingsCatalogue(c);
    // There is one value for each setting of the catalogue, whether the file names it or not. The
    // cast gives both sides the same type, which QCOMPARE needs.
    QCOMPARE(v.size(), int(SettingsCatalogue().size()));
    // $10 is hexadecimal, so the count is 16 and not 10.
    QCOMPARE(v.Integer(u"CapCount", u"COUNT"), 16);
    QVERIFY(v.Bool(u"默认", u"demo")); // not an integer: the default
    QVERIFY(v.Bool(u"默认", u"hidehp"));
    QCOMPARE(v.Integer(u"cap", u"cap_TimeJG"), 250);
    // The file has no such section, so the value is the catalogue's default.
    QCOMPARE(v.Text(u"PrinterPaper", u"paper"), QStringLiteral("A4"));
}

// Nothing here draws or opens a window, so the tests run without a display.
QTEST_GUILESS_MAIN(TestPubConfig)
#include "test_pubconfig.moc"
