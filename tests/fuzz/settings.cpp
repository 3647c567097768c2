// The settings file as the program loads it: the preferences and the player
// state with their ranges, the stored effect state, the recent files, the
// hotkeys, and the playlist state, which a save then writes back whole.
#include <algorithm>

#include "FuzzSupport.h"
#include "effects/StoredDsp.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistState.h"
#include "storage/AppSettings.h"
#include "storage/Settings.h"

using tavfuzz::Require;

namespace {

bool Within(float v, float lo, float hi) { return v >= lo && v <= hi; }
bool Within(int v, int lo, int hi) { return v >= lo && v <= hi; }

void CheckRecord(const tav::AppSettings& s, const tav::PlayerState& state) {
    const auto& p = s.playback;
    Require(p.RewindOnPauseMs >= 0, "RewindOnPauseMs");
    Require(Within(p.VolumeStep, 0.01f, 0.25f), "VolumeStep");
    Require(Within(state.Volume, 0.0f, p.AllowAmplify ? 4.0f : 1.0f), "Volume");
    Require(Within(state.Pitch, -12.0f, 12.0f) && Within(state.Tempo, -75.0f, 200.0f) &&
                Within(state.Rate, 0.25f, 4.0f),
            "Pitch, Tempo, Rate");
    Require(Within(state.RepeatMode, 0, 2), "RepeatMode");
    Require(Within(s.advanced.BufferSize, 100, 5000) && Within(s.advanced.UpdatePeriod, 5, 500), "buffer");
    Require(Within(s.advanced.TempoAlgorithm, 0, 2), "TempoAlgorithm");
    Require(tav::IsSeekUnitEnabled(s, state.CurrentSeek) || state.CurrentSeek == 1, "current unit");
    Require(Within(state.CurrentEffect, 0, 3), "current effect");
    Require(Within(s.midi.MaxVoices, 1, 1000) && Within(s.recording.Format, 0, 3), "MIDI, recording");
    Require(s.general.Language.size() <= 7 * 4, "Language");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = tavfuzz::Text(data, size);
    tav::IniFile ini;
    ini.parse(text);

    tav::AppSettings s;
    tav::PlayerState state;
    tav::ReadSettings(ini, s, state);
    CheckRecord(s, state);
    tav::StoredDspSettings dsp;
    std::vector<std::string> recent;
    tav::ReadDspSettings(ini, dsp, recent);
    Require(recent.size() <= 10, "at most ten recent files");
    tav::HotkeyList hotkeys;
    tav::ReadHotkeys(ini, hotkeys);
    for (const auto& h : hotkeys.items) Require(Within(h.action, 0, tav::HotkeyList::kActionCount - 1), "action");

    // Written back and read again, the record is the same.
    tav::IniFile saved;
    tav::WriteSettings(saved, s, state);
    tav::AppSettings again;
    tav::PlayerState stateAgain;
    tav::ReadSettings(saved, again, stateAgain);
    tav::IniFile savedAgain;
    tav::WriteSettings(savedAgain, again, stateAgain);
    Require(savedAgain.serialize() == saved.serialize(), "settings read back as saved");

    // The playlist state: load, save, load again gives the same playlist.
    static const std::string path = tavfuzz::ScratchFile("Tavrolune.ini");
    static const bool once = [] {
        tav::UseSettingsFile(path);
        return true;
    }();
    (void)once;
    static const tav::PlaylistMedia kNoMedia{[](const std::string&) { return false; }, [] { return false; },
                                             [](double) {}, [] { return 0.0; }};
    tav::AppSettings settings;
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    settings.playback.RememberState = true;
    tav::Playlist loaded;
    tav::LoadPlaylistState(loaded, settings, kNoMedia);
    tav::Playlist first = loaded;
    // The file cannot hold a line break inside a value: it is written as a space.
    for (std::string& e : first.entries) std::replace_if(e.begin(), e.end(), [](char c) { return c == '\r'; }, ' ');
    for (const std::string& e : first.entries) Require(!e.empty() && e.size() <= 2047 * 4, "entry size");
    if (tav::SavePlaylistState(loaded, settings, kNoMedia)) {
        tav::Playlist second;
        tav::LoadPlaylistState(second, settings, kNoMedia);
        Require(second.entries == first.entries, "the playlist reads back as saved");
        Require(second.current == first.current, "the current entry reads back as saved");
    }
    return 0;
}
