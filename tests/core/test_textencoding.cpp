// Text files the program reads and writes back (phrase trees, the caption word list, the settings
// file): whatever is written reads back the same, whichever encoding the file came in.
#include "core/pubconfig.h"
#include "core/textencoding.h"
#include "reports/printpictures.h"
#include "reports/templates/phrasetree.h"
#include "testsupport.h"

#include <QDirIterator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtTest>

namespace {

// Texts of Chinese sites: few Chinese characters among symbols, code-page pairs that also read as
// UTF-8, a character of four bytes in the code page, names with a middle dot, other scripts.
const QStringList kTexts = {
    QStringLiteral("模板"),
    QStringLiteral("°±μ×"),
    QStringLiteral("模板 °±μ× 5μm×3mm"),
    QStringLiteral("值"),
    QStringLiteral("蟪场"),
    QStringLiteral("值 蟪场"),
    QStringLiteral("图片"),
    QStringLiteral("μm"),
    QStringLiteral("阿依·买买提"),
    QStringLiteral("Ω ÄÖÜ ß é"),
    QStringLiteral("Привет שלום"),
    QStringLiteral("ֵ"),
    QStringLiteral("食管黏膜光滑，未见溃疡。"),
    QStringLiteral("\uFEFF开头的标记"),
    QStringLiteral("😀 表情"),
    QStringLiteral("plain ASCII"),
};

const TextFileEncoding kEncodings[] = {TextFileEncoding::Utf8, TextFileEncoding::Utf8Bom,
                                       TextFileEncoding::Utf16Le, TextFileEncoding::Utf16Be,
                                       TextFileEncoding::Gb18030};

QByteArray Gb(const QString& s) {
    return QStringEncoder("GB18030")(s);
}

// Every file of the harness's seed corpus (the cases the fuzzers keep).
QList<QByteArray> Corpus(const QString& harness) {
    QList<QByteArray> out;
    QDirIterator it(sdtest::sourceDir() + "/tests/fuzz/corpus/" + harness, QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            out << f.readAll();
    }
    return out;
}

} // namespace

class TestTextEncoding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyTextSurvivesEveryEncoding();
    void bytesKeepTheirEncodingWhereTheyReadBackTheSame();
    void corpusTextsSurviveASave();
    void phraseTreeReadsBackAsSaved_data();
    void phraseTreeReadsBackAsSaved();
    void captionListReadsBackAsSaved_data();
    void captionListReadsBackAsSaved();
    void settingsReadBackAsWritten_data();
    void settingsReadBackAsWritten();
};

void TestTextEncoding::everyTextSurvivesEveryEncoding() {
    for (const QString& t : kTexts)
        for (TextFileEncoding e : kEncodings) {
            const QString text = t + QStringLiteral("\r\n") + t;
            QCOMPARE(DecodeTextFile(EncodeTextFile(text, e)).text, text);
        }
}

// The mark goes only where the bytes would be read otherwise: a site file keeps its code page and a
// UTF-8 file stays plain while that reads back the same.
void TestTextEncoding::bytesKeepTheirEncodingWhereTheyReadBackTheSame() {
    const QByteArray mark = "\xEF\xBB\xBF";
    QCOMPARE(EncodeTextFile(QStringLiteral("模板"), TextFileEncoding::Utf8), QStringLiteral("模板").toUtf8());
    QCOMPARE(EncodeTextFile(QStringLiteral("图片"), TextFileEncoding::Gb18030), Gb(QStringLiteral("图片")));
    // UTF-8 of few Chinese characters among symbols reads as the code page ("妯℃澘"), so it gets
    // the mark; so do code-page bytes that are valid UTF-8 ("值" as "ֵ", "蟪场" as four bytes).
    const QString symbols = QStringLiteral("模板\r\n\t°±μ×\r\n");
    QCOMPARE(DecodeTextFile(symbols.toUtf8()).text, QStringDecoder("GB18030")(symbols.toUtf8()));
    QCOMPARE(EncodeTextFile(symbols, TextFileEncoding::Utf8), mark + symbols.toUtf8());
    for (const QString& t : {QStringLiteral("[UI]\r\nk=值 蟪场\r\n"), QStringLiteral("k=蟪场\r\n")}) {
        QVERIFY(DecodeTextFile(Gb(t)).text != t);
        QCOMPARE(EncodeTextFile(t, TextFileEncoding::Gb18030), mark + t.toUtf8());
    }
}

