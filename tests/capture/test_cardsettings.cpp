/*
 * Checks the text and file forms of the capture card settings: picture sizes, colours, standard
 * names, two ini files and an XML encoding profile. Pure conversions are called directly. The
 * tests that need files first make a sdtest::ProgramFolder, put a file in it and load it back, so
 * the folder object has to live as long as the loads. The profile rows come from one XML template:
 * profileText fills in its placeholders, utf16 changes the encoding where a row asks for it, and
 * ParseWmvProfile reads the bytes.
 */
#include "capture/cards/colourtext.h"
#include "capture/cards/sdk3000settings.h"
#include "capture/cards/videosize.h"
#include "capture/cards/vt220config.h"
#include "capture/cards/wmvprofile.h"
#include "core/paths.h"
#include "testsupport.h"

#include <QtTest>

// The card settings files without a card: size texts, colour texts, standards, the VT220 file and
// the SDK3000 captions, the DGC133 recorder's encoding profile.
class TestCardSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds the rows of a test by its name plus _data. Rename both together, or the QFETCH
    // calls have no columns to read.
    void sizeTexts_data();
    void sizeTexts();
    void colourTextsRoundTrip();
    void standardCodes();
    void vt220SaveReadsBackWithoutRegardToCase();
    void sdk3000FirstRunKeepsTheDefaults();
    void captionsRoundTrip();
    void faceNameIsCutOnCharacterBoundaries();
    void recordingProfileGivesTheFirstVideoStream_data();
    void recordingProfileGivesTheFirstVideoStream();
    void recordingProfileFileIsNamedWhenItCannotBeUsed();
};

// Both separators, X and *, have to be read, in either case and with or without blanks. Refused
// texts expect 352 x 288 because ParseVideoSizeText must leave its two arguments as they were.
void TestCardSettings::sizeTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width"); // 352 x 288 (the size before) when the text does not parse
    QTest::addColumn<int>("height");
    QTest::newRow("VT220 list") << "720 X 576" << 720 << 576;
    QTest::newRow("four digits") << "1280 X 720" << 1280 << 720;
    QTest::newRow("four and four") << "1920 x 1080" << 1920 << 1080;
    QTest::newRow("SDK3000 list") << "720 * 576" << 720 << 576;
    QTest::newRow("no blanks") << "1024x768" << 1024 << 768;
    QTest::newRow("empty") << "" << 352 << 288;
    QTest::newRow("no separator") << "720576" << 352 << 288;
    QTest::newRow("letters") << "abc X def" << 352 << 288;
    QTest::newRow("one number") << "720 X " << 352 << 288;
    // The form is right here, but a side of zero is still no size.
    QTest::newRow("zero") << "0 X 576" << 352 << 288;
    // A third part spoils the whole text; the first two numbers are not taken on their own.
    QTest::newRow("three parts") << "720 X 576 X 2" << 352 << 288;
}

void TestCardSettings::sizeTexts() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(int, height);
    int w = 352, h = 288;
    // The width doubles as the success mark: 352 is the starting value, so a row expecting it
    // expects false. A valid size 352 wide could not be added without a column of its own for the
    // result.
    QCOMPARE(ParseVideoSizeText(text, w, h), width != 352);
    QCOMPARE(w, width);
    QCOMPARE(h, height);
}

void TestCardSettings::colourTextsRoundTrip() {
    QCOMPARE(ColourToText(0xFFFFFF), QStringLiteral("clWhite"));
    // Red lies in the lowest byte, so 0x0000FF is red and not blue.
    QCOMPARE(ColourToText(0x0000FF), QStringLiteral("clRed"));
    // A colour without a name becomes a dollar sign and eight hex digits, padded with zeros.
    QCOMPARE(ColourToText(0x123456), QStringLiteral("$00123456"));
    // Reading takes more forms than writing produces: names in any case, both hex prefixes and
    // plain decimal, where 16777215 is 0xFFFFFF.
    for (const char* text : {"clWhite", "CLWHITE", "$00FFFFFF", "16777215", "0xFFFFFF"}) {
        uint32_t c = 0;
        QVERIFY2(TextToColour(QLatin1String(text), c), text);
        QCOMPARE(c, 0xFFFFFFu);
    }
    // The 7 is a marker: a refused text must leave the caller's colour alone.
    uint32_t c = 7;
    QVERIFY(!TextToColour(QStringLiteral("white-ish"), c));
    QCOMPARE(c, 7u);
}

