// PLS playlist files as read from disk: at most a thousand entries, each
// usable text.
#include "FuzzSupport.h"
#include "platform/Utf8.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/TextDecoding.h"

using tavfuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> entries = tav::ParsePls(tavfuzz::Text(data, size));
    Require(entries.size() <= static_cast<size_t>(tav::kMaxPlsEntries), "at most File1 ... File1000");
    for (const std::string& e : entries) {
        Require(!e.empty(), "no empty entry");
        Require(tav::IsValidUtf8(e) && !tav::HasControlCharacters(e), "an entry is text without controls");
    }
    return 0;
}
