// Addresses and redirects: a base address and a Location (split at the first NUL). What a redirect
// resolves to goes into a request line and a Host header, so it never holds a blank or a control
// character, and a relative one stays on the base's host.
#include "fuzz.h"

#include "httpclient.h"

namespace {

bool Clean(const QByteArray& text) {
    for (char c : text)
        if (uchar(c) <= 0x20 || c == 0x7f)
            return false;
    return true;
}

void CheckUrl(const HttpUrl& url) {
    FUZZ_CHECK(url.scheme == "http" || url.scheme == "https");
    FUZZ_CHECK(url.target.startsWith('/'));
    FUZZ_CHECK(!url.target.contains('#'));
    FUZZ_CHECK(Clean(url.target) && Clean(url.host) && !url.host.isEmpty());
    FUZZ_CHECK(url.port > 0 && url.port <= 65535);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [baseText, location] = FuzzSplit(FuzzBytes(data, size));
    HttpUrl base;
    QString error;
    if (!ParseHttpUrl(baseText, base, &error)) {
        FUZZ_CHECK(!error.isEmpty());
        if (!ParseHttpUrl("http://127.0.0.1:18123/api/Filefrans/DownLoadDir", base, &error))
            FUZZ_CHECK(false);
    }
    CheckUrl(base);
    HttpUrl next;
    if (!ResolveHttpUrl(base, location, next, &error)) {
        FUZZ_CHECK(!error.isEmpty() && !error.contains(QLatin1Char('\r')) &&
                   !error.contains(QLatin1Char('\n')));
        return 0;
    }
    CheckUrl(next);
    const bool relative = !location.contains(':') && !location.startsWith("//");
    if (relative)
        FUZZ_CHECK(next.host == base.host && next.port == base.port && next.scheme == base.scheme);
    // Dot segments are resolved (an empty Location is the base itself).
    const QByteArray path =
        next.target.left(next.target.indexOf('?') < 0 ? next.target.size() : next.target.indexOf('?'));
    if (!location.isEmpty() && !location.startsWith('?') && !location.startsWith('#'))
        FUZZ_CHECK(!path.contains("/../") && !path.endsWith("/..") && !path.contains("/./") &&
                   !path.endsWith("/."));
    return 0;
}
