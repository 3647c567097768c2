/*
 * Runs the release check and the download on worker threads and hands their results to the UI
 * thread as posted messages. A single never-freed Workers record holds the threads, a cancel token
 * for checks, weak references to download jobs and a stopping flag. Together these let
 * StopUpdaterThreads cancel and join everything and discard an unused download. AnswerReleaseCheck
 * asks the user, starts the download and blocks in the presenter's progress dialog.
 * FinishUpdateDownload either closes that dialog, after which AnswerReleaseCheck finishes the job,
 * or finishes the job itself. Finish acts at most once per job.
 */
#include "updater/Updater.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Desktop.h"
#include "platform/UiThread.h"
#include "platform/Paths.h"
#include "platform/Posting.h"
#include "platform/Ui.h"
#include "speech/AnnouncementQueue.h"
#include "updater/BuildInfo.h"

namespace tav {

namespace {

// The startup wait for the automatic check; StopUpdaterThreads cuts it short through the condition
// variable.
constexpr std::chrono::milliseconds kStartupDelay{3000};

// The done flag is shared with the thread's lambda, so Launch can tell which threads have returned
// without blocking on them.
struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

// The updater's threads. Never destroyed: a thread still running when the
// process ends must not meet a destroyed record.
struct Workers {
    std::mutex mutex;
    std::condition_variable wake;
    // While set, Launch refuses new threads.
    bool stopping = false;
    CancelToken cancel;
    std::vector<Worker> threads;
    // Weak, so a finished and handled job is freed; expired entries are pruned in StartDownload.
    std::vector<std::weak_ptr<UpdateJob>> jobs;
};

Workers& TheWorkers() {
    static Workers* workers = new Workers;
    return *workers;
}

// Runs body on a new thread; false while the updater is stopping. Threads
// that have ended are joined here, so clicking the menu item often does not
// pile them up.
bool Launch(std::function<void()> body) {
    Workers& w = TheWorkers();
    std::lock_guard lock(w.mutex);
    if (w.stopping) return false;
    // Joins only threads whose body has returned, so the join waits at most for the thread's final
    // steps.
    std::erase_if(w.threads, [](Worker& t) {
        if (!t.done->load()) return false;
        t.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    w.threads.push_back({std::thread([body = std::move(body), done] {
                             body();
                             done->store(true);
                         }),
                         done});
    return true;
}

void RunCheck(bool automatic) {
    Workers& w = TheWorkers();
    CancelScope scope(&w.cancel);
    ReleaseCheckResult result = CheckForRelease(ReleasesEndpoint(), RunningBuild());
    result.automatic = automatic;
    // While the updater is stopping, a finished check posts nothing.
    if (w.cancel.cancelled()) return;
    Post(PostedMessage{kMsgUpdateCheck, 0, 0, std::any(std::move(result))});
}

// Registers the job before launching it, so a stop arriving at any point can cancel it. Returns
// null when Launch refuses because the updater is stopping.
std::shared_ptr<UpdateJob> StartDownload(const ReleaseCheckResult& release) {
    auto job = std::make_shared<UpdateJob>();
    job->release = release;
    // Read on the calling thread and captured by value, so the worker never takes the Place lock.
    const std::string folder = UpdaterProgramFolder();
    {
        Workers& w = TheWorkers();
        std::lock_guard lock(w.mutex);
        std::erase_if(w.jobs, [](const std::weak_ptr<UpdateJob>& j) { return j.expired(); });
        w.jobs.push_back(job);
    }
    const bool started = Launch([job, folder] {
        job->prepared = PrepareUpdate(job->release, folder, job->progress);
        // Stored before the post, so the UI thread sees done already true when it handles the
        // message.
        job->done.store(true);
        Post(PostedMessage{kMsgUpdateInstall, 0, 0, std::any(job)});
    });
    return started ? job : nullptr;
}

// A file installed.txt in the program folder marks a copy installed as a package.
bool InstalledCopy() { return PathExists(UpdaterProgramFolder() + "/installed.txt"); }

void OpenReleasePage(const ReleaseCheckResult& r) {
    // Takes pageUrl first, then packageUrl, then archiveUrl; with the first two empty, archiveUrl
    // is opened.
    const std::string page = !r.pageUrl.empty() ? r.pageUrl : !r.packageUrl.empty() ? r.packageUrl : r.archiveUrl;
    OpenWithDesktop(page, [page] {
        ShowMessageBox("Could not open the release page:\n" + page, BoxIcon::Error, "Update Error");
    });
}

// The end of a download, on the UI thread: install, report, or (cancelled)
// nothing at all.
void Finish(UpdateJob& job) {
    // Finish can be reached from both AnswerReleaseCheck and FinishUpdateDownload; the flag makes
    // the second call do nothing.
    if (job.handled) return;
    job.handled = true;
    const PreparedUpdate& p = job.prepared;
    // A cancelled download is removed without any message.
    if (p.cancelled) {
        DiscardUpdate(p);
        return;
    }
    if (!p.error.empty()) {
        if (p.downloadFailed)
            ShowMessageBox("Failed to download update.\n\n" + p.error, BoxIcon::Error, "Error");
        else
            ShowMessageBox(p.error + "\n\nThe update was not installed; Tavrolune was left as it was.",
                           BoxIcon::Error, "Update Error");
        return;
    }
    // A non-empty result is the reason the swap could not be started.
    const std::string why = StartFolderSwap(p, UpdaterProgramPid());
    if (!why.empty()) {
        ShowMessageBox(why, BoxIcon::Error, "Update Error");
        return;
    }
    // The window closes the normal way (settings and lists saved); the script
    // waits for that, then swaps and starts the new copy.
    PostCommand(102);
}

// Set only while runProgress is running, so FinishUpdateDownload can tell whether its job has an
// open dialog.
std::weak_ptr<UpdateJob> gShownJob;  // the job whose progress dialog is open

// An empty folder and a pid of 0 mean the running program's own folder and process.
struct Place {
    std::mutex mutex;
    std::string folder;
    pid_t pid = 0;
};
Place& ThePlace() {
    static Place place;
    return place;
}

}  // namespace

std::string UpdaterProgramFolder() {
    Place& p = ThePlace();
    std::lock_guard lock(p.mutex);
    if (!p.folder.empty()) return p.folder;
    // Trailing slashes are dropped, but a lone "/" is kept; "/opt/tav/" becomes "/opt/tav". A
    // folder set for tests is returned as given.
    std::string folder = ExecutableFolder();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

pid_t UpdaterProgramPid() {
    Place& p = ThePlace();
    std::lock_guard lock(p.mutex);
    return p.pid > 0 ? p.pid : ::getpid();
}

void SetUpdaterPlaceForTests(const std::string& folder, pid_t pid) {
    Place& p = ThePlace();
    std::lock_guard lock(p.mutex);
    p.folder = folder;
    p.pid = pid;
}

// The wait returns true only when stopping was set, and in that case the check is skipped; a plain
// timeout goes on to the check.
void StartReleaseCheck() {
    Launch([] {
        {
            Workers& w = TheWorkers();
            std::unique_lock lock(w.mutex);
            if (w.wake.wait_for(lock, kStartupDelay, [&] { return w.stopping; })) return;
        }
        RunCheck(true);
    });
}

void StartManualReleaseCheck() {
    Launch([] { RunCheck(false); });
}

// Sets stopping and cancels under the lock, then joins outside it, because the startup thread's
// wait needs the same mutex. Finally it clears the stop so the updater can run again.
void StopUpdaterThreads() {
    Workers& w = TheWorkers();
    std::vector<Worker> threads;
    std::vector<std::weak_ptr<UpdateJob>> jobs;
    {
        std::lock_guard lock(w.mutex);
        w.stopping = true;
        w.cancel.cancel();
        for (auto& weak : w.jobs)
            if (auto job = weak.lock()) job->progress.cancel.cancel();
        threads.swap(w.threads);
        jobs.swap(w.jobs);
    }
    w.wake.notify_all();
    for (Worker& t : threads) t.thread.join();
    // A download that ended while nobody could install it leaves nothing behind.
    for (auto& weak : jobs)
        if (auto job = weak.lock(); job && job->done.load() && !job->handled) {
            job->handled = true;
            DiscardUpdate(job->prepared);
        }
    std::lock_guard lock(w.mutex);
    w.stopping = false;
    // Later checks start with an uncancelled token.
    w.cancel.reset();
}

// The release commit is cut to 7 characters, while the build's commit is shown whole. For example,
// version 1.2 with commit abcdef123456 shows as "Latest version: 1.2 (abcdef1)".
std::string UpdateQuestionText(const ReleaseCheckResult& r, const BuildIdentity& build, bool installedCopy) {
    std::string text = "A new version of Tavrolune is available!\n\nCurrent version: " + build.version;
    if (!build.commit.empty()) text += " (" + build.commit + ")";
    text += "\nLatest version: " + r.version;
    if (!r.commit.empty()) text += " (" + r.commit.substr(0, 7) + ")";
    if (installedCopy)
        text += "\n\nThis copy of Tavrolune was installed as a package, which the update does not replace. "
                "Do you want to open the release page to get the new version?";
    else
        text += "\n\nDo you want to download and install the update?";
    return text;
}

void AnswerReleaseCheck(const ReleaseCheckResult& r, DownloadPresenter* presenter) {
    // One answer at a time: a result arriving while a box or the download of
    // another is open is dropped.
    static bool busy = false;
    // The Done guard below clears the flag on every return path.
    if (busy) return;
    busy = true;
    struct Done {
        ~Done() { busy = false; }
    } done;

    // An automatic check that fails stays silent; only a manual one shows the error.
    if (!r.error.empty()) {
        if (!r.automatic) ShowMessageBox(r.error, BoxIcon::Error, "Check for Updates");
        return;
    }
    if (!r.updateAvailable) {
        if (!r.automatic) {
            Speak(kUpToDateText, true);
            ShowMessageBox(kUpToDateText, BoxIcon::Information, "Check for Updates");
        }
        return;
    }
    Speak("Update available. " + r.version, true);
    const bool installed = InstalledCopy();
    if (ShowMessageBox(UpdateQuestionText(r, RunningBuild(), installed), BoxIcon::Question, "Update Available",
                       BoxButtons::YesNo) != kBoxYes)
        return;
    // A package install is not replaced; Yes opens the release page instead.
    if (installed) {
        OpenReleasePage(r);
        return;
    }
    std::shared_ptr<UpdateJob> job = StartDownload(r);
    // Without a job or a presenter, gShownJob stays unset, so FinishUpdateDownload finishes the
    // job when its message arrives.
    if (!job || !presenter) return;  // without a dialog, 1225 finishes it
    gShownJob = job;
    // Blocks in the modal loop. The worker's posted message is handled inside that loop, and
    // FinishUpdateDownload then ends the dialog. If the dialog ends first, the job's download is
    // cancelled instead.
    presenter->runProgress(*job);
    gShownJob.reset();
    if (job->done.load()) Finish(*job);
    else job->progress.cancel.cancel();  // the dialog went without the download ending: the program closes
}

void FinishUpdateDownload(const std::any& payload, DownloadPresenter* presenter) {
    // The pointer form of any_cast gives null for a payload of another type, and the message is
    // then ignored.
    const auto* job = std::any_cast<std::shared_ptr<UpdateJob>>(&payload);
    if (!job || !*job) return;
    if (presenter && gShownJob.lock() == *job) {
        // AnswerReleaseCheck goes on once its dialog has closed.
        presenter->endProgress();
        return;
    }
    Finish(**job);
}

void ReportUpdateOutcome() {
    const UpdateOutcome outcome = UpdateOutcomeAtStart();
    if (outcome.installed) Speak("Update installed. Tavrolune " + std::string(BuildVersion()), false);
    // The failure box is queued for the UI thread; a successful install is only spoken.
    if (!outcome.failure.empty())
        CallOnUi([why = outcome.failure] {
            ShowMessageBox("The update could not be installed: " + why + "\n\nTavrolune was left as it was.",
                           BoxIcon::Error, "Update Error");
        });
}

}  // namespace tav
