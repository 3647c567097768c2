// The podcast search service's answer: each result has a clean name and a
// feed address, and the list stays bounded.
#include "FuzzSupport.h"
#include "platform/Http.h"
#include "platform/Utf8.h"
#include "podcasts/Search.h"
#include "platform/Scanners.h"

using tavfuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<tav::PodcastSearchResult> results;
    const size_t added = tav::ReadPodcastResults(tav::BodyText(tavfuzz::Text(data, size)), results);
    Require(added == results.size() && added <= tav::kMaxSearchResults, "counted and bounded");
    for (const tav::PodcastSearchResult& r : results) {
        Require(!r.name.empty() && tav::IsValidUtf8(r.name) && r.name.size() <= 300, "a name fit for speech");
        Require(tav::UsableStationUrl(r.feedUrl), "a feed to fetch");
        Require(tav::IsValidUtf8(tav::SearchResultLine(r)), "a readable line");
    }
    return 0;
}
