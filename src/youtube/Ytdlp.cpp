/*
 * Finds, records and runs the yt-dlp program, and checks it for the Help menu. The path in use is
 * one mutex-guarded string: LocateYtdlp or SetYtdlpPath writes it, and any thread reads it through
 * YtdlpPath. RunYtdlp checks that the path is still runnable and hands it to RunProgram.
 * RunProgram spawns the child in a process group of its own, with standard output and error joined
 * on one pipe, and reads that pipe under the thread's cancel token, a deadline and a byte limit.
 * It then collects the exit status through Reap, which calls EndGroup when the child has to be
 * ended. TestYoutubePlayback runs the same path with tight limits on "--version" and reports the
 * result in a message box.
 */
#include "youtube/Ytdlp.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/Log.h"
#include "i18n/Translate.h"
#include "platform/Http.h"
#include "platform/Paths.h"
#include "platform/Ui.h"
#include "platform/Utf8.h"
#include "storage/AppSettings.h"
#include "video/VideoEngine.h"

// Handed to posix_spawn, so the child gets this process's environment as it is.
extern char** environ;

namespace tav {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Guards gPath, which any thread may read while start-up or a self-update writes it.
std::mutex gPathMutex;
// Empty until LocateYtdlp or SetYtdlpPath sets it.
std::string gPath;

// Ends the child and everything it started (its process group).
void EndGroup(pid_t pid) {
    // The negative pid signals the whole group: the child was spawned as the leader of a new
    // group, so its group id is its pid, and programs it started are reached too.
    kill(-pid, SIGTERM);
    kill(pid, SIGTERM);
    // SIGTERM gets half a second, checked every 10 ms, before the group and the child get SIGKILL.
    const auto deadline = Clock::now() + milliseconds(500);
    while (Clock::now() < deadline) {
        // Any nonzero return stops the grace period: either the child has gone and is collected
        // here, or waitpid failed.
        if (waitpid(pid, nullptr, WNOHANG) != 0) {
            kill(-pid, SIGKILL);  // what it left behind
            return;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

// Waits up to `wait` for the child to end; ends it when it does not. Returns
// the wait status, or -1 when it is unknown.
int Reap(pid_t pid, milliseconds wait) {
    // A wait of zero makes one WNOHANG check and then ends the child at once.
    const auto deadline = Clock::now() + wait;
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // The raw wait status, for WIFEXITED and WEXITSTATUS in the caller.
        if (r == pid) return status;
        if (r < 0 && errno != EINTR) return -1;
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(milliseconds(10));
    }
    // Past the deadline the group is ended, then waited for without WNOHANG so the child leaves no
    // zombie.
    EndGroup(pid);
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return -1;  // it was ended: its own status says nothing
}

}  // namespace

// S_ISREG rules out folders, whose execute bit only means they can be searched; an empty path is
// refused before any system call.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string DataFolderPath() { return XdgDataHome() + "/tavrolune"; }

// Creates the folder, with any missing parents, on each call.
std::string DataFolder() {
    const std::string folder = DataFolderPath();
    MakeFolders(folder);
    return folder;
}

std::string YtdlpPath() {
    std::lock_guard lock(gPathMutex);
    return gPath;
}

void SetYtdlpPath(const std::string& path) {
    std::lock_guard lock(gPathMutex);
    gPath = path;
}

bool IsYtdlpAvailable() { return IsExecutableFile(YtdlpPath()); }

YtdlpPlaces CurrentYtdlpPlaces() {
    // An unset PATH becomes an empty search path, in which nothing is found.
    const char* path = std::getenv("PATH");
    return {DataFolderPath(), ExecutableFolder(), path ? path : ""};
}

std::string FindProgramOnPath(const std::string& name, const std::string& searchPath) {
    size_t start = 0;
    // Using <= lets a trailing ':' give one last empty entry. Example: "/usr/bin::/bin" yields
    // "/usr/bin", "" and "/bin", and the empty one is skipped.
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(':', start);
        if (end == std::string::npos) end = searchPath.size();
        const std::string folder = searchPath.substr(start, end - start);
        // An empty or relative entry would mean the current folder: not a
        // place to run programs from.
        if (!folder.empty() && folder[0] == '/') {
            // Avoids a doubled slash: "/opt/" and "/opt" both give "/opt/yt-dlp".
            const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
            if (IsExecutableFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::string FindYtdlp(const YtdlpPlaces& places) {
    // exeFolder already ends with "/", so "lib/yt-dlp" joins it directly.
    for (const std::string& candidate :
         {places.dataFolder + "/yt-dlp", places.exeFolder + "lib/yt-dlp", places.exeFolder + "yt-dlp"})
        if (IsExecutableFile(candidate)) return candidate;
    return FindProgramOnPath("yt-dlp", places.searchPath);
}

void LocateYtdlp(AppSettings& settings) {
    // An empty result, when nothing is found, clears both the live path and the setting.
    const std::string found = FindYtdlp(CurrentYtdlpPlaces());
    SetYtdlpPath(found);
    settings.youtube.YtdlpPath = found;
}

// The defaults: two minutes for output, 30 seconds to exit, 64 MiB.
YtdlpLimits SearchLimits() { return {}; }
YtdlpLimits ListingLimits() {
    YtdlpLimits l;
    l.outputTimeout = std::chrono::minutes(10);
    return l;
}
YtdlpLimits DownloadLimits() {
    YtdlpLimits l;
    l.outputTimeout = std::chrono::hours(3);
    return l;
}

YtdlpResult RunYtdlp(const std::vector<std::string>& arguments, const YtdlpLimits& limits) {
    const std::string path = YtdlpPath();
    // Checked again on every run, because the file may have gone since start-up; the result then
    // says not started.
    if (!IsExecutableFile(path)) return {};
    return RunProgram(path, arguments, limits);
}

YtdlpResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const YtdlpLimits& limits) {
    YtdlpResult result;
    int fds[2];
    // Close-on-exec on both ends keeps the pipe out of any other program this process starts; dup2
    // in the child gives fds 1 and 2 copies without that flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing to read: yt-dlp never waits for a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    // Descriptors from 3 up are closed in the child, including its inherited copy of fds[1], so
    // only the three standard ones stay open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // An empty mask and default handling for every signal, so the child inherits no blocked or
    // ignored signal from this process.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Group 0 makes the child the leader of a new group, which EndGroup relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    // posix_spawn takes char* const*, hence the const_cast; the strings are only read while the
    // call runs.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent's write end has to be closed, or read would never see end-of-file after the child
    // exits.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return result;
    }
    result.started = true;

    // The token of the calling thread; null means this run cannot be cancelled.
    const CancelToken* cancel = CurrentCancelToken();
    const auto deadline = Clock::now() + limits.outputTimeout;
    std::string raw;
    bool closed = false;
    char buffer[4096];
    while (!closed) {
        if (cancel && cancel->cancelled()) {
            result.cancelled = true;
            break;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            result.timedOut = true;
            break;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - now).count();
        pollfd p{fds[0], POLLIN, 0};
        // Each poll waits at most 100 ms, so a cancel is seen within that time. Example: with 40
        // ms left before the deadline, poll waits 40 ms.
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
        if (ready < 0 && errno != EINTR) break;
        // A timeout or an interrupted poll goes back round to the cancel and deadline checks.
        if (ready <= 0) continue;
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        // End-of-file comes once every write end is closed, the child's and those of any program
        // that inherited it.
        if (n == 0) {
            closed = true;
        } else if (n < 0) {
            if (errno != EINTR && errno != EAGAIN) break;
        } else {
            for (ssize_t i = 0; i < n; ++i)
                if (buffer[i] != '\0') raw += buffer[i];
            // Example: with the 64 KiB limit, a read that takes raw to 65540 bytes trims it to
            // 65536 and stops reading.
            if (raw.size() > limits.maxOutputBytes) {
                result.tooMuch = true;
                raw.resize(limits.maxOutputBytes);
                break;
            }
        }
    }
    close(fds[0]);
    // Any way out other than end-of-file (cancel, timeout, too much output, a read or poll error)
    // ends the group first and gives Reap no waiting time.
    if (!closed) EndGroup(pid);
    const int status = Reap(pid, closed ? limits.exitWait : milliseconds(0));
    // Without a normal exit, exitStatus stays -1.
    if (status != -1 && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    result.output = RepairUtf8(raw);
    return result;
}

std::string StripCommandChars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (std::string_view("\"%&<>^|").find(c) == std::string_view::npos) out += c;
    return out;
}

void TestYoutubePlayback() {
    const std::string caption = Translate("Test YouTube playback");
    const std::string path = YtdlpPath();
    if (!IsYtdlpAvailable()) {
        ShowMessageBox(Translate("yt-dlp not found.\n\nTavrolune looks for it in:\n") + "  - " + DataFolderPath() +
                           "/yt-dlp\n  - " + ExecutableFolder() + "lib/yt-dlp\n  - " + Translate("system PATH"),
                       BoxIcon::Warning, caption);
        return;
    }
    YtdlpLimits limits;
    limits.outputTimeout = std::chrono::seconds(20);
    limits.exitWait = std::chrono::seconds(10);
    // 64 KiB, because a version check prints one short line.
    limits.maxOutputBytes = 64u << 10;
    const YtdlpResult run = RunProgram(path, {"--version"}, limits);
    std::string version = run.output;
    // Trailing newlines, carriage returns and spaces are trimmed, so output of nothing but
    // whitespace ends up empty and counts as a failure.
    while (!version.empty() && (version.back() == '\n' || version.back() == '\r' || version.back() == ' '))
        version.pop_back();
    // A copy that starts but fails (a traceback, an interpreter too old) is not working.
    if (!run.succeeded() || version.empty()) {
        ShowMessageBox(Translate("yt-dlp is present but failed to run.\n\nPath: ") + path, BoxIcon::Error, caption);
        return;
    }
    ShowMessageBox(Translate("yt-dlp is working.\n\nPath: ") + path + "\n" + Translate("Version: ") + version + "\n\n" +
                       Translate("libmpv (for video / fallback): ") +
                       Translate(IsVideoEngineAvailable() ? "available" : "not available") + "\n" +
                       Translate("If a YouTube video still fails, check the log file at:\n") + LogFilePath(),
                   BoxIcon::Information, caption);
}

}  // namespace tav
