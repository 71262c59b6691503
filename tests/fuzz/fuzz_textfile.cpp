// Text files of the site (phrase trees, word lists, the settings file): whatever the bytes, the text
// read from them, written back in any encoding, reads back the same.
#include "fuzz.h"

#include "core/textencoding.h"

namespace {

void RoundTrip(const QString& text, TextFileEncoding read) {
    for (TextFileEncoding e :
         {read, TextFileEncoding::Utf8, TextFileEncoding::Utf8Bom, TextFileEncoding::Utf16Le,
          TextFileEncoding::Utf16Be, TextFileEncoding::Gb18030})
        FUZZ_CHECK(DecodeTextFile(EncodeTextFile(text, e)).text == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray raw = FuzzBytes(data, size);
    const DecodedTextFile decoded = DecodeTextFile(raw);
    RoundTrip(decoded.text, decoded.encoding);
    // The same bytes as a text typed in: any valid text survives a save.
    RoundTrip(QString::fromUtf8(raw), TextFileEncoding::Utf8);
    return 0;
}
