// Phrase tree files: a tree that loads whole is written back as the same tree, through the file in
// the encoding it was read in.
#include "fuzz.h"

#include "reports/templates/phrasetree.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray raw = FuzzBytes(data, size);
    const PhraseTreeParse parsed = ParsePhraseTree(DecodeTextFile(raw).text);
    if (!parsed.complete)
        return 0;
    const PhraseTreeParse again = ParsePhraseTree(PhraseTreeText(parsed.lines));
    FUZZ_CHECK(again.complete && again.lines == parsed.lines);

    // Through the file: loaded, one node added, saved, loaded again.
    const QString path = FuzzFolder() + QStringLiteral("/mod/胃镜-检查所见.txt");
    QFile::remove(path);
    QDir().mkpath(FuzzFolder() + QStringLiteral("/mod"));
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly) && f.write(raw) == raw.size());
    f.close();
    PhraseTreeFile file(path);
    FUZZ_CHECK(file.Load());
    QList<PhraseTreeLine> lines = file.Lines();
    lines << PhraseTreeLine{0, QStringLiteral("°±μ×")};
    FUZZ_CHECK(file.Save(lines));
    PhraseTreeFile back(path);
    FUZZ_CHECK(back.Load() && back.Lines() == lines);
    return 0;
}
