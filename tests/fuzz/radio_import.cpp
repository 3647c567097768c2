// A playlist file imported into the radio favourites, read as M3U and as
// PLS: only web addresses come in, each with a name.
#include "FuzzSupport.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"
#include "radio/Favorites.h"

using tavfuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* name : {"import.m3u", "import.pls"}) {
        const std::string path = tavfuzz::ScratchFile(name);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
        for (const tav::ImportedStation& s : tav::ReadStationsFile(path)) {
            Require(!s.name.empty() && tav::IsValidUtf8(s.name), "a station has a readable name");
            Require(tav::StartsWithNoCase(s.url, "http://") || tav::StartsWithNoCase(s.url, "https://"),
                    "a station has a web address");
            Require(tav::IsValidUtf8(s.url), "the address is readable text");
        }
    }
    return 0;
}
