// The gapless and loudness tags of a file: one "KEY=value" per line, as its
// metadata would give them (ReplayGain, R128, iTunSMPB).
#include <cmath>
#include <map>
#include <string>

#include "FuzzSupport.h"
#include "playback/engine/MediaTags.h"

using tavfuzz::Require;

// Each input line holding '=' becomes one tag: the key is the text before the first '=',
// upper-cased, and the value is everything after it, so "itunsmpb=0 840 0" is stored under
// ITUNSMPB with value "0 840 0".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::map<std::string, std::string> tags;
    for (const std::string& line : tavfuzz::Split(tavfuzz::Text(data, size), '\n')) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // emplace keeps the first value when a key repeats, so later duplicates are ignored.
        tags.emplace(key, line.substr(eq + 1));
    }
    // Returns nullptr for an absent key; the returned pointers stay valid while tags is alive.
    const auto get = [&](const char* key) -> const char* {
        auto it = tags.find(key);
        return it == tags.end() ? nullptr : it->second.c_str();
    };
    // A result must carry track or album gain, and all four fields must be finite with magnitude
    // at most 200.
    if (const auto rg = tav::engine::ReplayGainFromTags(get)) {
        Require(rg->hasTrack || rg->hasAlbum, "a gain that reads");
        for (float v : {rg->trackGain, rg->albumGain, rg->trackPeak, rg->albumPeak})
            Require(std::isfinite(v) && std::fabs(v) <= 200, "gains and peaks within reason");
    }
    int64_t priming = -1, frames = -1;
    // The bounds are checked only when the parser accepts the text.
    if (tav::engine::ParseItunSmpb(get("ITUNSMPB"), &priming, &frames))
        Require(priming >= 0 && priming <= 1000000 && frames > 0 && frames <= (int64_t{1} << 40), "iTunSMPB in reason");
    return 0;
}
