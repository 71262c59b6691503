#include "core/pubconfig.h"
#include "core/settingscatalogue.h"
#include "testsupport.h"

#include "core/daylog.h"

#include <QSet>
#include <QtTest>

class TestPubConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsFollowTheProfileRules_data();
    void readsFollowTheProfileRules();
    void writeIsSeenByASecondAccessorAtOnce();
    void chineseKeysStayReadableInTheFile();
    void gb18030FileIsReadAndKeptInItsEncoding();
    void datesWrittenIsoAndReadInEitherForm();
    void longTextIsCut();
    void unwritableFileThrows();
    void writeKeepsOtherLinesAndComments();
    void catalogueDefaultsAreWellFormed();
    void catalogueReadsFileOverDefaults();
};

void TestPubConfig::readsFollowTheProfileRules_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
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
    QTest::newRow("bool 'open' gives default") << ini << "b"
                                               << "host"
                                               << "open"
                                               << "1";
    QTest::newRow("bool 2 is true") << ini << "b"
                                    << "host"
                                    << "two"
                                    << "1";
    QTest::newRow("dollar hex") << ini << "i"
                                << "num"
                                << "hex"
                                << "31";
    QTest::newRow("0x hex") << ini << "i"
                            << "num"
                            << "hex2"
                            << "32";
    QTest::newRow("not an integer gives default") << ini << "i"
                                                  << "num"
                                                  << "bad"
                                                  << "99";
    QTest::newRow("negative") << ini << "i"
                              << "num"
                              << "neg"
                              << "-7";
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
    TpubConfig a(pf.file("VQset.ini")), b(pf.file("VQset.ini"));
    a.WriteBool("host", "本地运行", true);
    QVERIFY(b.ReadBool("HOST", "本地运行", false));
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
    const QString text = QString::fromUtf8(pf.read("VQset.ini"));
    QVERIFY2(text.contains("机器名称=胃镜二室"), qPrintable(text));
}

void TestPubConfig::gb18030FileIsReadAndKeptInItsEncoding() {
    sdtest::ProgramFolder pf;
    QStringEncoder gb("GB18030");
    pf.write("old.ini", QByteArray(gb(QStringLiteral("[HOST]\r\n机器名称=肠镜室\r\n"))));
    TpubConfig c(pf.file("old.ini"));
    QCOMPARE(c.ReadString("host", "机器名称", ""), QStringLiteral("肠镜室"));
    c.WriteString("host", "科室", "内镜");
    QStringDecoder dec("GB18030");
    const QString back = dec(pf.read("old.ini"));
    QVERIFY(back.contains(QStringLiteral("机器名称=肠镜室\r\n科室=内镜")));
}

void TestPubConfig::datesWrittenIsoAndReadInEitherForm() {
    sdtest::ProgramFolder pf;
    TpubConfig c(pf.file("d.ini"));
    const QDateTime d(QDate(2024, 3, 5), QTime(0, 0));
    c.WriteDate("s", "iso", d);
    QVERIFY(QString::fromUtf8(pf.read("d.ini")).contains("iso=2024-03-05"));
    QCOMPARE(c.ReadDate("s", "iso", QDateTime()), d);
    c.WriteString("s", "short", QLocale::system().toString(d.date(), QLocale::ShortFormat));
    QCOMPARE(c.ReadDate("s", "short", QDateTime()).date(), d.date());
    // Short forms of Chinese Windows, whatever this machine's locale is.
    c.WriteString("s", "win", "2024-3-5");
    QCOMPARE(c.ReadDate("s", "win", QDateTime()).date(), d.date());
    c.WriteString("s", "slash", "2024/3/5");
    QCOMPARE(c.ReadDate("s", "slash", QDateTime()).date(), d.date());
    c.WriteString("s", "junk", "not a date");
    const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
    QCOMPARE(c.ReadDate("s", "junk", def), def);
    QCOMPARE(c.ReadDate("s", "missing", def), def);
}

void TestPubConfig::longTextIsCut() {
    sdtest::ProgramFolder pf;
    TpubConfig c(pf.file("l.ini"));
    c.WriteString("s", "k", QString(3000, 'x'));
    QCOMPARE(c.ReadString("s", "k", "").size(), 2047);
}

void TestPubConfig::unwritableFileThrows() {
    TpubConfig c("/proc/nonexistent/x.ini");
    QVERIFY_THROWS_EXCEPTION(ConfigWriteError, c.WriteBool("s", "k", true));
}

void TestPubConfig::writeKeepsOtherLinesAndComments() {
    sdtest::ProgramFolder pf;
    pf.write("c.ini", "; site settings\r\n[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\ny=2\r\n");
    TpubConfig c(pf.file("c.ini"));
    c.WriteInteger("a", "z", 3);
    c.WriteInteger("b", "Y", 4);
    QCOMPARE(pf.read("c.ini"),
             QByteArray("; site settings\r\n[A]\r\nx=1\r\n; note\r\nz=3\r\n\r\n[B]\r\nY=4\r\n"));
}

void TestPubConfig::catalogueDefaultsAreWellFormed() {
    for (auto table : {SettingsCatalogue(), OtherStartSettings()}) {
        QSet<QString> seen;
        for (const SettingKey& k : table) {
            const QString name = k.Section() + "/" + k.Key();
            QVERIFY2(!seen.contains(name.toLower()), qPrintable("twice: " + name));
            seen.insert(name.toLower());
            bool ok = true;
            if (k.type != SettingType::Text)
                TpubConfig::ParseInteger(k.DefaultText(), &ok);
            QVERIFY2(ok, qPrintable("default not of its type: " + name));
            if (k.type == SettingType::Bool)
                QVERIFY2(k.DefaultText() == "0" || k.DefaultText() == "1", qPrintable(name));
        }
    }
    QVERIFY(SettingsCatalogue().size() > 70);
}

void TestPubConfig::catalogueReadsFileOverDefaults() {
    sdtest::ProgramFolder pf;
    TpubConfig c(pf.file("VQset.ini"));
    // An empty file gives the catalogue defaults; the room name has two defaults by design.
    QCOMPARE(CatalogueText(c, u"HOST", u"机器名称"), QStringLiteral("胃镜一室"));
    QCOMPARE(FindSetting(u"host", u"机器名称")->DefaultText(), QStringLiteral("胃镜一室"));
    QCOMPARE(OtherStartSettings()[1].Read(c).toString(), QStringLiteral("内镜一室"));
    QCOMPARE(CatalogueInteger(c, u"Capcount", u"count"), 70);
    QVERIFY(CatalogueBool(c, u"默认", u"demo"));
    QCOMPARE(MapLogDir(CatalogueText(c, u"log", u"path")), pf.path() + "/log");

    pf.write("VQset.ini", "[capcount]\ncount=$10\n[默认]\ndemo=open\nHideHP=1\n[Cap]\ncap_TimeJG=250\n");
    const CatalogueValues v = ReadSettingsCatalogue(c);
    QCOMPARE(v.size(), int(SettingsCatalogue().size()));
    QCOMPARE(v.Integer(u"CapCount", u"COUNT"), 16);
    QVERIFY(v.Bool(u"默认", u"demo")); // not an integer: the default
    QVERIFY(v.Bool(u"默认", u"hidehp"));
    QCOMPARE(v.Integer(u"cap", u"cap_TimeJG"), 250);
    QCOMPARE(v.Text(u"PrinterPaper", u"paper"), QStringLiteral("A4"));
}

QTEST_GUILESS_MAIN(TestPubConfig)
#include "test_pubconfig.moc"
