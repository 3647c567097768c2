/*
 * Keeps YouTube audio in the user's cache folder as files named "yt-" plus the id plus an
 * extension, fetched by yt-dlp and found by regular-file tests that ignore symbolic links.
 * EnsureCachedAudio finds or downloads an entry, then trims the folder to the size limit while
 * sparing that id. An empty ".v2" file next to the entry marks it current. An entry without the
 * marker gets a background refresh into a ".refresh" copy, which PromoteRefreshedAudio later
 * renames over the old file. Trimming removes whole ids, least recently modified first, and
 * tidying also removes yt-dlp leftovers older than an hour.
 */
#include "youtube/Cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

#include "i18n/Translate.h"
#include "platform/Paths.h"
#include "platform/Ui.h"
#include "storage/IniFile.h"
#include "youtube/Jobs.h"
#include "youtube/Search.h"
#include "youtube/Ytdlp.h"
#include "youtube/YoutubeJson.h"

namespace tav {

namespace {

// The alternatives are tried left to right; yt-dlp takes the first one it can get.
constexpr const char* kFormat = "bestaudio[ext=m4a]/bestaudio[acodec=aac]/140";
// Seconds; leftovers older than this count as abandoned.
constexpr time_t kPartialAge = 3600;

std::string EntryPath(const std::string& id, const std::string& suffix) {
    return YoutubeCacheFolderPath() + "/yt-" + id + suffix;
}

// lstat, so a symbolic link named like a cache file does not count as one.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "yt-" + something + "." + something: the cache's own files.
bool IsCacheName(const std::string& name) {
    // Example: "yt-abc.m4a" passes, while "yt-abc" has no dot and is skipped.
    return name.size() > 4 && name.compare(0, 3, "yt-") == 0 && name.find('.', 3) != std::string::npos;
}

// Takes the text between the prefix and the first dot: "yt-abc.refresh.m4a" gives "abc", so
// refresh copies and markers group with their entry.
std::string IdOfCacheName(const std::string& name) { return name.substr(3, name.find('.', 3) - 3); }

// What yt-dlp leaves while it works: its download parts, its state file and
// the copy it writes while embedding chapters.
bool IsPartialName(const std::string& name) {
    auto endsWith = [&](const char* s) {
        const std::string e(s);
        return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
    };
    return endsWith(".part") || endsWith(".ytdl") || name.find(".part-Frag") != std::string::npos ||
           name.find(".temp.") != std::string::npos;
}

struct CacheFile {
    std::string name;
    uint64_t size = 0;
    time_t modified = 0;
};

std::vector<CacheFile> ListCacheFiles(const std::string& folder) {
    std::vector<CacheFile> files;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return files;
    while (const dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (!IsCacheName(name)) continue;
        struct stat st {};
        // Links and folders are left out, so neither their size nor a removal touches them.
        if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        files.push_back({name, static_cast<uint64_t>(st.st_size), st.st_mtime});
    }
    closedir(dir);
    return files;
}

}  // namespace

std::string YoutubeCacheFolderPath() { return XdgCacheHome() + "/tavrolune/youtube"; }

std::string YoutubeCacheFolder() {
    const std::string folder = YoutubeCacheFolderPath();
    MakeFolders(folder);
    return folder;
}

const std::vector<std::string>& CachedAudioExtensions() {
    // FindAudioFile returns the first that exists, so ".m4a" wins when several are present.
    static const std::vector<std::string> e = {".m4a", ".mp4", ".aac", ".mp3", ".webm", ".opus"};
    return e;
}

const std::vector<std::string>& RefreshExtensions() {
    // Refresh copies are looked for only with these extensions.
    static const std::vector<std::string> e = {".m4a", ".mp4", ".aac", ".mp3"};
    return e;
}

std::string FindAudioFile(const std::string& base) {
    for (const std::string& ext : CachedAudioExtensions())
        if (IsRegularFile(base + ext)) return base + ext;
    return {};
}

std::string FindCachedAudio(const std::string& id) { return IsYoutubeId(id) ? FindAudioFile(EntryPath(id, "")) : ""; }

// yt-dlp's output template reads % as the start of a field, so each % in the text is doubled:
// "a%b" becomes "a%%b".
std::string EscapeOutputTemplate(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

std::vector<std::string> CacheFillArguments(const std::string& id, bool refresh) {
    std::vector<std::string> args = {"-f", kFormat, "--no-playlist", "--no-progress", "--no-warnings", "--quiet",
                                     "--embed-chapters"};
    // A refresh run keeps any file already at its name rather than overwriting it.
    if (refresh) args.push_back("--no-overwrites");
    args.push_back("-o");
    // Example: a refresh writes "<folder>/yt-<id>.refresh." plus the extension yt-dlp fills in;
    // only the folder part is escaped, so "%(ext)s" stays a field.
    args.push_back(EscapeOutputTemplate(YoutubeCacheFolder() + "/yt-" + id) + (refresh ? ".refresh" : "") +
                   ".%(ext)s");
    // "--" ends the options, so the address is never read as one.
    args.push_back("--");
    args.push_back(WatchUrl(id));
    return args;
}

bool EnsureCachedAudio(const std::string& id, std::string& path) {
    path.clear();
    if (!IsYoutubeId(id)) return false;
    path = FindCachedAudio(id);
    if (!path.empty()) return true;
    if (!IsYtdlpAvailable()) return false;
    const YtdlpResult run = RunYtdlp(CacheFillArguments(id, false), DownloadLimits());
    // Success is judged by the file being there, not by the result of the run.
    path = FindCachedAudio(id);
    if (path.empty()) return false;
    // A run ended half-way may have left the file before its chapters went in.
    if (!run.cancelled && !run.timedOut) MarkCacheCurrent(id);
    // The entry just filled is spared, even when it alone is over the limit.
    TrimYoutubeCache(kYoutubeCacheLimitBytes, id);
    return true;
}

void PromoteRefreshedAudio(const std::string& id) {
    if (!IsYoutubeId(id)) return;
    for (const std::string& ext : RefreshExtensions()) {
        const std::string refreshed = EntryPath(id, ".refresh" + ext);
        if (!IsRegularFile(refreshed)) continue;
        const std::string newPath = EntryPath(id, ext);
        const std::string old = FindCachedAudio(id);
        // An old file with another extension is removed first; one with the same extension is
        // replaced by the rename.
        if (!old.empty() && old != newPath) std::remove(old.c_str());
        // The rename replaces newPath in one step: there is never a moment
        // without a cached file.
        if (std::rename(refreshed.c_str(), newPath.c_str()) == 0) MarkCacheCurrent(id);
        // Only the first refresh copy found is promoted.
        return;
    }
}

void MarkCacheCurrent(const std::string& id) {
    if (!IsYoutubeId(id)) return;
    // Makes sure the folder exists before the marker is created in it.
    YoutubeCacheFolder();
    // O_NOFOLLOW refuses a symbolic link at the marker's name; O_TRUNC keeps the marker empty.
    const int fd = open(EntryPath(id, ".v2").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) close(fd);
}

bool IsCacheCurrent(const std::string& id) { return IsYoutubeId(id) && IsRegularFile(EntryPath(id, ".v2")); }

void CheckCacheFreshness(const std::string& id) {
    if (!IsYoutubeId(id) || IsCacheCurrent(id)) return;
    for (const std::string& ext : RefreshExtensions())
        if (IsRegularFile(EntryPath(id, ".refresh" + ext))) return;  // a refresh already ran
    // The download runs as a YouTube job, and the caller does not wait for it.
    StartYoutubeJob([id] { RefreshCachedAudio(id); });
}

void RefreshCachedAudio(const std::string& id) {
    if (!IsYoutubeId(id) || !IsYtdlpAvailable()) return;
    // The run's result is ignored; PromoteRefreshedAudio decides later from the files that exist.
    RunYtdlp(CacheFillArguments(id, true), DownloadLimits());
}

void TouchCacheEntry(const std::string& path) {
    // A null times argument sets both times to now, which moves the entry last in
    // TrimYoutubeCache's order.
    if (!path.empty()) utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

void ForgetCachedAudio(const std::string& id) {
    const std::string path = FindCachedAudio(id);
    if (!path.empty()) std::remove(path.c_str());
    // Removing the marker makes a new download of the id start out unmarked.
    if (IsYoutubeId(id)) std::remove(EntryPath(id, ".v2").c_str());
}

CacheUsage YoutubeCacheUsage() {
    CacheUsage usage;
    for (const CacheFile& f : ListCacheFiles(YoutubeCacheFolderPath())) {
        usage.bytes += f.size;
        ++usage.files;
    }
    return usage;
}

int RemoveYoutubeCacheFiles() {
    const std::string folder = YoutubeCacheFolderPath();
    int removed = 0;
    for (const CacheFile& f : ListCacheFiles(folder))
        if (std::remove((folder + "/" + f.name).c_str()) == 0) ++removed;
    return removed;
}

void ClearYoutubeCache() {
    const std::string caption = Translate("Clear YouTube cache");
    // Example: 3145728 bytes show as 3.0 MB.
    const double megabytes = static_cast<double>(YoutubeCacheUsage().bytes) / 1048576.0;
    const std::string question = Translate("Clear all cached YouTube audio?") + "\n\n" + FormatFixed(megabytes, 1) + " MB";
    if (ShowMessageBox(question, BoxIcon::Question, caption, BoxButtons::YesNo) != kBoxYes) return;
    std::string done = Translate("Removed %d cached files.");
    if (const size_t at = done.find("%d"); at != std::string::npos)
        done.replace(at, 2, std::to_string(RemoveYoutubeCacheFiles()));
    ShowMessageBox(done, BoxIcon::Information, caption);
}

uint64_t TrimYoutubeCache(uint64_t limit, const std::string& keepId) {
    const std::string folder = YoutubeCacheFolderPath();
    struct Entry {
        uint64_t bytes = 0;
        time_t used = 0;
        std::vector<std::string> names;
    };
    std::map<std::string, Entry> entries;
    uint64_t total = 0;
    for (const CacheFile& f : ListCacheFiles(folder)) {
        // All files of one id add up into one entry, dated by the newest modification among them.
        Entry& e = entries[IdOfCacheName(f.name)];
        e.bytes += f.size;
        e.used = std::max(e.used, f.modified);
        e.names.push_back(f.name);
        total += f.size;
    }
    // Within the limit nothing is removed, and the result is 0.
    if (total <= limit) return 0;
    std::vector<std::pair<std::string, Entry*>> order;
    for (auto& [id, e] : entries)
        if (id != keepId) order.emplace_back(id, &e);
    // Oldest first; among equal times stable_sort keeps the map's id order.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second->used < b.second->used; });
    uint64_t removed = 0;
    for (const auto& [id, e] : order) {
        // Stops as soon as the total is within the limit. Example: with a limit of 100, a total of
        // 130 and an oldest entry of 40 bytes, only that entry goes and 40 is returned.
        if (total <= limit) break;
        for (const std::string& name : e->names) std::remove((folder + "/" + name).c_str());
        total -= e->bytes;
        removed += e->bytes;
    }
    return removed;
}

void TidyYoutubeCache() {
    const std::string folder = YoutubeCacheFolderPath();
    const time_t now = std::time(nullptr);
    for (const CacheFile& f : ListCacheFiles(folder))
        if (IsPartialName(f.name) && now - f.modified > kPartialAge) std::remove((folder + "/" + f.name).c_str());
    TrimYoutubeCache(kYoutubeCacheLimitBytes);
}

void CleanLegacyTemp() {
    const char* t = std::getenv("TMPDIR");
    // A TMPDIR that is not absolute falls back to /tmp.
    const std::string folder = std::string(t && *t == '/' ? t : "/tmp") + "/Tavrolune";
    // Only a real folder of this user: in a shared /tmp another user could
    // have made one, or a link to somewhere else.
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return;
    // Only cache-named files are removed; if anything else remains, rmdir fails and the folder
    // stays.
    for (const CacheFile& f : ListCacheFiles(folder)) std::remove((folder + "/" + f.name).c_str());
    rmdir(folder.c_str());
}

}  // namespace tav
