/*
 * Replaces the playlist from what the shell or user opens, such as a recent file, a typed address,
 * or chosen files, folders and playlist files, then starts playing. Most paths end in
 * ReplacePlaylistAndStart. A lone file with LoadFolder on goes through LoadFolderOfFile instead.
 * Both start playback through StartTrackFromShell, which first writes the index and the new
 * playlist to the test log when that log is on.
 */
#include "playlist/OpenEntries.h"

#include <filesystem>

#include "i18n/Translate.h"
#include "platform/TestLog.h"
#include "platform/Url.h"
#include "playlist/Core.h"
#include "playlist/FolderScan.h"
#include "playlist/Navigation.h"
#include "playlist/PlaylistFiles.h"
#include "speech/AnnouncementQueue.h"

namespace tav {

void StartTrackFromShell(Core& core, int index) {
    if (TestLogEnabled()) {
        // The index and every entry are logged on one tab-separated line.
        std::string line = "starttrack\t" + std::to_string(index);
        for (const std::string& e : core.playlist.entries) line += "\t" + e;
        TestLogLine(line);
    }
    StartTrack(core, index, true);
}

void ReplacePlaylistAndStart(Core& core, std::vector<std::string> entries, int startIndex) {
    Playlist& pl = core.playlist;
    pl.entries = std::move(entries);
    pl.current = -1;
    // An empty new list clears the playlist and starts nothing.
    if (!pl.entries.empty()) StartTrackFromShell(core, startIndex);
}

void OpenRecentEntry(Core& core, int index) {
    const RecentFiles& recent = core.recent;
    // An index outside the recent list is ignored.
    if (index < 0 || index >= static_cast<int>(recent.entries.size())) return;
    ReplacePlaylistAndStart(core, {recent.entries[static_cast<size_t>(index)]}, 0);
}

void OpenUrlEntry(Core& core, const std::string& text) {
    if (text.empty()) return;
    ReplacePlaylistAndStart(core, {WithLowerScheme(text)}, 0);
}

std::vector<std::string> EntriesOfFile(const std::string& path) {
    if (IsPlaylistFile(path)) return ReadPlaylistFile(path);
    std::error_code ec;
    // The error_code form means a path that cannot be checked counts as not a folder and is kept
    // as a single entry.
    if (std::filesystem::is_directory(path, ec)) {
        std::vector<std::string> files;
        ScanFolder(path, files);
        return files;
    }
    return {path};
}

void OpenChosenFiles(Core& core, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    Playlist& pl = core.playlist;
    // A single non-playlist file with LoadFolder set opens its whole folder, starting at that
    // file's place.
    if (paths.size() == 1 && !IsPlaylistFile(paths[0]) && core.settings.playback.LoadFolder) {
        pl.entries.clear();
        pl.current = -1;
        const int index = LoadFolderOfFile(paths[0], pl);
        if (!pl.entries.empty()) StartTrackFromShell(core, index);
        return;
    }
    std::vector<std::string> entries;
    bool playlistGiven = false;
    for (const std::string& p : paths) {
        std::vector<std::string> e = EntriesOfFile(p);
        playlistGiven = playlistGiven || IsPlaylistFile(p);
        entries.insert(entries.end(), std::make_move_iterator(e.begin()), std::make_move_iterator(e.end()));
    }
    // Only a selection that includes a playlist file and yields nothing keeps the old playlist.
    // Plain files or folders that add nothing still replace it with an empty list.
    if (entries.empty() && playlistGiven) {
        // Nothing came in: the playlist stays as it was.
        SayNoPlayableEntries();
        return;
    }
    ReplacePlaylistAndStart(core, std::move(entries), 0);
}

void SayNoPlayableEntries() { Speak(Translate("The playlist file holds no playable entries")); }

}  // namespace tav
