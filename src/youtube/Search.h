#pragma once
// Searching YouTube and reading pasted addresses: the Data API when the user
// has a key (25 results a page, more with Load More), yt-dlp's own search
// otherwise (25 results, one page).
#include <string>
#include <string_view>
#include <vector>

#include "youtube/YoutubeJson.h"

namespace tav {

// What the YouTube dialog shows; it outlives the dialog and is emptied at
// start-up and at the end.
struct YoutubeSearchState {
    std::vector<VideoEntry> results;
    std::string lastQuery;
    std::string nextPageToken;  // empty: no further page
    bool playlistMode = false;
    std::string playlistId;
};
YoutubeSearchState& SearchState();  // UI thread
void ClearYoutubeSearchResults();

// The text names the site or its short-link host (any case).
bool IsYoutubeAddress(std::string_view text);
// A video ("v=", "youtu.be/"), playlist ("list=", also on a watch address)
// or channel ("/channel/", "/@") reference; false when no identifier follows.
bool ParseYoutubeUrl(std::string_view text, std::string& id, bool& isPlaylist, bool& isChannel);

// The watch page of a video and the page of a playlist.
std::string WatchUrl(const std::string& id);
std::string PlaylistUrl(const std::string& id);

// UTF-8 bytes: A-Z a-z 0-9 - . _ ~ stay, every other byte is %XX.
std::string PercentEncode(std::string_view text);

// The Data API's address, TAVROLUNE_YOUTUBE_API_URL or the real one.
std::string YoutubeApiBase();
std::string ApiSearchUrl(const std::string& base, std::string_view query, std::string_view apiKey,
                         std::string_view pageToken);

// The page of an API search; false when the answer had no usable item.
bool ApiSearch(const std::string& query, const std::string& apiKey, const std::string& pageToken,
               std::vector<VideoEntry>& results, std::string& nextPageToken);
// yt-dlp's search, 25 results; false when none came.
bool YtdlpSearch(const std::string& query, std::vector<VideoEntry>& results);
// The API with a key, else (first page only) yt-dlp. Blocking; any thread.
bool YouTubeSearch(const std::string& query, const std::string& apiKey, std::string pageToken,
                   std::vector<VideoEntry>& results, std::string& nextPageToken);

// The arguments of a search: yt-dlp's "ytsearch25:" form of the query, after "--".
std::vector<std::string> SearchArguments(const std::string& query);

// "title - channel [duration]", the parts that are there.
std::string ResultLine(const VideoEntry& entry);

}  // namespace tav
