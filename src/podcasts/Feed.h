#pragma once
// A podcast feed address turned into playable episodes: the fetch (with
// optional credentials), the RSS reading, the report shown when a load
// fails, and the two display forms of an episode.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

struct Episode {
    std::string title;        // plain text, never empty
    std::string description;  // may hold HTML markup
    std::string url;          // the enclosure's http or https address (scheme in lower case), never empty
    std::string pubDate;      // as the feed writes it
    int32_t durationSeconds = 0;
    std::string guid;
};

// What a fetch and a parse saw; every field starts at zero or empty.
struct FetchDiagnostics {
    uint32_t httpStatus = 0;       // 0: never answered
    uint32_t networkError = 0;     // 0: none; else the kind of failure (see FetchFeedText)
    std::string errorText;
    size_t bytesReceived = 0;
    int32_t itemTags = 0;          // item openings in the text
    int32_t episodesExtracted = 0;
    // The first 400 bytes of the body as plain text, when it is text and
    // came from the host asked (not from where a redirect led).
    std::string responsePreview;
};

// The largest feed read, and the most episodes kept of one.
inline constexpr uint64_t kMaxFeedBytes = 32u << 20;
inline constexpr size_t kMaxEpisodes = 20000;

// GET url ("http://" or "https://" at its start, in any letter case;
// anything else is refused without a request). user name and password are
// sent only when one of them is given. The body as text, empty on any
// failure; an error page (404) is returned like any other body. With
// diagnostics: the status, the failure (networkError = the HttpError value,
// errorText says what it was), the size and the start of the body. finalUrl
// (optional) gets the address the body came from, after redirects.
std::string FetchFeedText(const std::string& url, const std::string& userName, const std::string& password,
                          FetchDiagnostics* diagnostics, std::string* finalUrl = nullptr);

// Reads an RSS or Atom text: the channel's (feed's) title and the episodes in
// document order. An item needs a title and a web address: its enclosure,
// else its media:content of an audio or video type; an Atom entry its link
// rel="enclosure" (else media:content). Relative addresses are read against
// documentUrl (and any xml:base); without it only absolute ones count. True
// when at least one episode was kept. diagnostics (optional) gets the item
// and episode counts.
bool ParseFeedText(std::string_view body, std::string& channelTitle, std::vector<Episode>& episodes,
                   FetchDiagnostics* diagnostics, std::string_view documentUrl = {});

// FetchFeedText, then ParseFeedText. episodes is emptied first.
bool ParseFeed(const std::string& url, std::string& channelTitle, std::vector<Episode>& episodes,
               const std::string& userName, const std::string& password, FetchDiagnostics* diagnostics);

// "3600" -> 3600, "1:02:03" -> 3723, "45:10" -> 2710, "44 mins" -> 2640,
// "1 hr 5 min" -> 3900, "PT1H2M3S" -> 3723; unreadable -> 0.
int32_t ParseDurationText(std::string_view text);

// The multi-line report (CR LF line ends, English) of a failed load, the line
// that says why first.
std::string FormatFetchReport(const std::string& url, const FetchDiagnostics& d);

// "Title (01 Jan 2024) - start of the description..."
std::string EpisodeListLine(const Episode& episode);

// The description as plain text with CR LF line ends, for the preview box.
std::string DescriptionPreview(std::string_view description);

}  // namespace tav
