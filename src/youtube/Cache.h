#pragma once
// The YouTube audio cache, $XDG_CACHE_HOME/tavrolune/youtube/: one file per
// video, "yt-" + identifier + the extension yt-dlp chose, a ".v2" marker once
// the file is current (its chapters embedded), and a ".refresh" copy fetched
// in the background for files made before chapters were embedded.
//
// The cache is bounded: after every fill and at start-up the entries used
// longest ago go until the files take at most kYoutubeCacheLimitBytes
// (playing an entry counts as a use).
#include <cstdint>
#include <string>
#include <vector>

namespace tav {

inline constexpr uint64_t kYoutubeCacheLimitBytes = 2ull << 30;  // 2 GiB, about 35 hours of audio

std::string YoutubeCacheFolderPath();  // not created
std::string YoutubeCacheFolder();      // created

// The audio's extensions in lookup order, and those of a refreshed copy.
const std::vector<std::string>& CachedAudioExtensions();
const std::vector<std::string>& RefreshExtensions();

// base + the first of the audio extensions that names a file; empty when none.
std::string FindAudioFile(const std::string& base);
// The cached file of the video, or empty. id must be an identifier (IsYoutubeId).
std::string FindCachedAudio(const std::string& id);
// The cached file, downloaded first when missing (blocking, any thread). A
// fill marks the entry current and then keeps the cache within its bound.
bool EnsureCachedAudio(const std::string& id, std::string& path);
// A refreshed copy, when there is one, replaces the cached file.
void PromoteRefreshedAudio(const std::string& id);
void MarkCacheCurrent(const std::string& id);
bool IsCacheCurrent(const std::string& id);
// Without the marker and without a refreshed copy: fetches one in the background.
void CheckCacheFreshness(const std::string& id);
// The background fetch itself (blocking).
void RefreshCachedAudio(const std::string& id);
// The entry was played: it goes last when the cache is trimmed.
void TouchCacheEntry(const std::string& path);
// Removes the cached file and its marker (a file the engine cannot open).
void ForgetCachedAudio(const std::string& id);

// yt-dlp's arguments for a fill and for a refresh.
std::vector<std::string> CacheFillArguments(const std::string& id, bool refresh);
// An output template naming this exact path: "%" doubled, so a folder or a
// title with "%(...)s" in it is not filled in by yt-dlp.
std::string EscapeOutputTemplate(const std::string& text);

struct CacheUsage {
    uint64_t bytes = 0;
    int files = 0;
};
// The files "yt-*.*" of the cache folder.
CacheUsage YoutubeCacheUsage();
// Removes them; the number removed.
int RemoveYoutubeCacheFiles();
// Help > Clear YouTube cache: asks with the size, then empties the cache.
void ClearYoutubeCache();

// Whole entries, least recently used first, until the files take at most
// limit bytes; the entry of keepId stays. Returns the bytes removed.
uint64_t TrimYoutubeCache(uint64_t limit, const std::string& keepId = {});
// Start and end of the program: partial downloads nobody has written to for
// an hour go, and the cache is trimmed to its bound.
void TidyYoutubeCache();
// Files "yt-*.*" in $TMPDIR/Tavrolune (only a folder of ours), then the
// folder when it is empty.
void CleanLegacyTemp();

}  // namespace tav