void TestCardSettings::standardCodes() {
    QCOMPARE(Sdk3000StandardCode(QStringLiteral("PAL_D")), 32);
    QCOMPARE(Sdk3000StandardCode(QStringLiteral("  PAL_D ")), 32);
    // Code 0 belongs to the first name in the list, so it is a real answer. That is why an unknown
    // name gives -1 below.
    QCOMPARE(Sdk3000StandardCode(Sdk3000Standards().first()), 0);
    QCOMPARE(Sdk3000StandardCode(QStringLiteral("SECAM_L1")), 524288);
    QCOMPARE(Sdk3000StandardCode(QStringLiteral("PAL_X")), -1);
    QCOMPARE(Sdk3000StandardName(32), QStringLiteral("PAL_D"));
    // The way back has no error code: a number that is not in the table gives an empty name.
    QCOMPARE(Sdk3000StandardName(3), QString());
    QCOMPARE(Vt220Standards().size(), 20);
    // Position 4 matters beyond this list, as LoadVt220Config is expected to give VideoStandard 4
    // when there is no file.
    QCOMPARE(Vt220Standards().at(4), QStringLiteral("PAL_D"));
    // Steps stop at the ends, 40 and 0, and do not wrap round or leave the range.
    QCOMPARE(StepVt220Sharpness(40, +1), 40);
    QCOMPARE(StepVt220Sharpness(0, -1), 0);
    QCOMPARE(StepVt220Sharpness(7, +1), 8);

    // A stored name outside the table keeps the code in force.
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("VQset.ini"), "[sdk3000]\nVideoStandard=PAL_Q\n");
    QCOMPARE(LoadSdk3000Settings().StandardCode, 0);
    // The blank after the equals sign must not count. The different result also shows that each
    // load reads the file again instead of keeping the earlier values.
    pf.write(QStringLiteral("VQset.ini"), "[sdk3000]\nVideoStandard= PAL_D\n");
    QCOMPARE(LoadSdk3000Settings().StandardCode, 32);
}

void TestCardSettings::vt220SaveReadsBackWithoutRegardToCase() {
    sdtest::ProgramFolder pf;
    const QString file = pf.file(QStringLiteral("vt220config.ini"));
    // Nothing has been saved in the folder yet, so this load has to succeed on a missing file and
    // give the defaults.
    const Vt220Settings defaults = LoadVt220Config(file);
    QCOMPARE(defaults.VideoStandard, 4);
    QVERIFY(defaults.Progressive);
    Vt220Settings s;
    // Neighbouring fields get different numbers, so two keys mixed up in saving or loading would
    // show. Hue is negative to check that the sign survives.
    s.Bright = 101, s.Contrast = 102, s.Hue = -3, s.Saturation = 104, s.VideoSource = 1;
    s.Width = 1280, s.Height = 720, s.VideoStandard = 7, s.Progressive = false, s.Sharpness = 40;
    SaveVt220Config(file, s);
    const QString text = QString::fromUtf8(pf.read(QStringLiteral("vt220config.ini")));
    // The spelling of the key on disk is ConTrast. It is checked in the text because reading back
    // without regard to case could not reveal a changed spelling.
    QVERIFY2(text.contains(QStringLiteral("ConTrast=102")), qPrintable(text));
    const Vt220Settings r = LoadVt220Config(file);
    QCOMPARE(r.Bright, 101);
    QCOMPARE(r.Contrast, 102);
    QCOMPARE(r.Hue, -3);
    QCOMPARE(r.Saturation, 104);
    QCOMPARE(r.VideoSource, 1);
    QCOMPARE(r.Width, 1280);
    QCOMPARE(r.Height, 720);
    QCOMPARE(r.VideoStandard, 7);
    QCOMPARE(r.Progressive, false);
    QCOMPARE(r.Sharpness, 40);
}

