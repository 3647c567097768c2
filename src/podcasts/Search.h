#pragma once
// Finding podcasts through the iTunes Search API.
#include <string>
#include <string_view>
#include <vector>

#include "platform/HttpFailure.h"

namespace tav {

struct PodcastSearchResult {
    std::string name;
    std::string feedUrl;   // an http or https address
    std::string imageUrl;  // always empty
    std::string artist;
};

// Query-string encoding: letters, digits and - . _ ~ stay, a space is "+",
// every other byte of the UTF-8 text "%XX".
std::string FormUrlEncode(std::string_view text);

// The search service: $TAVROLUNE_ITUNES_URL when set (the tests' local
// server), else Apple's.
std::string PodcastSearchHost();
// <host>/search?term=...&media=podcast&limit=25
std::string PodcastSearchUrl(std::string_view term);

inline constexpr size_t kMaxSearchResults = 200;

// The results of an answer, in its order: each needs a name and a feed
// address. How many were added.
size_t ReadPodcastResults(std::string_view body, std::vector<PodcastSearchResult>& results);

// Empties results, asks the service, reads the answer; true when any was
// found. failure (optional) says why the service gave nothing to read.
bool SearchPodcasts(std::string_view term, std::vector<PodcastSearchResult>& results, HttpFailure* failure = nullptr);

// "Name - Artist", or the name alone.
std::string SearchResultLine(const PodcastSearchResult& result);

}  // namespace tav
