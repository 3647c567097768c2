/*
 * Turns the shell's open commands into playlist changes and starts playback, and opens files or
 * addresses with the desktop. Each open command either loads a folder or goes through
 * ReplacePlaylistAndStart, and both set the current index to -1 before StartTrackFromShell starts
 * a track and writes a test-log line. OpenWithDesktop runs xdg-open as a child process. It reports
 * failure through its callback: on the calling thread when the spawn itself fails, and on the UI
 * thread when xdg-open later exits non-zero.
 */
#include "app/ShellActions.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "app/Arguments.h"
#include "app/ShellMessages.h"
#include "app/TestLog.h"
#include "platform/Paths.h"
#include "playback/Transport.h"
#include "playlist/FolderScan.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "storage/AppSettings.h"

// Passed to posix_spawnp so that xdg-open inherits this process's environment.
extern "C" char** environ;

namespace tav {

void StartTrackFromShell(int index) {
    if (TestLogEnabled()) {
        // Tab-separated: the index, then every playlist entry, logged before the start so the line
        // shows the list StartTrack is given.
        std::string line = "starttrack\t" + std::to_string(index);
        for (const std::string& e : ThePlaylist().entries) line += "\t" + e;
        TestLogLine(line);
    }
    StartTrack(index, true);
}

void ReplacePlaylistAndStart(std::vector<std::string> entries, int startIndex) {
    Playlist& pl = ThePlaylist();
    pl.entries = std::move(entries);
    // No entry is current until StartTrackFromShell picks one; an empty list starts nothing.
    pl.current = -1;
    if (!pl.entries.empty()) StartTrackFromShell(startIndex);
}

void OpenRecentEntry(int index) {
    const RecentFiles& recent = TheRecentFiles();
    // An index outside the recent list, negative or too large, does nothing.
    if (index < 0 || index >= static_cast<int>(recent.entries.size())) return;
    ReplacePlaylistAndStart({recent.entries[static_cast<size_t>(index)]}, 0);
}

void OpenUrlEntry(const std::string& text) {
    if (text.empty()) return;
    ReplacePlaylistAndStart({text}, 0);
}

void OpenChosenFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    Playlist& pl = ThePlaylist();
    // A single file that is not a playlist, with LoadFolder on, replaces the playlist with its
    // folder and starts at the index LoadFolderOfFile reports for that file.
    if (paths.size() == 1 && !IsPlaylistFile(paths[0]) && Settings().playback.LoadFolder) {
        pl.entries.clear();
        pl.current = -1;
        const int index = LoadFolderOfFile(paths[0], pl);
        if (!pl.entries.empty()) StartTrackFromShell(index);
        return;
    }
    std::vector<std::string> entries;
    bool playlistGiven = false;
    for (const std::string& p : paths) {
        std::vector<std::string> e = EntriesOfFile(p);
        // Remembered so an empty result from a playlist can be told apart from plain files.
        playlistGiven = playlistGiven || IsPlaylistFile(p);
        entries.insert(entries.end(), std::make_move_iterator(e.begin()), std::make_move_iterator(e.end()));
    }
    if (entries.empty() && playlistGiven) {
        // Nothing came in: the playlist stays as it was.
        SayNoPlayableEntries();
        return;
    }
    ReplacePlaylistAndStart(std::move(entries), 0);
}

bool IsUrlPrefill(const std::string& text) {
    return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://");
}

std::string ReadmePath() {
    const std::string exe = ExecutableFolder();
    // With exe "/opt/t/bin/", this is "/opt/t/bin/docs/readme.txt", then
    // "/opt/t/bin/../share/doc/tavrolune/readme.txt".
    const std::string local = exe + "docs/readme.txt";
    if (PathExists(local)) return local;
    const std::string installed = exe + "../share/doc/tavrolune/readme.txt";
    if (PathExists(installed)) return installed;
    return local;
}

bool OpenWithDesktop(const std::string& path, std::function<void()> onFailure) {
    // URLs skip the existence check because they are not local paths.
    if (!IsUrl(path) && !PathExists(path)) {
        if (onFailure) onFailure();
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard input is /dev/null, so neither xdg-open nor the viewer reads the
    // player's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const char* argv[] = {"xdg-open", path.c_str(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (onFailure) onFailure();
        return false;
    }
    // xdg-open may run for as long as the viewer it starts: wait on a thread of
    // its own and report a failure back to the UI thread.
    std::thread([pid, onFailure = std::move(onFailure)] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!ok && onFailure) CallOnUi(onFailure);
    }).detach();
    // True only means xdg-open was started; a later failure arrives through onFailure.
    return true;
}

}  // namespace tav
