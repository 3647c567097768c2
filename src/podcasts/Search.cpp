/*
 * Builds an iTunes podcast search request, fetches it and turns the JSON answer into
 * PodcastSearchResult entries. SearchPodcasts runs the whole chain: PodcastSearchHost and
 * PodcastSearchUrl build the address, HttpFetch gets the body, and ReadPodcastResults filters the
 * entries and appends them.
 */
#include "podcasts/Search.h"

#include <cstdlib>

#include "platform/Http.h"
#include "platform/Json.h"
#include "platform/Scanners.h"

namespace tav {

std::string FormUrlEncode(std::string_view text) { return UrlEncode(text); }

std::string PodcastSearchHost() {
    const char* host = std::getenv("TAVROLUNE_ITUNES_URL");
    // An unset or empty variable falls back to the default. Trailing slashes are cut so that the
    // "/search" added later never follows another slash.
    std::string h = host && *host ? host : "https://itunes.apple.com";
    while (!h.empty() && h.back() == '/') h.pop_back();
    return h;
}

std::string PodcastSearchUrl(std::string_view term) {
    return PodcastSearchHost() + "/search?term=" + FormUrlEncode(term) + "&media=podcast&limit=25";
}

size_t ReadPodcastResults(std::string_view body, std::vector<PodcastSearchResult>& results) {
    const Json answer = ParseJsonTolerant(body);
    // An answer that is not an object with a "results" member is walked as it stands.
    const Json* list = answer.is_object() ? FindJsonMember(answer, "results") : nullptr;
    size_t added = 0;
    ForEachJsonObject(list ? *list : answer, [&](const Json& object) {
        // The cap also counts entries that were already in the vector, so a caller that did not
        // clear it gets fewer new ones.
        if (results.size() >= kMaxSearchResults) return;
        PodcastSearchResult r;
        r.name = CleanStationText(JsonStringField(object, "collectionName"));
        r.feedUrl = std::string(TrimText(JsonStringField(object, "feedUrl")));
        r.artist = CleanStationText(JsonStringField(object, "artistName"));
        if (r.name.empty() || !UsableStationUrl(r.feedUrl)) return;
        results.push_back(std::move(r));
        ++added;
    });
    return added;
}

bool SearchPodcasts(std::string_view term, std::vector<PodcastSearchResult>& results, HttpFailure* failure) {
    results.clear();
    HttpRequest request;
    request.url = PodcastSearchUrl(term);
    request.maxBytes = 4u << 20;
    const HttpResponse response = HttpFetch(request);
    if (failure) *failure = FailureOf(response);
    if (!response.ok()) return false;
    // A successful fetch whose entries all lack a name or a usable feed address still returns
    // false, while failure reports no fault.
    return ReadPodcastResults(BodyText(response.body), results) > 0;
}

std::string SearchResultLine(const PodcastSearchResult& r) {
    return r.artist.empty() ? r.name : r.name + " - " + r.artist;
}

}  // namespace tav
