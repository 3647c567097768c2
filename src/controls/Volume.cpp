/*
 * Runs the volume, mute and output-device commands, each acting on the player and speaking the
 * outcome. SetVolume and the step helpers announce the level the player actually stored.
 * DeviceMenuItems builds the device menu, with ids of 5000 plus the device index.
 * SwitchOutputDevice saves the entry, the place and the playing state, releases the old output and
 * reopens the entry on the new one; if that output cannot start, it falls back to the default
 * device.
 */
#include "controls/Volume.h"

#include <cstdio>

#include "i18n/Translate.h"
#include "playback/engine/Engine.h"
#include "playlist/Core.h"
#include "speech/AnnouncementQueue.h"
#include "playlist/PlaylistState.h"

namespace tav {

using namespace engine;

void SetVolume(Player& player, float volume) {
    player.setVolume(volume);
    const AppSettings& settings = player.settings();
    if (settings.speech.Volume) {
        char text[64];
        // The percent is read back from the player's state, not from the requested value, so the
        // stored level is spoken; it is rounded to the nearest whole number, so 0.756 gives 76.
        std::snprintf(text, sizeof text, Translate("Volume %d%%").c_str(),
                      static_cast<int>(player.state().Volume * 100 + 0.5f));
        Speak(text);
    }
}

void VolumeUp(Player& player) {
    // SetVolume speaks the level the player keeps after the step is applied.
    SetVolume(player, player.state().Volume + player.settings().playback.VolumeStep);
}

void VolumeDown(Player& player) {
    SetVolume(player, player.state().Volume - player.settings().playback.VolumeStep);
}

void ToggleMute(Player& player) {
    player.setMuted(!player.muted());
    // muted() is read after the toggle, so the new state is announced.
    Speak(Translate(player.muted() ? "Muted" : "Unmuted"));
}

std::string DeviceDisplayName(const std::string& name) {
    // The audio library's own name for the one device of a driver that lists
    // none, and ours for the silent stand-in: words to translate, unlike the
    // names the system gives its devices.
    for (const char* own : {"System audio output device", "Default", "No sound"})
        if (name == own) return Translate(own);
    return name;
}

std::vector<DeviceMenuItem> DeviceMenuItems(const Player& player) {
    std::vector<DeviceMenuItem> items;
    DeviceInfo info;
    const int current = player.audio().deviceIndex();
    // Indices start at 1, and the scan stops at the first index GetDeviceInfo rejects or at 99;
    // disabled devices are skipped but do not end the scan.
    for (int i = 1; i < 100 && GetDeviceInfo(i, &info); ++i) {
        if (!info.enabled) continue;
        // The check mark goes to the current device, or to the system's default device when the
        // current index is -1.
        items.push_back({5000 + i, DeviceDisplayName(info.name), i == current || (current == -1 && info.isDefault)});
    }
    return items;
}

void SwitchToDevice(Core& core, int index) {
    if (index <= 0) return;
    DeviceInfo info;
    // The name is read before switching, for the setting and the announcement.
    const std::string name = GetDeviceInfo(index, &info) ? info.name : "";
    if (SwitchOutputDevice(core, index)) {
        core.player.audio().setDeviceIndex(index);
        core.settings.playback.DeviceName = name;
        SaveSettings(core);
        Speak(Translate("Switched to ") + DeviceDisplayName(name));
    } else {
        // The media was closed with the old output and is not reopened.
        core.player.notifyTrackChanged();
        Speak(Translate("Failed to switch audio device"));
    }
}

bool SwitchOutputDevice(Core& core, int index) {
    Player& player = core.player;
    AudioBackend& audio = player.audio();
    // Playing state, place and current entry are captured before the release, since the stream is
    // gone afterwards.
    const bool wasPlaying = audio.playing();
    double pos = 0;
    std::string path;
    if (audio.loaded()) {
        pos = audio.position();
        const Playlist& pl = core.playlist;
        if (pl.validIndex(pl.current)) path = pl.entries[static_cast<size_t>(pl.current)];
        audio.release();
        audio.destroyTempo();
    }
    audio.freeOutputOnly();
    // Success returns true even when the entry cannot be reopened; if nothing was loaded before,
    // path stays empty and nothing is opened.
    if (audio.initOutputOnly(index)) {
        audio.setDeviceIndex(index);
        DeviceInfo info;
        core.settings.playback.DeviceName = GetDeviceInfo(index, &info) ? info.name : "";
        OpenOptions options;
        options.moreToTry = core.playlist.size() >= 2;
        if (!path.empty() && player.open(path, options) && audio.loaded()) {
            // The place overrides any resume position; no rewind on this pause.
            player.seekTo(pos);
            if (!wasPlaying) {
                // Paused directly on the stream rather than through the player, and listeners are
                // then told the state changed.
                ChannelPause(player.session().playStream);
                player.notifyStateChanged();
            }
        }
        return true;
    }
    // On failure the default device (-1) is tried, unless it was the one that failed; the saved
    // name is then cleared, and false is still returned.
    if (index != -1 && audio.initOutputOnly(-1)) {
        audio.setDeviceIndex(-1);
        core.settings.playback.DeviceName.clear();
    }
    return false;
}

}  // namespace tav
