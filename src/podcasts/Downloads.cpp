/*
 * Turns a feed's episodes into download jobs and runs them on worker threads. PlanDownloads builds
 * file names from sanitized titles plus the URL's extension and skips episodes without an address
 * or already on disk; the Download… functions return the text to speak. DownloadQueue keeps
 * pending, active and cancelled jobs under one mutex. pump starts workers up to kMaxActive, and
 * each worker posts EpisodeDownloaded when it ends. onFinished, given that id and result, joins
 * the thread, counts the result, speaks a summary once the queue is idle and pumps again.
 * Cancelled jobs wait in cancelled_ so they end silently.
 */
#include "podcasts/Downloads.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <system_error>
#include <utility>

#include "i18n/Translate.h"
#include "platform/Paths.h"
#include "platform/Posting.h"
#include "platform/Markup.h"
#include "podcasts/Subscriptions.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"

namespace tav {

namespace {

// Byte cap on a sanitized name, applied through CutUtf8 before the extension is added.
constexpr size_t kMaxFileNameBytes = 200;
// Longest extension taken from a URL; a longer one falls back to ".mp3".
constexpr size_t kMaxExtensionChars = 10;
// Video podcasts run to a few gigabytes; nothing larger is taken.
constexpr uint64_t kMaxEpisodeBytes = 16ull << 30;

// Control bytes, DEL, path separators and the characters Windows refuses in names; each becomes
// '_'. Bytes of 0x80 and up pass, so UTF-8 titles survive.
bool Forbidden(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '|' || c == '"' || c == '*' || c == ':' ||
           c == '<' || c == '>' || c == '?';
}

// The length of a character at s[i] that changes how a name reads without
// being seen: the bidirectional embeddings, overrides, isolates and marks
// (a\u202Eexe.mp3 shows as amp3.exe) and the zero-width characters. 0 for
// any other.
size_t InvisibleFormatAt(std::string_view s, size_t i) {
    // Tested before the three-byte check, because this mark is two bytes long and may end the
    // string.
    if (i + 1 < s.size() && s.substr(i, 2) == "\xD8\x9C") return 2;  // U+061C arabic letter mark
    if (i + 2 >= s.size()) return 0;
    const auto b0 = static_cast<unsigned char>(s[i]), b1 = static_cast<unsigned char>(s[i + 1]),
               b2 = static_cast<unsigned char>(s[i + 2]);
    if (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF) return 3;  // U+FEFF zero-width no-break space
    if (b0 != 0xE2) return 0;
    // Decodes a three-byte sequence led by E2 into its code point. Example: E2 80 AE gives 0x2000
    // + 0 + 0x2E = 0x202E. The value is used only after the next line confirms the bytes.
    const uint32_t cp = 0x2000 + ((b1 & 0x3Fu) << 6) + (b2 & 0x3Fu);
    // E2 80 and E2 81 lead U+2000 to U+207F, the only block these ranges lie in; the third byte
    // must be a continuation byte.
    if (b1 < 0x80 || b1 > 0x81 || (b2 & 0xC0) != 0x80) return 0;
    const bool hidden = (cp >= 0x200B && cp <= 0x200F) ||  // zero-width space, joiners, LRM, RLM
                        (cp >= 0x202A && cp <= 0x202E) ||  // embeddings and overrides
                        (cp >= 0x2060 && cp <= 0x2064) ||  // word joiner, invisible operators
                        (cp >= 0x2066 && cp <= 0x2069);    // isolates
    return hidden ? 3 : 0;
}

// A title of only dots, such as "..", cannot become a name of dots, and no name begins or ends
// with a dot or space.
std::string_view TrimDotsAndSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '.')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.remove_suffix(1);
    return s;
}

// An empty sanitized title falls back to "episode".
std::string BaseNameOf(const Episode& e) {
    std::string base = SanitizeFileName(e.title);
    return base.empty() ? "episode" : base;
}

// Everything before the last '/', or empty for a bare name; the worker creates this folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Room on the disk for what the server says it will send.
bool FitsOnDisk(const std::string& folder, uint64_t bytes) {
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return true;  // unknown: the write will tell
    // f_bavail counts the blocks free to unprivileged users; times the fragment size, it gives
    // bytes.
    return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize >= bytes;
}