void TestCardSettings::sdk3000FirstRunKeepsTheDefaults() {
    sdtest::ProgramFolder pf;
    // The trailing word makes the size unreadable, so 720 x 576 must stand. A loader that took
    // just the leading numbers would give 1280 below.
    pf.write(QStringLiteral("VQset.ini"), "[sdk3000]\nVideoSize=1280 X 720 pixels\n");
    const Sdk3000Settings s = LoadSdk3000Settings();
    QCOMPARE(s.Width, 720);
    QCOMPARE(s.Height, 576);
    QCOMPARE(s.FrameRate, 25);
    QCOMPARE(s.Compressor, QStringLiteral("XviD MPEG-4 Codec"));
    QCOMPARE(s.TextCaption.Text, QStringLiteral("Orlenta Soft"));
    QCOMPARE(s.TextCaption.Font.height, 12);
    QCOMPARE(OsdFaceName(s.DateCaption.Font), QStringLiteral("宋体"));
    QVERIFY(s.DateCaption.Transparent);
    QVERIFY(!s.TextCaption.Transparent);
    // With a text that does parse, the same key replaces the default.
    pf.write(QStringLiteral("VQset.ini"), "[sdk3000]\nVideoSize=1280 * 720\n");
    QCOMPARE(LoadSdk3000Settings().Width, 1280);
}

void TestCardSettings::captionsRoundTrip() {
    sdtest::ProgramFolder pf;
    // No ini file exists yet, so this starts from the defaults, and fields not set below, such as
    // underline, are expected back with their default values.
    Sdk3000Settings s = LoadSdk3000Settings();
    s.TextCaption.Show = true;
    s.TextCaption.Text = QStringLiteral("内镜室 2");
    s.TextCaption.X = 16, s.TextCaption.Y = 8;
    s.TextCaption.Transparent = false;
    s.TextCaption.Font.weight = 700;
    // The italic flag is a number: -1 has to come back as -1 and not as 1.
    s.TextCaption.Font.italic = -1;
    s.TextCaption.Font.textColor = 0x0000FF;
    s.TextCaption.Font.bkColor = 0x123456;
    s.DateCaption.Show = true;
    // The date caption differs from the text caption in size, colour and transparency, so settings
    // stored under the wrong one of the two prefixes, OsdText_ and OsdD_, would be noticed.
    s.DateCaption.Font.width = 20;
    s.DateCaption.Font.height = 30;
    s.DateCaption.Transparent = true;
    s.DateCaption.Font.textColor = 0x00FF00;
    SetOsdFaceName(s.DateCaption.Font, QStringLiteral("黑体"));
    SaveOsdSettings(s);
    // Colours are stored in the form ColourToText gives: a name where there is one, otherwise
    // dollar hex, as with 0x123456.
    const QString ini = QString::fromUtf8(pf.read(QStringLiteral("VQset.ini")));
    QVERIFY2(ini.contains(QStringLiteral("OsdText_TextColor=clRed")), qPrintable(ini));
    QVERIFY(ini.contains(QStringLiteral("OsdText_BkColor=$00123456")));
    QVERIFY(ini.contains(QStringLiteral("OsdD_TextColor=clLime")));

    const Sdk3000Settings r = LoadSdk3000Settings();
    QCOMPARE(r.TextCaption.Text, s.TextCaption.Text);
    QCOMPARE(r.TextCaption.X, 16);
    QCOMPARE(r.TextCaption.Font.weight, 700);
    QCOMPARE(r.TextCaption.Font.italic, -1);
    QCOMPARE(r.TextCaption.Font.underline, 0);
    QCOMPARE(r.TextCaption.Font.textColor, 0x0000FFu);
    QCOMPARE(r.TextCaption.Font.bkColor, 0x123456u);
    QCOMPARE(r.TextCaption.Transparent, false);
    QCOMPARE(r.DateCaption.Font.width, 20);
    QCOMPARE(r.DateCaption.Font.height, 30);
    QCOMPARE(r.DateCaption.Transparent, true);
    QCOMPARE(r.DateCaption.Font.textColor, 0x00FF00u);
    QCOMPARE(OsdFaceName(r.DateCaption.Font), QStringLiteral("黑体"));
}

