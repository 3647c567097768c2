#pragma once
// Work of the YouTube subsystem that runs beside the user interface:
// searches, listings, cache fills, downloads, the self-update. Each job runs
// with a cancel token in force (platform/Http.h), so an HTTP request or a
// yt-dlp run inside it ends soon after a cancel. Jobs report to the UI thread
// with CallOnUi (app/ShellMessages.h); they never touch playback themselves.
#include <functional>
#include <memory>

#include "platform/Http.h"

namespace tav {

// Starts work on a thread of its own; the token cancels this job alone.
std::shared_ptr<CancelToken> StartYoutubeJob(std::function<void()> work);

// Waits until every job has ended (tests).
void WaitForYoutubeJobs();
// How many jobs have not ended yet.
int RunningYoutubeJobs();

// The program's end: cancels every job and waits for them.
void StopYoutubeJobs();

}  // namespace tav