// A file name's two halves around its extension: "a/Show.mp3" is
// "a/Show" and ".mp3"; a name without one (or only a leading dot) has none.
std::pair<std::string, std::string> SplitExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A dot inside a folder name, or one that starts the file name, is no extension: "a.b/file"
    // and "a/.part" come back whole with "".
    if (dot == std::string::npos || dot <= nameStart) return {path, ""};
    return {path.substr(0, dot), path.substr(dot)};
}

// How many numbered names freePath tries for one path before giving up.
constexpr int kMaxNameTries = 10000;

// Runs on its own thread with copies of the job's strings. cancel and done are shared with the
// queue, so they outlive whichever side ends first.
void Worker(int id, std::string url, std::string path, std::shared_ptr<CancelToken> cancel,
            std::shared_ptr<std::atomic<bool>> done, long stallSeconds, long timeLimitSeconds) {
    const std::string folder = FolderOf(path);
    // A folder that cannot be made skips the download, and failure is still reported.
    bool ok = MakeFolders(folder);
    if (ok) {
        HttpRequest request;
        request.url = url;
        request.maxBytes = kMaxEpisodeBytes;
        // A long episode on a slow line takes its time; the stall rule ends a
        // dead one, this limit one that trickles for ever.
        request.totalTimeoutMs = timeLimitSeconds * 1000;
        request.lowSpeedSeconds = stallSeconds;
        request.cancel = cancel.get();
        bool sizeChecked = false;
        // The free-space check runs once, on the first report that carries a total, for the bytes
        // still to come. Example: a total of 500 MB with 20 MB received checks for 480 MB.
        request.progress = [&](uint64_t received, uint64_t total) {
            if (sizeChecked || total == 0) return true;
            sizeChecked = true;
            return FitsOnDisk(folder, total - std::min(received, total));
        };
        ok = DownloadToFile(request, path).ok();
    }
    // Posted before done is set, so a thread seen as done has only its return left.
    Post(msg::EpisodeDownloaded{id, ok});
    done->store(true);
}

}  // namespace

std::string SanitizeFileName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Skips every byte of an invisible formatting character; i advances by its length less the
        // loop's own step.
        if (const size_t hidden = InvisibleFormatAt(text, i)) {
            i += hidden - 1;
            continue;
        }
        out += Forbidden(static_cast<unsigned char>(text[i])) ? '_' : text[i];
    }
    // Trimmed, cut to the byte cap, then trimmed again, because the cut can leave a dot or space
    // at the end. Example: "  ..Show: Part 1?." becomes "Show_ Part 1_".
    return std::string(TrimDotsAndSpaces(CutUtf8(TrimDotsAndSpaces(out), kMaxFileNameBytes)));
}

std::string UrlFileExtension(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = url.find("://");
    const size_t pathStart = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
    if (pathStart == std::string_view::npos) return ".mp3";
    const std::string_view segment = url.substr(url.rfind('/') + 1);
    const size_t dot = segment.rfind('.');
    if (dot == std::string_view::npos) return ".mp3";
    const std::string_view ext = segment.substr(dot + 1);
    // Only 1 to 10 ASCII letters and digits count, with case kept: "ep.m4a" gives ".m4a", while
    // "page.x-y" or a name ending in a dot gives ".mp3".
    const bool plain = !ext.empty() && ext.size() <= kMaxExtensionChars &&
                       std::all_of(ext.begin(), ext.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                       });
    return plain ? "." + std::string(ext) : ".mp3";
}

std::string EpisodeFileName(const Episode& e) { return BaseNameOf(e) + UrlFileExtension(e.url); }

std::string EpisodeDownloadFolder(const AppSettings& s, const std::string& feedName) {
    // The configured folder, else the user's Downloads folder; an empty result from either tells
    // callers there is nowhere to save.
    std::string folder = s.downloads.Path.empty() ? UserDownloadsFolder() : s.downloads.Path;
    if (folder.empty()) return {};
    if (folder.back() != '/') folder += '/';
    // A feed subfolder only when the option is on and the feed's sanitized name is not empty.
    if (s.downloads.OrganizeByFeed && !feedName.empty())
        if (const std::string sub = SanitizeFileName(feedName); !sub.empty()) folder += sub + "/";
    // Creating the folders here reports an unusable location before anything is queued.
    return MakeFolders(folder) ? folder : std::string();
}

