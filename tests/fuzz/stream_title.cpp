// Stream metadata and ICY/HTTP header blocks as a server sends them.
#include "FuzzSupport.h"
#include "platform/Utf8.h"
#include "playback/Tags.h"

using tavfuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(tavfuzz::Text(data, size));
    // What reaches the speech queue is valid UTF-8, whatever the server sent.
    Require(tav::IsValidUtf8(tav::ToUtf8Lenient(text)), "lenient text is UTF-8");
    Require(tav::IsValidUtf8(tav::StreamTitleFromMeta(text)), "a stream title is UTF-8");
    (void)tav::RawStreamTitle(text);
    const auto [artist, title] = tav::SplitStreamTitle(text);
    Require(artist.size() <= text.size() && title.size() <= text.size(), "split parts come from the text");
    for (const char* key : {"icy-name", "icy-genre", "icy-br", "icy-metaint", "content-type"}) {
        const std::string v = tav::HeaderValue(text, key);
        Require(v.size() <= text.size() && v.find_first_of("\r\n") == std::string::npos, "a header value is one line");
    }
    return 0;
}
