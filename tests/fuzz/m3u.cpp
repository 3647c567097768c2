// M3U and M3U8 playlist files as read from disk: every entry is usable text,
// and a playlist saved from them reads back as the same entries.
#include "FuzzSupport.h"
#include "platform/Utf8.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/TextDecoding.h"

using tavfuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> entries = tav::ParseM3u(tavfuzz::Text(data, size));
    Require(entries.size() <= size / 2 + 1, "no more entries than lines");
    std::vector<std::string> saveable;
    for (const std::string& e : entries) {
        Require(!e.empty() && e[0] != '#' && e[0] != ' ' && e[0] != '\t', "an entry is trimmed and no directive");
        Require(tav::IsValidUtf8(e) && !tav::HasControlCharacters(e), "an entry is text without controls");
        // A line read as Windows-1252 may come out longer than a line may be.
        if (e.size() <= tav::kMaxPlaylistLineBytes) saveable.push_back(e);
    }
    Require(tav::ParseM3u(tav::M3uText(saveable)) == saveable, "a saved playlist reads back unchanged");
    return 0;
}
