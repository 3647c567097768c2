#pragma once
// The updater as the program runs it: the release check on worker threads
// (msg::ReleaseChecked), the answer to its result on the UI thread, the
// download on a worker (msg::UpdateDownloaded) and the install.
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>

#include "updater/ReleaseCheck.h"
#include "updater/UpdateInstall.h"

namespace tav {

// The start-up check: 3 s after the call, on a worker thread, automatic.
void StartReleaseCheck();
// Help > Check for Updates (command 112): at once, on a worker thread.
void StartManualReleaseCheck();
// Program exit: ends the workers' requests, waits for them, and removes an
// update that was downloaded but not installed.
void StopUpdaterThreads();

// One download of a release: the worker fills it and posts it in msg::UpdateDownloaded.
struct UpdateJob {
    ReleaseCheckResult release;
    UpdateProgress progress;
    PreparedUpdate prepared;        // the worker's result, once done
    std::atomic<bool> done{false};
    bool handled = false;           // UI thread: installed, reported or discarded
};

// The progress dialog. runProgress shows it for job and returns once
// endProgress was called (the download ended) or the dialog was dismissed.
namespace msg {
struct ReleaseChecked {
    ReleaseCheckResult result;
};
struct UpdateDownloaded {
    std::shared_ptr<UpdateJob> job;
};
}  // namespace msg

class DownloadPresenter {
public:
    virtual ~DownloadPresenter() = default;
    virtual void runProgress(UpdateJob& job) = 0;
    virtual void endProgress() = 0;
};

// msg::ReleaseChecked: speaks and shows the result; on Yes downloads with the
// presenter's progress dialog (a portable copy) or opens the release page
// (an installed copy). UI thread.
void AnswerReleaseCheck(const ReleaseCheckResult& result, DownloadPresenter* presenter);
// msg::UpdateDownloaded: the download ended; installs, reports the failure, or (when
// cancelled) says nothing. UI thread.
void FinishUpdateDownload(const std::shared_ptr<UpdateJob>& job, DownloadPresenter* presenter);

// The question of a found update, the texts the user is told.
std::string UpdateQuestionText(const ReleaseCheckResult& result, const BuildIdentity& build, bool installedCopy);
inline constexpr const char* kUpToDateText = "No updates available. You are running the latest version.";

// The copy an update replaces: the running program's folder (without a
// trailing "/") and process, unless a test names others.
std::string UpdaterProgramFolder();
pid_t UpdaterProgramPid();
void SetUpdaterPlaceForTests(const std::string& folder, pid_t pid);

// After a swap the new copy says so; a swap that failed is reported in a box
// once the window is shown.
void ReportUpdateOutcome();

}  // namespace tav
