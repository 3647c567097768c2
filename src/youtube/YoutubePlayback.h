#pragma once
// Playing a YouTube video as audio, through the audio engine so that tempo,
// pitch and the effects apply: from the cache when the file is there; else
// streamed through the video engine (picture off) while the same audio is
// fetched into the cache, switching over at the same position when it is
// ready; without a video engine, fetched first and then played. The fetch
// runs beside the user interface, which stays usable meanwhile. UI thread.
#include <string>

namespace tav {

class Player;

namespace msg {
// The background fetch of a streamed video's audio has finished.
struct YoutubeCached {
    std::string id;
};
}  // namespace msg

// The one way YouTube items are played: the dialog's results, pasted
// addresses and playlists. True when playback started or is on its way.
bool PlayYoutube(Player& player, const std::string& id);

// msg::YoutubeCached: the stream's background fetch has finished; playback moves
// to the cached file when the switch is still wanted.
void SwitchStreamToCache(Player& player, const std::string& id);

// A stream is waiting for its cached file (tests).
bool YoutubeSwitchPending();

}  // namespace tav
