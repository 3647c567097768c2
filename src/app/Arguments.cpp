/*
 * Collects the command-line arguments that name existing paths and makes them absolute, decides
 * whether a second start hands its files to a running instance, and appends the files to the
 * playlist. AddCommandLineFiles leaves a result in a file-local flag, and
 * CommandLineGaveOnlyEmptyPlaylists reads it, so that answer only means something after
 * AddCommandLineFiles has run.
 */
#include "app/Arguments.h"
#include "playlist/OpenEntries.h"

#include <filesystem>

#include "platform/Paths.h"
#include "playlist/FolderScan.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "storage/IniFile.h"
#include "storage/SettingsSchema.h"

namespace tav {

// An empty path, an already absolute path and any path std::filesystem::absolute fails on come
// back unchanged. Otherwise lexically_normal folds "." and "..": for example, "a/../b.mp3" run
// from /home/u becomes /home/u/b.mp3.
std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    if (ec) return path;
    return abs.lexically_normal().string();
}

std::vector<std::string> ExistingArguments(int argc, const char* const* argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        std::string arg = argv[i];
        if (PathExists(arg)) files.push_back(AbsolutePath(arg));
    }
    return files;
}

bool ShouldHandOver(bool allowMultipleInstances, bool anyFile) {
    return !allowMultipleInstances || anyFile;
}

bool ReadAllowMultipleInstances(const std::string& settingsPath) {
    IniFile ini;
    ini.load(settingsPath);
    AppSettings settings;
    if (const SettingRow* row = FindSetting<&AppSettings::Playback::AllowMultipleInstances>())
        ReadSettingRow(ini, *row, {&settings});
    return settings.playback.AllowMultipleInstances;
}

namespace {
bool gOnlyEmptyPlaylists = false;
}  // namespace

void AddCommandLineFiles(Playlist& pl, const std::vector<std::string>& files) {
    bool playlistGiven = false;
    for (const std::string& f : files) {
        std::vector<std::string> entries = EntriesOfFile(f);
        playlistGiven = playlistGiven || IsPlaylistFile(f);
        pl.entries.insert(pl.entries.end(), entries.begin(), entries.end());
    }
    // The flag is recomputed on each call from the whole playlist, including entries that were
    // there before the call.
    gOnlyEmptyPlaylists = playlistGiven && pl.entries.empty();
}

bool CommandLineGaveOnlyEmptyPlaylists() { return gOnlyEmptyPlaylists; }

}  // namespace tav