DownloadPlan PlanDownloads(const DownloadQueue& queue, const std::vector<Episode>& episodes, std::vector<int> indices,
                           const std::string& folder) {
    // Sorted and deduplicated, so each episode is planned once and in feed order.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    DownloadPlan plan;
    std::set<std::string> used;
    for (const int index : indices) {
        // Out-of-range indices are dropped without counting as skipped.
        if (index < 0 || index >= static_cast<int>(episodes.size())) continue;
        const Episode& e = episodes[static_cast<size_t>(index)];
        if (e.url.empty()) {
            ++plan.skipped;
            continue;
        }
        std::string name = EpisodeFileName(e);
        // A file already on disk counts as downloaded, unless the queue itself is writing it; then
        // the episode is planned again and the queue decides.
        if (PathExists(folder + name) && !queue.writes(folder + name)) {
            ++plan.skipped;
            continue;
        }
        const std::string base = BaseNameOf(e), ext = UrlFileExtension(e.url);
        // Names repeated within this plan get " (2)", " (3)" and so on: two "Trailer" episodes
        // give "Trailer.mp3" and "Trailer (2).mp3". Only this plan's names are checked here; the
        // queue's freePath handles clashes with files and running jobs.
        for (int n = 2; used.count(name); ++n) name = base + " (" + std::to_string(n) + ")" + ext;
        used.insert(name);
        plan.entries.push_back({e.title, folder + name, e.url});
    }
    return plan;
}

std::string DownloadSelectedEpisodes(DownloadQueue& queue, const AppSettings& settings, const std::vector<Episode>& episodes,
                                     const std::vector<int>& selected, const std::string& feedName) {
    if (selected.empty()) return Translate("No episode selected");
    const std::string folder = EpisodeDownloadFolder(settings, feedName);
    if (folder.empty()) return Translate("Please set a downloads folder in Options");
    const DownloadPlan plan = PlanDownloads(queue, episodes, selected, folder);
    if (plan.entries.empty())
        return Translate(plan.skipped == 0 ? "No episodes to download" : "All selected episodes already downloaded");
    // One episode goes through enqueue, which makes a batch of one, so its end is spoken as
    // "Download complete" or "Download failed".
    if (plan.entries.size() == 1) {
        const DownloadEntry& e = plan.entries.front();
        queue.enqueue(e.url, e.path, e.title);
        return Translate("Downloading");
    }
    // The counts spoken are the plan's; the queue may still refuse entries whose URL is already
    // queued or running.
    queue.enqueueBatch(plan.entries);
    const int n = static_cast<int>(plan.entries.size());
    return plan.skipped == 0 ? CountedText("Downloading %d episodes", {n})
                             : CountedText("Downloading %d episodes, %d skipped", {n, plan.skipped});
}

