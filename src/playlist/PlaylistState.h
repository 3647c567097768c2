#pragma once
// The playlist kept in the settings file across restarts (sections State and
// Playlist), and the settings saved with the recent files.
#include <functional>
#include <string>

namespace tav {

struct AppSettings;
struct Core;
struct Playlist;
class Player;

// How a restored entry is opened and positioned.
struct PlaylistMedia {
    std::function<bool(const std::string& location)> open;
    std::function<bool()> hasKnownLength;  // false for a live stream
    std::function<void(double seconds)> seek;
    std::function<double()> position;  // seconds heard of the current media
};
// Through the player: its open, the audio's known length, its seek and position.
PlaylistMedia MediaOf(Player& player);

// With RememberState: refills the playlist from State/Playlist, opens the
// saved entry and seeks to the saved position (not in a live stream).
void LoadPlaylistState(Playlist& playlist, const AppSettings& settings, const PlaylistMedia& media);
void LoadPlaylistState(Core& core);
// Writes the State and Playlist sections (only the counters and an empty
// LastFile without RememberState).
bool SavePlaylistState(const Playlist& playlist, const AppSettings& settings, const PlaylistMedia& media);
bool SavePlaylistState(Core& core);

// The settings file's preferences, the player's state, the stored DSP state and
// the recent files, from core.
bool SaveSettings(const Core& core);

}  // namespace tav