void TestCardSettings::faceNameIsCutOnCharacterBoundaries() {
    Sdk3000OsdFont f{};
    // Eleven three-byte characters: only ten fit before the terminating zero.
    SetOsdFaceName(f, QStringLiteral("微软雅黑微软雅黑微软雅"));
    // Eleven characters need 33 bytes and ten need 30. With the zero at index 31 there is room for
    // 31, so a plain byte cut would leave one stray byte of the eleventh character.
    QCOMPARE(OsdFaceName(f), QStringLiteral("微软雅黑微软雅黑微软"));
    QCOMPARE(f.faceName[31], '\0');
    // A short name written over a long one must end at its own zero, with nothing of the old name
    // showing after it.
    SetOsdFaceName(f, QStringLiteral("Arial"));
    QCOMPARE(OsdFaceName(f), QStringLiteral("Arial"));
}

namespace {

// A profile as the media encoder's profile editor writes it: an audio stream, then the video one.
const char kProfile[] =
    "<profile version=\"589824\" storageformat=\"1\" name=\"Endoscopy DVD\" description=\"\">\n"
    " <streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
    "bitrate=\"64000\"/>\n"
    " <streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" streamnumber=\"2\" "
    "bitrate=\"%BITRATE%\">\n"
    "  <wmmediatype subtype=\"{33564D57-0000-0010-8000-00AA00389B71}\">\n"
    "   <videoinfoheader dwbitrate=\"777\" avgtimeperframe=\"%FRAME%\">\n"
    "    <bitmapinfoheader biwidth=\"%W%\" biheight=\"%H%\" bibitcount=\"24\"/>\n"
    "   </videoinfoheader>\n"
    "  </wmmediatype>\n"
    " </streamconfig>\n"
    "</profile>\n";

// The values are texts, not numbers, so that rows can pass empty, negative or far too large ones.
// The replacements run one after another over the whole text, so a value must not contain a later
// placeholder.
QByteArray profileText(const QString& w, const QString& h, const QString& frame, const QString& bitrate) {
    return QString::fromLatin1(kProfile)
        .replace(QLatin1String("%W%"), w)
        .replace(QLatin1String("%H%"), h)
        .replace(QLatin1String("%FRAME%"), frame)
        .replace(QLatin1String("%BITRATE%"), bitrate)
        .toUtf8();
}

QByteArray utf16(const QByteArray& utf8) {
    const QString text = QString::fromUtf8(utf8);
    QByteArray out("\xff\xfe", 2); // little endian with its byte-order mark, as the editor saves
    // QString counts 16-bit units, hence two bytes for each. They are in the machine's own byte
    // order, which matches the mark above on a little-endian machine.
    out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return out;
}

} // namespace

