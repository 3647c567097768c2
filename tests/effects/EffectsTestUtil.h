#pragma once
// What the effect tests share: the player on its "No sound" device with the
// effect state back at its defaults, generated media, and measurements of
// the rendered signal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fixtures.h"
#include "Player.h"
#include "Signal.h"

namespace tavtest {

// A float WAV made by ffmpeg's aevalsrc from one expression per channel
// ("0.5*sin(2*PI*440*t)", or "L|R"); "," inside an expression must be "\,".
std::string Generate(const TempDir& dir, const std::string& name, const std::string& expr, double seconds,
                     int rate = 44100);

// Every effect off, every parameter at its default, the cycle at Volume.
void ResetEffectState();

// Runs a command as the window's dispatch does.
void Dispatch(int id);

class EffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(player.started());
        ResetEffectState();
    }
    // Opens the file with the effect state as it is now and renders seconds.
    Audio Render(const std::string& file, double seconds);

    OfflinePlayer player;
};

// The level of a frame range of one channel, in dB relative to full scale (RMS).
double LevelDb(const Audio& a, int channel, double fromSeconds, double toSeconds);
// Largest absolute sample of one channel over a range.
double PeakOf(const Audio& a, int channel, double fromSeconds, double toSeconds);
bool AllFinite(const Audio& a);

}  // namespace tavtest