void TestTextEncoding::corpusTextsSurviveASave() {
    const QList<QByteArray> corpus = Corpus("textfile") + Corpus("phrasetree") + Corpus("settings");
    QVERIFY(corpus.size() >= 10);
    for (const QByteArray& raw : corpus) {
        const DecodedTextFile d = DecodeTextFile(raw);
        for (TextFileEncoding e : kEncodings)
            QCOMPARE(DecodeTextFile(EncodeTextFile(d.text, e)).text, d.text);
    }
}

void TestTextEncoding::phraseTreeReadsBackAsSaved_data() {
    QTest::addColumn<QByteArray>("file"); // the tree file as it lies, null: none yet
    QTest::newRow("new") << QByteArray();
    QTest::newRow("UTF-8") << QStringLiteral("模板\r\n").toUtf8();
    QTest::newRow("code page") << Gb(QStringLiteral("胃镜\r\n\t食管\r\n"));
    QTest::newRow("UTF-8 with a mark") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("模板\r\n").toUtf8();
}

// A tree saved with a title of symbols is the same tree at the next load, and at the one after
// its next save.
void TestTextEncoding::phraseTreeReadsBackAsSaved() {
    QFETCH(QByteArray, file);
    for (const QString& t : kTexts) {
        sdtest::ProgramFolder pf;
        if (!file.isNull())
            pf.write("mod/胃镜-检查所见.txt", file);
        PhraseTreeFile tree(pf.file("mod/胃镜-检查所见.txt"));
        QVERIFY(tree.Load());
        QList<PhraseTreeLine> lines = tree.Lines();
        lines << PhraseTreeLine{0, QStringLiteral("模板")} << PhraseTreeLine{1, t};
        QString error;
        QVERIFY2(tree.Save(lines, &error), qPrintable(error));
        PhraseTreeFile again(tree.Path());
        QVERIFY(again.Load());
        QCOMPARE(again.Lines(), lines);
        lines << PhraseTreeLine{0, QStringLiteral("±")};
        QVERIFY(again.Save(lines));
        PhraseTreeFile third(tree.Path());
        QVERIFY(third.Load());
        QCOMPARE(third.Lines(), lines);
    }
}

void TestTextEncoding::captionListReadsBackAsSaved_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("new") << QByteArray();
    QTest::newRow("UTF-8") << QStringLiteral("食管\r\n").toUtf8();
    QTest::newRow("code page") << Gb(QStringLiteral("食管\r\n胃窦\r\n"));
}

void TestTextEncoding::captionListReadsBackAsSaved() {
    QFETCH(QByteArray, file);
    for (const QString& t : kTexts) {
        sdtest::ProgramFolder pf;
        const QString path = pf.file("mod/胃镜-图像标注.txt");
        if (!file.isNull())
            pf.write("mod/胃镜-图像标注.txt", file);
        CaptionList list = ReadCaptionList(path);
        list.lines << t << QStringLiteral("5μm×3mm");
        QVERIFY(WriteCaptionList(path, list));
        QCOMPARE(ReadCaptionList(path).lines, list.lines);
    }
}

void TestTextEncoding::settingsReadBackAsWritten_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("new") << QByteArray();
    QTest::newRow("UTF-8") << QStringLiteral("[HOST]\n机器名称=胃镜二室\n").toUtf8();
    QTest::newRow("code page") << Gb(QStringLiteral("[HOST]\r\n机器名称=肠镜室\r\n"));
    QTest::newRow("code page that reads as UTF-8") << Gb(QStringLiteral("[UI]\r\nTAB_HIS=图片\r\n"));
    QStringEncoder utf16(QStringConverter::Utf16LE);
    QTest::newRow("UTF-16") << "\xFF\xFE" + QByteArray(utf16(u"[HOST]\r\n机器名称=胃镜二室\r\n"));
}

// Each text written to the settings file reads back the same, and so do the keys written before.
void TestTextEncoding::settingsReadBackAsWritten() {
    QFETCH(QByteArray, file);
    sdtest::ProgramFolder pf;
    if (!file.isNull())
        pf.write("VQset.ini", file);
    const TpubConfig c(pf.file("VQset.ini"));
    const QString host = c.ReadString("host", "机器名称", "");
    for (int i = 0; i < kTexts.size(); ++i) {
        const QString text = kTexts[i].trimmed();
        c.WriteString("默认", "值" + QString::number(i), text);
        const TpubConfig other(pf.file("VQset.ini"));
        QCOMPARE(other.ReadString("默认", "值" + QString::number(i), "<none>"), text);
        for (int j = 0; j < i; ++j)
            QCOMPARE(other.ReadString("默认", "值" + QString::number(j), "<none>"), kTexts[j].trimmed());
        QCOMPARE(other.ReadString("host", "机器名称", ""), host);
    }
}

QTEST_GUILESS_MAIN(TestTextEncoding)
#include "test_textencoding.moc"
