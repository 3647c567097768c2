/*
 * Shared helpers for the effect tests: Generate has ffmpeg turn an aevalsrc expression into a
 * 32-bit float PCM file, and ResetEffectState returns the current player's chain, parameters,
 * reverb choice, DSP flags, effect settings and stored DSP state to their defaults. Render opens a
 * file on the current player and renders it through the fixture's player, and the level helpers
 * turn a range in seconds into a frame range of one channel.
 */
#include "EffectsTestUtil.h"

#include <cmath>

#include "app/Commands.h"
#include "effects/EffectChain.h"
#include "controls/EffectControls.h"
#include "playback/AudioBackend.h"
#include "storage/AppSettings.h"
#include "storage/Settings.h"
#include "TestState.h"

namespace tavtest {

std::string Generate(const TempDir& dir, const std::string& name, const std::string& expr, double seconds,
                     int rate) {
    const std::string out = dir.file(name);
    const bool ok = Ffmpeg({"-f", "lavfi", "-i",
                            "aevalsrc=" + expr + ":s=" + std::to_string(rate) + ":d=" + std::to_string(seconds),
                            "-c:a", "pcm_f32le", out});
    // An empty path marks a failed ffmpeg run, so callers get no file name back.
    return ok ? out : "";
}

void ResetEffectState() {
    CurrentEffects().removeChain();
    tav::ResetEffectParameters(CurrentPlayer());
    CurrentEffects().setReverbChoice(0);
    for (int i = 0; i < tav::kDspEffectCount; ++i) CurrentEffects().setDspEnabled(i, false);
    const tav::AppSettings::Effects defaults;
    tav::Settings().effects = defaults;
    CurrentEffects().stored() = tav::StoredDspSettings{};
}

Audio EffectsTest::Render(const std::string& file, double seconds) {
    EXPECT_TRUE(CurrentPlayer().open(file)) << file;
    return player.render(seconds);
}

double LevelDb(const Audio& a, int channel, double fromSeconds, double toSeconds) {
    // Frames are the seconds times the rate, truncated: 0.5 s at 44100 Hz starts at frame 22050.
    const auto x = a.channel(channel, static_cast<size_t>(fromSeconds * a.rate), static_cast<size_t>(toSeconds * a.rate));
    return Db(Rms(x));
}

double PeakOf(const Audio& a, int channel, double fromSeconds, double toSeconds) {
    return Peak(a.channel(channel, static_cast<size_t>(fromSeconds * a.rate), static_cast<size_t>(toSeconds * a.rate)));
}

bool AllFinite(const Audio& a) {
    for (float s : a.samples)
        if (!std::isfinite(s)) return false;
    return true;
}

void Dispatch(int id) { tav::CommandDispatcher(CurrentCore()).dispatch(tav::CommandOf(id)); }

}  // namespace tavtest