void TestCardSettings::recordingProfileGivesTheFirstVideoStream_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fpsNum");
    QTest::addColumn<int>("fpsDen");
    QTest::addColumn<int>("bitrate");
    QTest::addColumn<QString>("error"); // a part of the refusal; empty: read
    // Frame times count units of 100 nanoseconds. 10,000,000,000 / 333667 is just over 29970,
    // which is the rate over 1000, or 29.97 frames a second.
    const QByteArray ntsc = profileText("720", "480", "333667", "2000000");
    QTest::newRow("UTF-16, NTSC rate") << utf16(ntsc) << 720 << 480 << 29970 << 1000 << 2000000 << "";
    QTest::newRow("UTF-8") << ntsc << 720 << 480 << 29970 << 1000 << 2000000 << "";
    // The sign of biheight concerns the order of the rows, so -576 is read as a height of 576. A
    // frame time of 400000 gives 25000 over 1000.
    QTest::newRow("bottom-up height, PAL rate")
        << profileText("768", "-576", "400000", "4000000") << 768 << 576 << 25000 << 1000 << 4000000 << "";
    // The stream's own bit rate comes first; dwbitrate, 777 in the template, counts when that one
    // is empty.
    QTest::newRow("stream without bit rate takes the header's")
        << profileText("720", "576", "400000", "") << 720 << 576 << 25000 << 1000 << 777 << "";
    // Zeros are accepted as "not given". The parser reports a missing rate as 0 over 1 and leaves
    // the default to ReadWmvProfile.
    QTest::newRow("no size, no rate: the card's own")
        << profileText("0", "0", "0", "1000000") << 0 << 0 << 0 << 1 << 1000000 << "";
    // Values no recorder can take are refused by name, never wrapped or passed on to the caps.
    for (const char* frame : {"1", "10", "41665", "100000001", "-400000"})
        QTest::newRow(qPrintable(QStringLiteral("frame time %1").arg(QLatin1String(frame))))
            << profileText("720", "576", QLatin1String(frame), "2000000") << 0 << 0 << 0 << 1 << 0
            << QStringLiteral("编码配置“Endoscopy DVD”的帧间隔 avgtimeperframe=%1").arg(QLatin1String(frame));
    // 10,000,000,000 / 41666 is 240003.8 and the fraction is dropped. One unit less, 41665, is
    // among the refused values above, so the two rows hold the limit from both sides.
    QTest::newRow("240 frames a second, the fastest taken")
        << profileText("720", "576", "41666", "2000000") << 720 << 576 << 240003 << 1000 << 2000000 << "";
    // An odd width, an odd height behind a minus sign, a picture too small, a width that is even
    // but too large, both sides too large, and 4294967298, which is 2^32 + 2 and would shrink to 2
    // in a 32-bit number.
    const char* const sizes[][2] = {{"721", "576"},   {"720", "-575"},      {"8", "8"},
                                    {"8194", "4320"}, {"100000", "100000"}, {"4294967298", "480"}};
    // The numbers after the bytes are fillers in a refused row, since the test returns once the
    // message has matched.
    for (const auto& size : sizes)
        QTest::newRow(
            qPrintable(QStringLiteral("size %1x%2").arg(QLatin1String(size[0]), QLatin1String(size[1]))))
            << profileText(QLatin1String(size[0]), QLatin1String(size[1]), "400000", "2000000") << 0 << 0 << 0
            << 1 << 0 << QStringLiteral("编码配置“Endoscopy DVD”的画面大小");
    QTest::newRow("8K, the largest taken")
        << profileText("7680", "4320", "400000", "2000000") << 7680 << 4320 << 25000 << 1000 << 2000000 << "";
    // This is a proper profile with an audio stream alone, so it gets a message different from
    // that of a file which is no profile.
    QTest::newRow("no video stream")
        << QByteArray("<profile name=\"audio\"><streamconfig "
                      "majortype=\"{73647561-0000-0010-8000-00AA00389B71}\"/></profile>")
        << 0 << 0 << 0 << 1 << 0 << QStringLiteral("没有视频流");
    QTest::newRow("some other XML") << QByteArray("<html><body/></html>") << 0 << 0 << 0 << 1 << 0
                                    << QStringLiteral("不是编码配置文件");
    // Half of the text is not complete XML, and the values read up to the cut must not pass as a
    // profile.
    QTest::newRow("cut short") << ntsc.left(ntsc.size() / 2) << 0 << 0 << 0 << 1 << 0
                               << QStringLiteral("不是编码配置文件");
    // The length is given because the data begins with a zero byte, where a constructor without it
    // would stop. Eight takes in the closing zero of the literal.
    QTest::newRow("binary") << QByteArray("\x00\x01\x02PK\x03\x04", 8) << 0 << 0 << 0 << 1 << 0
                            << QStringLiteral("不是编码配置文件");
}