std::string DownloadAllEpisodes(DownloadQueue& queue, const AppSettings& settings, const std::vector<Episode>& episodes,
                                const std::string& feedName) {
    if (episodes.empty()) return Translate("No episodes loaded");
    const std::string folder = EpisodeDownloadFolder(settings, feedName);
    if (folder.empty()) return Translate("Please set a downloads folder in Options");
    // Every index in order, so the same planning and skipping rules apply as for a selection.
    std::vector<int> all(episodes.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    const DownloadPlan plan = PlanDownloads(queue, episodes, all, folder);
    if (plan.entries.empty()) return Translate("No episodes to download");
    queue.enqueueBatch(plan.entries);
    const int n = static_cast<int>(plan.entries.size());
    return plan.skipped == 0 ? CountedText("Downloading %d episodes", {n})
                             : CountedText("Downloading %d episodes, %d skipped", {n, plan.skipped});
}

std::string CancelEpisodeDownloads(DownloadQueue& queue) {
    return Translate(queue.cancelDownloads() > 0 ? "Downloads cancelled" : "No downloads running");
}

// ---- The queue ----------------------------------------------------------------------------------

DownloadQueue::~DownloadQueue() { cancelAll(); }

// Pending and active jobs only, so a cancelled job's URL may be queued again at once.
bool DownloadQueue::queuedOrRunning(const std::string& url) const {
    for (const Job& j : pending_)
        if (j.url == url) return true;
    for (const auto& [id, j] : active_)
        if (j.url == url) return true;
    return false;
}

bool DownloadQueue::pathTaken(const std::string& path) const {
    const auto clashes = [&](const Job& j) {
        // A job's file and its ".part" name block each other both ways. "a.mp3" clashes with a job
        // writing "a.mp3" or "a.mp3.part", and "a.mp3.part" clashes with a job writing "a.mp3".
        return j.path == path || j.path + ".part" == path || path + ".part" == j.path;
    };
    // Cancelled jobs still count, since their workers may still be writing.
    return std::any_of(pending_.begin(), pending_.end(), clashes) ||
           std::any_of(active_.begin(), active_.end(), [&](const auto& e) { return clashes(e.second); }) ||
           std::any_of(cancelled_.begin(), cancelled_.end(), [&](const auto& e) { return clashes(e.second); });
}

std::string DownloadQueue::freePath(const std::string& path) const {
    // Reached only after addJob's own check, so a wanted path that exists here is one a job is
    // writing, and it goes to numbering.
    if (!pathTaken(path) && !PathExists(path + ".part")) return path;
    const auto [base, ext] = SplitExtension(path);
    // Numbered candidates must be free in the queue and on disk, both as the file and as its
    // ".part"; after kMaxNameTries the empty result makes addJob refuse.
    for (int n = 2; n <= kMaxNameTries; ++n) {
        const std::string candidate = base + " (" + std::to_string(n) + ")" + ext;
        if (!pathTaken(candidate) && !PathExists(candidate) && !PathExists(candidate + ".part")) return candidate;
    }
    return {};
}

// Called with lock_ held by enqueue and enqueueBatch; returns whether a job was added to pending_.
bool DownloadQueue::addJob(const std::string& url, const std::string& wanted, const std::string& title) {
    if (queuedOrRunning(url)) return false;
    if (PathExists(wanted) && !pathTaken(wanted)) return false;  // downloaded before
    // Two episodes of one name (each podcast's "Trailer") get two files.
    const std::string path = freePath(wanted);
    if (path.empty()) return false;
    Job job;
    // Ids only grow, so a message for an old job never matches a newer one.
    job.id = nextId_++;
    job.url = url;
    job.path = path;
    job.title = title;
    job.cancel = std::make_shared<CancelToken>();
    job.done = std::make_shared<std::atomic<bool>>(false);
    pending_.push_back(std::move(job));
    return true;
}

void DownloadQueue::enqueue(const std::string& url, const std::string& path, const std::string& title) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A refused job leaves the earlier batch's counters as they were.
        if (!addJob(url, path, title)) return;
        // Counters restart for a batch of one even while earlier jobs run; those jobs' results
        // then count toward it too.
        batchTotal_ = 1;
        completed_ = 0;
        failed_ = 0;
    }
    // Outside the lock: pump takes lock_ itself, and std::mutex is not recursive.
    pump();
}

void DownloadQueue::enqueueBatch(const std::vector<DownloadEntry>& entries) {
    int added = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Counters restart before adding, so batchTotal_ ends as the number actually accepted.
        batchTotal_ = completed_ = failed_ = 0;
        for (const DownloadEntry& e : entries) added += addJob(e.url, e.path, e.title) ? 1 : 0;
        batchTotal_ = added;
    }
    if (added > 0) pump();
}

void DownloadQueue::pump() {
    std::lock_guard<std::mutex> hold(lock_);
    // At most kMaxActive workers at once; the rest wait in pending_ in order.
    while (static_cast<int>(active_.size()) < kMaxActive && !pending_.empty()) {
        Job job = std::move(pending_.front());
        pending_.pop_front();
        const int id = job.id;
        try {
            job.thread =
                std::thread(&Worker, id, job.url, job.path, job.cancel, job.done, stallSeconds_, timeLimitSeconds_);
        } catch (const std::system_error&) {
            // A thread that could not start is reported as a failure through the same message. The
            // job still goes into active_, so onFinished finds and counts it.
            job.done->store(true);
            Post(msg::EpisodeDownloaded{id, false});
        }
        active_.emplace(id, std::move(job));
    }
}

