#pragma once
// Episode downloads: the file names, what is already on disk, and the
// process-wide queue that runs at most three transfers at once on worker
// threads and speaks one summary when a batch is done. The queue outlives
// the Podcasts dialog; the main window hands it the workers' reports
// (msg::EpisodeDownloaded).
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Http.h"
#include "podcasts/Feed.h"

namespace tav {

struct AppSettings;

namespace msg {
// A download ended (DownloadQueue::onFinished on the UI thread).
struct EpisodeDownloaded {
    int id = 0;
    bool ok = false;
};
}  // namespace msg

// A title made fit to be one file name: no path separators or characters
// other systems forbid (/ \ | " * : < > ?) nor control characters (each
// becomes "_"), no bidirectional formatting or zero-width characters (left
// out: they make a name read as another), no leading or trailing dots and
// spaces (so never "." or ".." or a hidden file), at most 200 bytes. May
// come back empty.
std::string SanitizeFileName(std::string_view text);
// The extension of the address's last path segment (".m4a"), query and
// fragment left out; ".mp3" when it has none that looks like one.
std::string UrlFileExtension(std::string_view url);
// SanitizeFileName (title), or "episode", + UrlFileExtension (url).
std::string EpisodeFileName(const Episode& episode);

// Where downloads go: the Downloads Path setting, else the XDG download
// folder; with OrganizeByFeed and a feed name, a folder of that name in it.
// Created when missing. Ends in "/"; empty when it cannot be made.
std::string EpisodeDownloadFolder(const AppSettings& settings, const std::string& feedName);

struct DownloadEntry {
    std::string title;
    std::string path;
    std::string url;
};

// The chosen episodes (indices into episodes, any order) as files of
// folder: those already on disk are skipped, and names that repeat within
// the batch get " (2)", " (3)", ... before their extension.
struct DownloadPlan {
    std::vector<DownloadEntry> entries;
    int skipped = 0;
};
class DownloadQueue;
DownloadPlan PlanDownloads(const DownloadQueue& queue, const std::vector<Episode>& episodes, std::vector<int> indices,
                           const std::string& folder);

// The Download and Download All buttons: plan, put on queue, and the text to speak.
// feedName: the subscription the episodes came from, empty for a search preview.
std::string DownloadSelectedEpisodes(DownloadQueue& queue, const AppSettings& settings, const std::vector<Episode>& episodes,
                                     const std::vector<int>& selected, const std::string& feedName);
std::string DownloadAllEpisodes(DownloadQueue& queue, const AppSettings& settings, const std::vector<Episode>& episodes,
                                const std::string& feedName);
// The Cancel Downloads button: stops every episode download, queued or
// running (no partial file stays); "Downloads cancelled", or "No downloads
// running" when there was none.
std::string CancelEpisodeDownloads(DownloadQueue& queue);

// The episode downloads of the program: the shell owns one.
class DownloadQueue {
public:
    static constexpr int kMaxActive = 3;

    DownloadQueue() = default;
    ~DownloadQueue();
    DownloadQueue(const DownloadQueue&) = delete;
    DownloadQueue& operator=(const DownloadQueue&) = delete;

    // One download; a new batch of one. Dropped when the address is queued
    // or running already, or the file exists. A path that a queued or
    // running download writes (or its ".part") gets " (2)", " (3)", ...
    // before its extension: two downloads never share a file.
    void enqueue(const std::string& url, const std::string& path, const std::string& title);
    // A new batch (the counters start again) of every entry not dropped as above.
    void enqueueBatch(const std::vector<DownloadEntry>& entries);
    // UI thread, on msg::EpisodeDownloaded: counts it,
    // starts the next and, when nothing is left, speaks the batch's summary.
    void onFinished(int id, bool success);
    // At exit: stops every transfer (no partial file stays) and drops the rest.
    void cancelAll();
    // The user's cancel: drops the queued jobs and stops the running ones
    // without waiting for them; nothing is counted or spoken for them. How
    // many there were.
    int cancelDownloads();

    int activeCount() const;
    int pendingCount() const;
    // Whether a queued or running download writes path (or it is the
    // partial file of one): a file there is not a finished download.
    bool writes(const std::string& path) const;
    // A transfer slower than 16 bytes a second for this long fails (tests
    // make it short).
    void setStallSeconds(long seconds);
    // No transfer takes longer than this, however it goes (tests make it short).
    void setTimeLimitSeconds(long seconds);

private:
    struct Job {
        int id = 0;
        std::string url;
        std::string path;
        std::string title;
        std::shared_ptr<CancelToken> cancel;
        std::shared_ptr<std::atomic<bool>> done;
        std::thread thread;
    };
    bool queuedOrRunning(const std::string& url) const;
    // Whether a job writes path, or path is the partial file of one, or the
    // other way round.
    bool pathTaken(const std::string& path) const;
    // path, or the first free " (n)" form of it; empty when there is none.
    std::string freePath(const std::string& path) const;
    bool addJob(const std::string& url, const std::string& path, const std::string& title);
    void pump();

    mutable std::mutex lock_;
    std::deque<Job> pending_;
    std::map<int, Job> active_;
    // Cancelled by the user, their workers not yet ended (their partial
    // files are still there).
    std::map<int, Job> cancelled_;
    int nextId_ = 1;
    int batchTotal_ = 0;
    int completed_ = 0;
    int failed_ = 0;
    long stallSeconds_ = 60;
    long timeLimitSeconds_ = 4 * 3600;
};

}  // namespace tav
