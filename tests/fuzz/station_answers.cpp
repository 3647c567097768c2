// What the station directories answer (JSON from Radio Browser and
// iHeartRadio, OPML from TuneIn), read as the searches read it. Whatever the
// bytes, every kept station has a name fit for speech and a web address (or
// an id), and no list grows past its bound.
#include "FuzzSupport.h"
#include "platform/Http.h"
#include "platform/Utf8.h"
#include "platform/Scanners.h"
#include "radio/StationSearch.h"

using tavfuzz::Require;

namespace {

bool CleanText(const std::string& s, size_t max) {
    if (s.size() > max || !tav::IsValidUtf8(s)) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return false;
    return s.empty() || (s.front() != ' ' && s.back() != ' ');
}

void CheckStations(const std::vector<tav::StationResult>& results, size_t added) {
    Require(added == results.size() && added <= 100, "at most 100 stations, all counted");
    for (const tav::StationResult& r : results) {
        Require(!r.name.empty() && CleanText(r.name, 300 + 23), "a name fit for speech");
        Require(CleanText(r.location, 103), "a location fit for speech");
        if (r.kind == tav::kStationIHeart) Require(!r.stationId.empty(), "an iHeartRadio station has its id");
        else Require(tav::UsableStationUrl(r.url), "a web address to play");
        (void)tav::StationLine(r);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The program only ever reads repaired text, as HttpGet hands it over.
    const std::string body = tav::BodyText(tavfuzz::Text(data, size));
    for (auto read : {&tav::ReadRadioBrowserStations, &tav::ReadTuneInOutlines, &tav::ReadIHeartStations}) {
        std::vector<tav::StationResult> results;
        CheckStations(results, read(body, results));
    }
    for (const std::string& name : tav::ReadCountryNames(body)) Require(CleanText(name, 100), "a country name");
    const std::string preferred = tav::ReadIHeartPreferredStream(body);
    Require(preferred.empty() || tav::UsableStationUrl(preferred), "the preferred stream is a web address");
    const auto streams = tav::ReadIHeartStreams(body);
    Require(streams.size() <= 8, "one stream per kind at most");
    for (const tav::StationStream& s : streams) Require(tav::UsableStationUrl(s.url), "a stream is a web address");
    return 0;
}