void DownloadQueue::onFinished(int id, bool success) {
    // The thread is taken out under the lock and joined after the lock is released, so no other
    // call waits on the join.
    std::thread finished;
    bool idle = false;
    int total = 0, completed = 0, failed = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (const auto c = cancelled_.find(id); c != cancelled_.end()) {
            // Cancelled by the user: it has ended, and nothing more is said.
            finished = std::move(c->second.thread);
            cancelled_.erase(c);
        } else if (const auto it = active_.find(id); it != active_.end()) {
            finished = std::move(it->second.thread);
            active_.erase(it);
            (success ? completed_ : failed_) += 1;
            // The summary waits until nothing is running or waiting.
            idle = active_.empty() && pending_.empty();
            total = batchTotal_;
            completed = completed_;
            failed = failed_;
        } else {
            return;  // cancelled at exit, or not ours
        }
    }
    if (finished.joinable()) finished.join();  // it has posted: it is ending
    // A total of zero, as after cancelDownloads or an enqueueBatch that added nothing, says
    // nothing. Example: three jobs with one failure speak "2 complete, 1 failed"; with a batch of
    // one, this job's result is spoken.
    if (idle && total > 0) {
        if (total == 1) Speak(Translate(success ? "Download complete" : "Download failed"));
        else if (failed > 0) Speak(CountedText("%d complete, %d failed", {completed, failed}));
        else Speak(CountedText("%d downloads complete", {completed}));
    }
    // The freed slot lets the next pending job start.
    pump();
}

int DownloadQueue::cancelDownloads() {
    std::lock_guard<std::mutex> hold(lock_);
    // Counted before clearing, for the spoken answer.
    const int count = static_cast<int>(pending_.size() + active_.size());
    pending_.clear();
    for (auto& [id, job] : active_) {
        // Each running worker is asked to stop and moved to cancelled_, where its final message is
        // absorbed and its thread joined.
        job.cancel->cancel();
        cancelled_.emplace(id, std::move(job));
    }
    active_.clear();
    // Zeroed so no summary is spoken for the cancelled batch.
    batchTotal_ = completed_ = failed_ = 0;
    return count;
}

void DownloadQueue::cancelAll() {
    // Jobs are moved out under the lock, then waited for without it.
    std::vector<Job> running;
    {
        std::lock_guard<std::mutex> hold(lock_);
        pending_.clear();
        for (auto* jobs : {&active_, &cancelled_}) {
            for (auto& [id, job] : *jobs) {
                job.cancel->cancel();
                running.push_back(std::move(job));
            }
            jobs->clear();
        }
    }
    for (Job& job : running) {
        // Each job gets its own 3-second wait, one after another.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
        while (!job.done->load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A job whose thread never started has nothing to join or detach.
        if (!job.thread.joinable()) continue;
        // A worker still inside the network library after 3 s is left to end
        // by itself: it shares nothing with the queue but its own copies.
        if (job.done->load()) job.thread.join();
        else job.thread.detach();
    }
}

int DownloadQueue::activeCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(active_.size());
}

// The locked form of pathTaken, which PlanDownloads uses through queue.writes.
bool DownloadQueue::writes(const std::string& path) const {
    std::lock_guard<std::mutex> hold(lock_);
    return pathTaken(path);
}

int DownloadQueue::pendingCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(pending_.size());
}

void DownloadQueue::setStallSeconds(long seconds) {
    std::lock_guard<std::mutex> hold(lock_);
    // Held at one second or more; pump reads the value when it starts a worker, so a change
    // reaches only workers started afterwards.
    stallSeconds_ = std::max(1L, seconds);
}

void DownloadQueue::setTimeLimitSeconds(long seconds) {
    std::lock_guard<std::mutex> hold(lock_);
    timeLimitSeconds_ = std::max(1L, seconds);
}

}  // namespace tav
