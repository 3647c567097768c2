#pragma once
// yt-dlp, the external program that searches, lists and downloads YouTube
// audio: where it is, how it is run, and the Help menu's test of it.
//
// A run is posix_spawn with an argument vector, never a shell: every argument
// reaches the program as one word, whatever it holds. Callers put "--" before
// positional text, so a query or an identifier cannot become an option either.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

struct AppSettings;

// The per-user data folder, $XDG_DATA_HOME/tavrolune (no trailing "/"). The
// self-updated yt-dlp lives here. DataFolder creates it; DataFolderPath only
// names it.
std::string DataFolder();
std::string DataFolderPath();

// The yt-dlp in use; empty when none was found. Any thread may read it; it
// changes only at start-up and after a successful self-update.
std::string YtdlpPath();
void SetYtdlpPath(const std::string& path);
// The path is set and an executable file is there now.
bool IsYtdlpAvailable();
// A regular file we may run.
bool IsExecutableFile(const std::string& path);

// Where yt-dlp is looked for, in this order: the data folder, lib/ beside the
// executable, beside the executable, then the folders of searchPath (a PATH
// value). The first executable file found wins.
struct YtdlpPlaces {
    std::string dataFolder;  // no trailing "/"
    std::string exeFolder;   // with its trailing "/"
    std::string searchPath;
};
YtdlpPlaces CurrentYtdlpPlaces();
std::string FindYtdlp(const YtdlpPlaces& places);
// The first executable file called name in the absolute folders of a PATH value.
std::string FindProgramOnPath(const std::string& name, const std::string& searchPath);
// Start-up: finds yt-dlp afresh (a stored path is never trusted) and sets the
// path, also in the settings record, which writes it for the user's information.
void LocateYtdlp(AppSettings& settings);

// Bounds of one run. The output is read until the child closes it; a child
// that keeps it open past outputTimeout, or writes more than maxOutputBytes,
// is ended (with its own children: it runs in a process group of its own).
// Once the output is closed the child has exitWait to end before it is ended.
struct YtdlpLimits {
    std::chrono::milliseconds outputTimeout{std::chrono::minutes(2)};
    std::chrono::milliseconds exitWait{std::chrono::seconds(30)};
    size_t maxOutputBytes = 64u << 20;
};
// Limits for the jobs that run yt-dlp.
YtdlpLimits SearchLimits();    // a search
YtdlpLimits ListingLimits();   // a playlist listing
YtdlpLimits DownloadLimits();  // a cache fill or a download: long, ended by a cancel

struct YtdlpResult {
    bool started = false;
    bool timedOut = false;   // ended for keeping its output open too long
    bool cancelled = false;  // ended by the thread's cancel token
    bool tooMuch = false;    // ended for writing more than the limit
    int exitStatus = -1;     // -1: ended by a signal (or not started)
    // Standard output and standard error together, as UTF-8 (zero bytes
    // dropped, broken sequences repaired).
    std::string output;
    bool succeeded() const { return started && !timedOut && !cancelled && !tooMuch && exitStatus == 0; }
};

// Runs yt-dlp with these arguments. Not started (and nothing done) when yt-dlp
// is unavailable. Blocks; ends early when the thread's cancel token (see
// platform/Http.h, CancelScope) is cancelled. Any thread.
YtdlpResult RunYtdlp(const std::vector<std::string>& arguments, const YtdlpLimits& limits = {});
// The same for a program named by its path.
YtdlpResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const YtdlpLimits& limits = {});

// text without the characters " % & < > ^ |.
std::string StripCommandChars(std::string_view text);

// Help > Test YouTube playback: where yt-dlp was looked for when it is
// missing; otherwise its version, the video engine and the log file.
void TestYoutubePlayback();

}  // namespace tav