void TestCardSettings::recordingProfileGivesTheFirstVideoStream() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    WmvProfile p;
    QString why;
    const bool ok = ParseWmvProfile(bytes, &p, &why);
    QCOMPARE(ok, error.isEmpty());
    if (!ok) {
        QVERIFY2(why.contains(error), qPrintable(why));
        return;
    }
    QCOMPARE(p.name, QStringLiteral("Endoscopy DVD"));
    // QTEST compares with the column of that name in the current row, so the names must match
    // those given to addColumn.
    QTEST(p.width, "width");
    QTEST(p.height, "height");
    QTEST(p.fpsNum, "fpsNum");
    QTEST(p.fpsDen, "fpsDen");
    QTEST(p.bitrate, "bitrate");
}

void TestCardSettings::recordingProfileFileIsNamedWhenItCannotBeUsed() {
    sdtest::ProgramFolder pf;
    WmvProfile p;
    QString why;
    // No profile named: the card's frames at 25 a second.
    QVERIFY(ReadWmvProfile(QStringLiteral("  "), &p, &why));
    // A blank name is a success, and width 0 again means that no size is given.
    QCOMPARE(p.width, 0);
    QCOMPARE(p.fpsNum, 25);
    QCOMPARE(p.bitrate, 4000000);
    // A relative name lies in the program folder; a profile without a rate takes the default one.
    pf.write(QStringLiteral("profiles/内镜.prx"), utf16(profileText("640", "480", "0", "1500000")));
    QVERIFY2(ReadWmvProfile(QStringLiteral("profiles/内镜.prx"), &p, &why), qPrintable(why));
    QCOMPARE(p.width, 640);
    // ParseWmvProfile gives 0 over 1 for this frame time of 0; ReadWmvProfile turns it into 25
    // over 1.
    QCOMPARE(p.fpsNum, 25);
    QCOMPARE(p.fpsDen, 1);
    QCOMPARE(p.bitrate, 1500000);

    // A file that must be refused and a part of the message expected for it.
    struct Case {
        QString file;
        QString says;
    };
    pf.write(QStringLiteral("profiles/page.prx"), "<html/>");
    pf.write(QStringLiteral("profiles/fast.prx"), utf16(profileText("640", "480", "5", "1500000")));
    const QList<Case> cases = {{QStringLiteral("profiles/gone.prx"), QStringLiteral("不存在")},
                               {pf.path(), QStringLiteral("不存在")}, // a folder
                               {QStringLiteral("profiles/page.prx"), QStringLiteral("不是编码配置文件")},
                               {QStringLiteral("profiles/fast.prx"), QStringLiteral("avgtimeperframe=5")}};
    for (const Case& c : cases) {
        // Cleared so that the message of the case before cannot satisfy the check.
        why.clear();
        QVERIFY2(!ReadWmvProfile(c.file, &p, &why), qPrintable(c.file));
        // ParseWmvProfile is handed bytes and knows no file name, so ReadWmvProfile has to add it
        // to the parser's message.
        QVERIFY2(why.contains(c.says) && why.contains(QFileInfo(c.file).fileName()), qPrintable(why));
    }
}

// The class is declared in a .cpp file, so its meta-object code has to be included below for the
// program to link.
QTEST_MAIN(TestCardSettings)
#include "test_cardsettings.moc"
