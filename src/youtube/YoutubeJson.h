#pragma once
// Reading what yt-dlp and the web services answer: yt-dlp's one JSON object
// per line, the Data API's search page and the yt-dlp release listing. All of
// it is untrusted: texts come out bounded, free of control characters, and an
// identifier only when it is one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

// One line of the YouTube dialog's result list.
struct VideoEntry {
    std::string videoId;  // never empty
    std::string title;    // never empty
    std::string channel;  // may be empty
    std::string duration; // as delivered ("4:13"), a number of seconds as "4:13", or empty
};

// The most entries one listing or page keeps.
inline constexpr size_t kMaxVideoEntries = 5000;

// 1 to 64 characters of A-Z a-z 0-9 "-" "_": the form of video and playlist
// identifiers, and what may go into a file name or an address.
bool IsYoutubeId(std::string_view id);

// Text for a list line or speech: control characters become spaces, white
// space is trimmed, at most maxChars characters.
std::string CleanText(std::string_view text, size_t maxChars);

// Every line of yt-dlp's output that is a JSON object with an identifier
// ("id", "video_id", "display_id") and a title ("title", "fulltitle") becomes
// an entry; the channel is "channel", "uploader", "uploader_id" or
// "channel_id", the duration "duration_string" or "duration". Other lines
// (warnings, errors, broken objects) are skipped. Appends; at most
// kMaxVideoEntries in out.
void ParseYtdlpEntries(std::string_view output, std::vector<VideoEntry>& out);

// One page of the Data API's search answer.
struct ApiSearchPage {
    bool hasItems = false;  // an "items" list was there (an error answer has none)
    std::vector<VideoEntry> entries;
    std::string nextPageToken;
};
ApiSearchPage ParseApiSearchPage(std::string_view body);

// The newest release as the releases API describes it.
struct ReleaseAsset {
    std::string name;
    std::string url;      // browser_download_url
    uint64_t size = 0;
    std::string sha256;   // from "digest": "sha256:<hex>", lower case; may be empty
};
struct ReleaseInfo {
    std::string tag;  // empty: no usable release
    std::vector<ReleaseAsset> assets;
    const ReleaseAsset* find(std::string_view name) const;
};
ReleaseInfo ParseReleaseInfo(std::string_view body);


}  // namespace tav
