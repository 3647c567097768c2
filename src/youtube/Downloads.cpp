/*
 * Saves a video's audio under the user's Downloads folder and lists a playlist's videos, both by
 * running yt-dlp on the calling thread. DownloadVideo turns the title into a file name with
 * SafeTitle and joins it to the download folder, which it creates, to form a base path.
 * DownloadArguments hands yt-dlp that base as an escaped output template, and FindAudioFile then
 * looks for base plus an audio extension. ListPlaylist appends parsed entries to the caller's
 * vector and succeeds only when that vector grew.
 */
#include "youtube/Downloads.h"

#include "platform/Paths.h"
#include "platform/Utf8.h"
#include "storage/IniFile.h"
#include "youtube/Cache.h"
#include "youtube/Search.h"
#include "youtube/Ytdlp.h"

namespace tav {

namespace {

// The cap in characters, applied by CapChars before the byte cap below.
constexpr size_t kFileTitleChars = 150;
// A file name may hold 255 bytes; yt-dlp adds its extension and, while it
// works, ".part" or ".temp".
constexpr size_t kTitleBytes = 200;

// Strips spaces and tabs at both ends, so "  ab \t" becomes "ab"; text that is all blanks gives an
// empty string.
std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string YoutubeDownloadsFolderPath() { return UserDownloadsFolder() + "/Tavrolune/YouTube"; }

std::string YoutubeDownloadsFolder() {
    const std::string folder = YoutubeDownloadsFolderPath();
    MakeFolders(folder);
    return folder;
}

std::string SafeTitle(std::string_view title) {
    const std::string text = RepairUtf8(title);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) continue;  // control characters are dropped
        // The C1 controls U+0080 to U+009F are encoded as C2 80 to C2 9F, so a C2 lead byte
        // followed by a byte below A0 marks one of them, and both bytes are skipped.
        if (u == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            ++i;  // so are the C1 ones
            continue;
        }
        // These characters become spaces rather than being dropped, so "a:b" becomes "a b" and
        // does not merge into "ab".
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = ' ';
        // The check is against the last byte kept, so a run of dots collapses: "a...b" becomes
        // "a.b".
        if (c == '.' && !out.empty() && out.back() == '.') continue;  // no ".."
        out += c;
    }
    out = Trim(out);
    while (!out.empty() && out.front() == '.') out = Trim(out.substr(1));
    out = CapChars(std::move(out), kFileTitleChars);
    // Each pass removes one whole trailing character. For example, a 201-byte name ending in a
    // two-byte character loses both bytes and ends at 199.
    while (out.size() > kTitleBytes) {
        // Whole characters only: drop continuation bytes with their lead byte.
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
        if (!out.empty()) out.pop_back();
    }
    out = Trim(out);
    // Used when every byte was filtered out, for example for a title of only "///".
    return out.empty() ? "video" : out;
}

// The format list tries m4a first, then AAC, then format 140. "--no-overwrites" leaves an existing
// file in place, and "--" keeps the address from being read as an option.
std::vector<std::string> DownloadArguments(const std::string& base, const std::string& id) {
    return {"-f", "bestaudio[ext=m4a]/bestaudio[acodec=aac]/140", "--no-playlist", "--no-progress", "--no-warnings",
            "--quiet", "--no-overwrites", "--embed-chapters", "-o", EscapeOutputTemplate(base) + ".%(ext)s", "--",
            WatchUrl(id)};
}

bool DownloadVideo(const std::string& videoId, const std::string& title, std::string& path) {
    path.clear();
    // A malformed id returns false before yt-dlp runs, and path stays empty.
    const std::string id = StripCommandChars(videoId);
    if (!IsYoutubeId(id)) return false;
    const std::string base = YoutubeDownloadsFolder() + "/" + SafeTitle(title);
    // The result of the run is not checked. Success is judged only by whether a file base +
    // extension exists afterwards, so a file saved earlier under the same title also counts.
    RunYtdlp(DownloadArguments(base, id), DownloadLimits());
    path = FindAudioFile(base);
    return !path.empty();
}

bool ListPlaylist(const std::string& playlistId, std::vector<VideoEntry>& entries) {
    const std::string id = StripCommandChars(playlistId);
    if (!IsYtdlpAvailable() || !IsYoutubeId(id)) return false;
    const YtdlpResult run = RunYtdlp({"--flat-playlist", "--dump-json", "--", PlaylistUrl(id)}, ListingLimits());
    // Entries already in the vector are counted first, so only newly appended entries make the
    // result true.
    const size_t before = entries.size();
    ParseYtdlpEntries(run.output, entries);
    return entries.size() > before;
}

}  // namespace tav
