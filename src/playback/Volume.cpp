/*
 * Sets the master volume, mute and output device from the settings and the session. Volume and
 * mute go out through PublishVolume, pass to the video engine while video plays, and are set as a
 * stream attribute only in legacy volume mode. Switching devices releases the current audio and
 * rebuilds the output on the chosen device. It then reopens the same entry at the same position,
 * or falls back to device index -1 when the new device fails.
 */
#include "playback/Volume.h"

#include <algorithm>
#include <cstdio>

#include "effects/EffectChain.h"
#include "i18n/Translate.h"
#include "playback/AudioEngine.h"
#include "playback/PlaybackSession.h"
#include "playback/engine/Engine.h"
#include "playback/tempo/TempoProcessor.h"
#include "platform/Ui.h"
#include "playlist/Playlist.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"
#include "storage/Settings.h"
#include "video/VideoEngine.h"

namespace tav {

using namespace engine;

namespace {

// The volume ranges from 0 to 1, or from 0 to 4 when amplifying is allowed.
float Limit() { return Settings().playback.AllowAmplify ? 4.0f : 1.0f; }

void ApplyLegacyVolume() {
    const PlaybackSession& s = Session();
    const float v = Settings().playback.Volume;
    // The legacy attribute is the square of the volume: 0.5 gives 0.25, and mute gives 0.
    if (Settings().advanced.LegacyVolume && s.playStream)
        ChannelSetAttribute(s.playStream, kAttribVol, s.muted ? 0.0f : v * v);
}

}  // namespace

void ApplyMasterVolume(float volume) {
    auto& p = Settings().playback;
    p.Volume = std::clamp(volume, 0.0f, Limit());
    PublishVolume();
    if (Session().mediaKind == MediaKind::Video) VideoSetVolume(p.Volume);
    ApplyLegacyVolume();
}

void SetVolume(float volume) {
    ApplyMasterVolume(volume);
    const auto& p = Settings().playback;
    if (Settings().speech.Volume) {
        char text[64];
        // Rounds to the nearest percent: 0.456 is spoken as 46%.
        std::snprintf(text, sizeof text, Translate("Volume %d%%").c_str(), static_cast<int>(p.Volume * 100 + 0.5f));
        Speak(text);
    }
    RefreshStatusBar();
}

// A step past either end is clamped by ApplyMasterVolume.
void VolumeUp() { SetVolume(Settings().playback.Volume + Settings().playback.VolumeStep); }
void VolumeDown() { SetVolume(Settings().playback.Volume - Settings().playback.VolumeStep); }

void ToggleMute() {
    PlaybackSession& s = Session();
    s.muted = !s.muted;
    PublishVolume();
    if (s.mediaKind == MediaKind::Video) VideoSetMute(s.muted);
    ApplyLegacyVolume();
    Speak(Translate(s.muted ? "Muted" : "Unmuted"));
    RefreshStatusBar();
}

std::string DeviceDisplayName(const std::string& name) {
    // The audio library's own name for the one device of a driver that lists
    // none, and ours for the silent stand-in: words to translate, unlike the
    // names the system gives its devices.
    for (const char* own : {"System audio output device", "Default", "No sound"})
        if (name == own) return Translate(own);
    return name;
}

std::vector<DeviceMenuItem> DeviceMenuItems() {
    std::vector<DeviceMenuItem> items;
    DeviceInfo info;
    const int current = CurrentDeviceIndex();
    // Indices start at 1 and stop at the first missing device or at 99; disabled devices are
    // skipped, and with no current index (-1) the default device is the one checked.
    for (int i = 1; i < 100 && GetDeviceInfo(i, &info); ++i) {
        if (!info.enabled) continue;
        items.push_back({5000 + i, DeviceDisplayName(info.name), i == current || (current == -1 && info.isDefault)});
    }
    return items;
}

void SwitchToDevice(int index) {
    if (index <= 0) return;
    DeviceInfo info;
    // The name is read before switching.
    const std::string name = GetDeviceInfo(index, &info) ? info.name : "";
    if (SwitchOutputDevice(index)) {
        SetCurrentDeviceIndex(index);
        Settings().playback.DeviceName = name;
        SaveSettings();
        Speak(Translate("Switched to ") + DeviceDisplayName(name));
    } else {
        // The media was closed with the old output and is not reopened.
        RefreshWindowTitle();
        RefreshStatusBar();
        Speak(Translate("Failed to switch audio device"));
    }
}

// True once the new output is up, even if the entry cannot be reopened. On failure it tries index
// -1 and clears the saved name, but still returns false, leaving any media closed.
bool SwitchOutputDevice(int index) {
    PlaybackSession& s = Session();
    const bool wasPlaying = s.playStream && ChannelIsActive(s.playStream) == kPlaying;
    double pos = 0;
    std::string path;
    if (s.playStream) {
        TempoProcessor* tp = CurrentTempoProcessor();
        // The position comes from the tempo processor, and is 0 without an active one.
        pos = tp && tp->isActive() ? tp->getPosition() : 0.0;
        const Playlist& pl = ThePlaylist();
        if (pl.validIndex(pl.current)) path = pl.entries[static_cast<size_t>(pl.current)];
        ReleaseAudio();
        DestroyTempoProcessor();
    }
    FreeOutputOnly();
    if (InitOutputOnly(index)) {
        SetCurrentDeviceIndex(index);
        DeviceInfo info;
        Settings().playback.DeviceName = GetDeviceInfo(index, &info) ? info.name : "";
        if (!path.empty() && OpenMedia(path) && s.playStream) {
            // The place overrides any resume position.
            if (TempoProcessor* tp = CurrentTempoProcessor(); tp && tp->isActive()) tp->seek(pos);
            if (!wasPlaying) ChannelPause(s.playStream);
            RefreshWindowTitle();
            RefreshStatusBar();
        }
        return true;
    }
    if (index != -1 && InitOutputOnly(-1)) {
        SetCurrentDeviceIndex(-1);
        Settings().playback.DeviceName.clear();
    }
    return false;
}

}  // namespace tav
