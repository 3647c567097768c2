// A stream playlist as a station's link answers it (PLS, M3U, HLS, a bare
// address): the first stream and the list for the stream menu, read alone
// and against the address it came from (relative entries).
#include "FuzzSupport.h"
#include "platform/Http.h"
#include "platform/Scanners.h"
#include "radio/StreamPlaylist.h"

using tavfuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = tav::BodyText(tavfuzz::Text(data, size));
    const std::string first = tav::FirstStreamUrl(text);
    Require(first.empty() || tav::UsableStationUrl(first), "the first stream is a web address");
    const auto streams = tav::PlaylistStreams(text);
    Require(streams.size() <= 50, "the stream menu stays a menu");
    for (const tav::StationStream& s : streams) {
        Require(tav::UsableStationUrl(s.url), "every stream is a web address");
        Require(!s.label.empty() && s.label.size() <= 300, "every stream has a label of bounded length");
    }
    (void)tav::IsStreamPlaylistUrl(text);
    (void)tav::IsHlsPlaylist(text);
    const char* const base = "https://h.example/dir/list.m3u?x=1";
    const std::string relative = tav::FirstStreamUrl(text, base);
    Require(relative.empty() || tav::UsableStationUrl(relative), "a resolved stream is a web address");
    const auto resolved = tav::PlaylistStreams(text, base);
    Require(resolved.size() <= 50, "the resolved menu stays a menu");
    for (const tav::StationStream& s : resolved)
        Require(tav::UsableStationUrl(s.url) && s.url.rfind("http", 0) == 0, "resolved entries are web addresses");
    return 0;
}
