/*
 * Reads pasted YouTube addresses and runs searches. ParseYoutubeUrl picks an identifier out of an
 * address, and the URL builders strip the identifier before use. YouTubeSearch tries the Data API
 * when a key is given and otherwise falls back to yt-dlp for the first page only, unless the job
 * was cancelled. SearchState holds the dialog's results in a function-local static that
 * ClearYoutubeSearchResults resets.
 */
#include "youtube/Search.h"

#include <cstdlib>

#include "platform/Http.h"
#include "platform/Paths.h"
#include "youtube/Ytdlp.h"

namespace tav {

namespace {

// Where an identifier ends in an address.
std::string_view IdUpTo(std::string_view text, size_t from, std::string_view stops) {
    // Returns the text from `from` up to the first stop character, or all of it when there is
    // none. For example, "?v=abc&t=5" with `from` just after "v=" and stops "&# " gives "abc".
    const std::string_view rest = text.substr(from);
    return rest.substr(0, rest.find_first_of(stops));
}

}  // namespace

// Built on its first call and kept for the life of the program.
YoutubeSearchState& SearchState() {
    static YoutubeSearchState state;
    return state;
}

void ClearYoutubeSearchResults() { SearchState() = YoutubeSearchState{}; }

bool IsYoutubeAddress(std::string_view text) {
    // This is a plain substring test on a lower-cased copy, so the hosts may appear anywhere in
    // the text.
    const std::string lower = ToLowerAscii(std::string(text));
    return lower.find("youtube.com") != std::string::npos || lower.find("youtu.be") != std::string::npos;
}

bool ParseYoutubeUrl(std::string_view text, std::string& id, bool& isPlaylist, bool& isChannel) {
    id.clear();
    isPlaylist = isChannel = false;
    std::string_view found;
    size_t at = 0;
    // The order of checks decides the kind of reference. Because "list=" is tested first,
    // "watch?v=A&list=B" yields "B" as a playlist.
    if ((at = text.find("list=")) != std::string_view::npos) {
        found = IdUpTo(text, at + 5, "&# ");
        isPlaylist = true;
    } else if ((at = text.find("/channel/")) != std::string_view::npos) {
        found = IdUpTo(text, at + 9, "/?# ");
        isChannel = true;
    } else if ((at = text.find("/@")) != std::string_view::npos) {
        found = IdUpTo(text, at + 2, "/?# ");
        isChannel = true;
    } else if ((at = text.find("v=")) != std::string_view::npos) {
        found = IdUpTo(text, at + 2, "&# ");
    } else if ((at = ToLowerAscii(std::string(text)).find("youtu.be/")) != std::string_view::npos) {
        found = IdUpTo(text, at + 9, "?# ");
    } else {
        return false;
    }
    id = std::string(found);
    // Only emptiness is checked here, not the identifier's form: "watch?v=&t=1" gives false.
    return !id.empty();
}

std::string WatchUrl(const std::string& id) { return "https://www.youtube.com/watch?v=" + StripCommandChars(id); }

std::string PlaylistUrl(const std::string& id) {
    return "https://www.youtube.com/playlist?list=" + StripCommandChars(id);
}

std::string PercentEncode(std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Only bytes above the 7-bit range or outside this set are escaped. For example, a space
        // becomes "%20" and "é" (C3 A9) becomes "%C3%A9".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits are written first, then the low four.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string YoutubeApiBase() {
    const char* v = std::getenv("TAVROLUNE_YOUTUBE_API_URL");
    std::string base = v && IsHttpUrl(v) ? v : "https://www.googleapis.com";
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::string ApiSearchUrl(const std::string& base, std::string_view query, std::string_view apiKey,
                         std::string_view pageToken) {
    // The key is encoded too: a pasted key with "&" in it cannot add parameters.
    std::string url = base + "/youtube/v3/search?part=snippet&type=video&maxResults=25&q=" + PercentEncode(query) +
                      "&key=" + PercentEncode(apiKey);
    // The page token is added only when it is non-empty, which means for pages after the first.
    if (!pageToken.empty()) url += "&pageToken=" + PercentEncode(pageToken);
    return url;
}

bool ApiSearch(const std::string& query, const std::string& apiKey, const std::string& pageToken,
               std::vector<VideoEntry>& results, std::string& nextPageToken) {
    HttpRequest request;
    request.url = ApiSearchUrl(YoutubeApiBase(), query, apiKey, pageToken);
    request.headers = {"Accept: application/json"};
    // The answer is capped at 4 MiB and the whole request at 30 s.
    request.maxBytes = 4u << 20;
    request.totalTimeoutMs = 30000;
    const HttpResponse response = HttpFetch(request);
    // A failed or empty answer returns false and leaves results untouched.
    if (!response.ok() || response.body.empty()) return false;
    ApiSearchPage page = ParseApiSearchPage(BodyText(response.body));
    // The token is set even when the page has no entries, which is why YouTubeSearch clears it
    // again.
    nextPageToken = page.nextPageToken;
    for (VideoEntry& e : page.entries) results.push_back(std::move(e));
    return !page.entries.empty();
}

std::vector<std::string> SearchArguments(const std::string& query) {
    // "--" keeps a query that starts with "-" from being read as an option, and "ytsearch25:" asks
    // for 25 results.
    return {"--flat-playlist", "--dump-json", "--", "ytsearch25:" + StripCommandChars(query)};
}

bool YtdlpSearch(const std::string& query, std::vector<VideoEntry>& results) {
    const YtdlpResult run = RunYtdlp(SearchArguments(query), SearchLimits());
    // A cancelled run counts as a failure even if some output arrived.
    if (run.cancelled) return false;
    const size_t before = results.size();
    ParseYtdlpEntries(run.output, results);
    return results.size() > before;
}

bool YouTubeSearch(const std::string& query, const std::string& apiKey, std::string pageToken,
                   std::vector<VideoEntry>& results, std::string& nextPageToken) {
    results.clear();
    nextPageToken.clear();
    if (!apiKey.empty() && ApiSearch(query, apiKey, pageToken, results, nextPageToken)) return true;
    // The results and token are cleared again because a failed ApiSearch may already have set the
    // token.
    results.clear();
    nextPageToken.clear();
    // Once the job is cancelled, the slower yt-dlp fallback is not started.
    if (const CancelToken* t = CurrentCancelToken(); t && t->cancelled()) return false;
    // yt-dlp gives no page tokens, so a request for a later page fails here, and a yt-dlp result
    // always leaves nextPageToken empty.
    if (pageToken.empty() && IsYtdlpAvailable()) return YtdlpSearch(query, results);
    return false;
}

// For example "Song - Artist [3:45]"; the title is included even when it is empty.
std::string ResultLine(const VideoEntry& entry) {
    std::string line = entry.title;
    if (!entry.channel.empty()) line += " - " + entry.channel;
    if (!entry.duration.empty()) line += " [" + entry.duration + "]";
    return line;
}

}  // namespace tav
