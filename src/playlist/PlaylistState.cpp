#include "playlist/PlaylistState.h"

#include "platform/Log.h"
#include "playlist/Core.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"

namespace tav {

namespace {

// Room kept free in the settings file beyond the playlist state, for the
// sections other saves write (presets, hotkeys, settings).
constexpr size_t kStateMarginBytes = 4u << 20;

}  // namespace

PlaylistMedia MediaOf(Player& player) {
    PlaylistMedia m;
    m.open = [&player](const std::string& location) { return player.open(location); };
    m.hasKnownLength = [&player] {
        const AudioBackend& audio = player.audio();
        return audio.loaded() && !audio.live() && audio.length() > 0;
    };
    // The seek of the seeking commands: clamped, and the views show the new place.
    m.seek = [&player](double seconds) { player.seekTo(seconds); };
    m.position = [&player] { return player.position(); };
    return m;
}

void LoadPlaylistState(Playlist& pl, const AppSettings& settings, const PlaylistMedia& media) {
    if (!settings.playback.RememberState) return;
    IniFile ini;
    ini.load(ActiveSettingsPath());
    const int count = ReadInt(ini, "State", "TrackCount", 0);
    int current = ReadInt(ini, "State", "CurrentTrack", 0);

    pl.entries.clear();
    pl.current = -1;
    for (auto& [index, value] : IndexedValues(ini, "Playlist", "Track", count)) {
        std::string location = StoredText(std::move(value), kLocationChars);
        if (!location.empty()) pl.entries.push_back(std::move(location));
    }
    if (!pl.entries.empty()) {
        if (!pl.validIndex(current)) current = 0;
    } else {
        std::string last = ReadText(ini, "State", "LastFile", "", kLocationChars);
        if (last.empty()) return;
        pl.entries.push_back(std::move(last));
        current = 0;
    }
    pl.current = current;

    if (!media.open(pl.entries[static_cast<size_t>(current)])) return;
    if (!media.hasKnownLength()) return;
    const double position = ReadDecimal(ini, "State", "LastPosition", "0");
    if (position > 0) media.seek(position);
}

bool SavePlaylistState(const Playlist& pl, const AppSettings& settings, const PlaylistMedia& media) {
    const std::string path = ActiveSettingsPath();
    IniFile ini;
    if (!LoadForUpdate(ini, path, "Playlist state")) return false;
    ini.clearSection("Playlist");
    if (settings.playback.RememberState) {
        // The file must stay readable whole: entries go in while the file
        // stays below the reader's cap (a playlist of hundreds of thousands
        // of entries fits); beyond that the rest of the list is not saved,
        // rather than the file becoming one that cannot be read back.
        ini.setInt("State", "TrackCount", pl.size());
        ini.setInt("State", "CurrentTrack", pl.current);
        const size_t base = ini.serialize().size() + kLocationChars * 4 + 64;  // LastFile and LastPosition to come
        size_t room = IniFile::kMaxFileBytes > base + kStateMarginBytes
                          ? IniFile::kMaxFileBytes - base - kStateMarginBytes : 0;
        int saved = 0;
        for (; saved < pl.size(); ++saved) {
            const std::string key = "Track" + std::to_string(saved);
            const std::string& entry = pl.entries[static_cast<size_t>(saved)];
            const size_t line = key.size() + entry.size() + 2;
            if (line > room) break;
            room -= line;
            ini.setString("Playlist", key, entry);
        }
        if (saved < pl.size()) {
            ini.setInt("State", "TrackCount", saved);
            WriteLog("SETTINGS", "Playlist state: " + std::to_string(saved) + " of " + std::to_string(pl.size()) +
                                     " entries saved; the rest would pass the settings file's size limit");
        }
        if (pl.validIndex(pl.current)) {
            ini.setString("State", "LastFile", pl.entries[static_cast<size_t>(pl.current)]);
            ini.setString("State", "LastPosition", FormatFixed(media.position(), 2));
        } else {
            ini.setString("State", "LastFile", "");
            ini.setString("State", "LastPosition", "0");
        }
    } else {
        ini.setString("State", "LastFile", "");
        ini.setString("State", "LastPosition", "0");
        ini.setString("State", "TrackCount", "0");
        ini.setString("State", "CurrentTrack", "0");
    }
    return SaveLogged(ini, path, "Playlist state");
}

void LoadPlaylistState(Core& core) { LoadPlaylistState(core.playlist, core.settings, MediaOf(core.player)); }

bool SavePlaylistState(Core& core) { return SavePlaylistState(core.playlist, core.settings, MediaOf(core.player)); }

bool SaveSettings(const Core& core) {
    return SaveSettings(core.settings, core.player.state(), core.player.effects().stored(), core.recent.entries);
}

}  // namespace tav
