// Each effect measured on generated audio rendered through the player's own
// path (decoding, tempo stream, effect chain, mixer).
#include <gtest/gtest.h>

#include "Player.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "EffectsTestUtil.h"
#include "effects/EffectChain.h"
#include "controls/EffectControls.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "controls/Volume.h"
#include "playback/engine/Engine.h"
#include "storage/AppSettings.h"

using namespace tavtest;
namespace eng = tav::engine;

namespace {

class Dsp : public EffectsTest {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        tone60_ = Generate(*dir_, "60.wav", "0.1*sin(2*PI*60*t)", 3);
        tone5k_ = Generate(*dir_, "5k.wav", "0.1*sin(2*PI*5000*t)", 3);
        // Peak at -4 dBFS.
        loud_ = Generate(*dir_, "loud.wav", "0.631*sin(2*PI*1000*t)", 3);
        click_ = Generate(*dir_, "click.wav", "if(eq(n\\,22050)\\,0.8\\,0)", 2);
        stereo_ = Generate(*dir_, "stereo.wav", "0.4*sin(2*PI*300*t)|0.3*sin(2*PI*700*t+1)", 3);
        centre_ = Generate(*dir_, "centre.wav", "0.3*sin(2*PI*440*t)+0.1*sin(2*PI*1234*t)|0.3*sin(2*PI*440*t)+0.1*sin(2*PI*1234*t)", 3);
        side_ = Generate(*dir_, "side.wav", "0.3*sin(2*PI*440*t)|-0.3*sin(2*PI*440*t)", 3);
        // A burst of noise, then silence for the tail to ring out in.
        burst_ = Generate(*dir_, "burst.wav", "if(lt(t\\,0.3)\\,0.4*(random(0)-0.5)\\,0)", 6);
        noise_ = Generate(*dir_, "noise.wav", "if(lt(t\\,1)\\,0.5*(random(0)-0.5)\\,0)", 2);
    }
    static void TearDownTestSuite() { delete dir_; }

    static TempDir* dir_;
    static std::string tone60_, tone5k_, loud_, click_, stereo_, centre_, side_, burst_, noise_;
};
TempDir* Dsp::dir_ = nullptr;
std::string Dsp::tone60_, Dsp::tone5k_, Dsp::loud_, Dsp::click_, Dsp::stereo_, Dsp::centre_, Dsp::side_,
    Dsp::burst_, Dsp::noise_;

TEST_F(Dsp, EqualiserBandsAndPreamp) {
    const double plain60 = LevelDb(Render(tone60_, 3), 0, 1, 3);
    const double plain5k = LevelDb(Render(tone5k_, 3), 0, 1, 3);
    CurrentEffects().setDspEnabled(2, true);
    tav::SetEffectParam(CurrentPlayer(), 18, 12.0f);
    EXPECT_NEAR(LevelDb(Render(tone60_, 3), 0, 1, 3) - plain60, 12.0, 1.0);
    EXPECT_NEAR(LevelDb(Render(tone5k_, 3), 0, 1, 3) - plain5k, 0.0, 1.0);
    tav::SetEffectParam(CurrentPlayer(), 18, 0.0f);
    tav::SetEffectParam(CurrentPlayer(), 20, -12.0f);  // treble: the 5 kHz tone is on its skirt
    EXPECT_LT(LevelDb(Render(tone5k_, 3), 0, 1, 3) - plain5k, -3.0);
    tav::SetEffectParam(CurrentPlayer(), 20, 0.0f);
    tav::SetEffectParam(CurrentPlayer(), 17, -6.0f);
    EXPECT_NEAR(LevelDb(Render(tone5k_, 3), 0, 1, 3) - plain5k, -6.0, 0.05);
}

TEST_F(Dsp, CompressorBringsALoudToneDownAfterItsAttack) {
    const Audio plain = Render(loud_, 3);
    EXPECT_NEAR(Db(PeakOf(plain, 0, 1, 3)), -4.0, 0.05);
    CurrentEffects().setDspEnabled(3, true);  // 4:1 above -20 dB, attack 20 ms
    const Audio squeezed = Render(loud_, 3);
    EXPECT_NEAR(Db(PeakOf(squeezed, 0, 0.5, 3)), -16.0, 1.0);
    // Make-up gain lifts it back.
    tav::SetEffectParam(CurrentPlayer(), 25, 6.0f);
    EXPECT_NEAR(Db(PeakOf(Render(loud_, 3), 0, 0.5, 3)), -10.0, 1.0);
    // Below the threshold nothing changes.
    tav::SetEffectParam(CurrentPlayer(), 25, 0.0f);
    tav::SetEffectParam(CurrentPlayer(), 21, 0.0f);
    EXPECT_NEAR(Db(PeakOf(Render(loud_, 3), 0, 0.5, 3)), -4.0, 0.1);
}

TEST_F(Dsp, EchoRepeatsAClickAfterItsDelayAtTheMixLevel) {
    CurrentEffects().setDspEnabled(1, true);  // 300 ms, feedback 40 %, mix 30 %
    const Audio a = Render(click_, 2);
    const std::vector<float> left = a.channel(0);
    // The click itself, at the dry level.
    ASSERT_GT(left.size(), 22050u + 30000u);
    EXPECT_NEAR(left[22050], 0.8 * 0.7, 1e-3);
    size_t at = 0;
    float most = 0;
    for (size_t i = 22050 + 100; i < 22050 + 20000; ++i)
        if (std::fabs(left[i]) > most) {
            most = std::fabs(left[i]);
            at = i;
        }
    EXPECT_NEAR(static_cast<double>(at - 22050) / 44100.0, 0.300, 0.005);
    EXPECT_NEAR(most, 0.8 * 0.3, 1e-3);
    // The second repeat carries the feedback.
    EXPECT_NEAR(std::fabs(left[at + 13230]), 0.8 * 0.3 * 0.4, 1e-3);
}

TEST_F(Dsp, StereoWidthNarrowsToMidAndLeavesFullWidthUntouched) {
    const Audio plain = Render(stereo_, 2);
    CurrentEffects().setDspEnabled(4, true);
    const Audio full = Render(stereo_, 2);
    ASSERT_EQ(full.samples.size(), plain.samples.size());
    EXPECT_EQ(full.samples, plain.samples);  // 100 %: bit-identical
    tav::SetEffectParam(CurrentPlayer(), 26, 0.0f);
    const Audio mono = Render(stereo_, 2);
    ASSERT_EQ(mono.samples.size(), plain.samples.size());
    double worst = 0;
    for (size_t f = 0; f < plain.frames(); ++f) {
        const float mid = (plain.samples[2 * f] + plain.samples[2 * f + 1]) * 0.5f;
        worst = std::max({worst, static_cast<double>(std::fabs(mono.samples[2 * f] - mid)),
                          static_cast<double>(std::fabs(mono.samples[2 * f + 1] - mid))});
    }
    EXPECT_LT(worst, 1e-6);
    // 200 %: the side doubles.
    tav::SetEffectParam(CurrentPlayer(), 26, 200.0f);
    const Audio wide = Render(stereo_, 2);
    const size_t f = 44100;
    const float side = (plain.samples[2 * f] - plain.samples[2 * f + 1]) * 0.5f;
    EXPECT_NEAR(wide.samples[2 * f] - wide.samples[2 * f + 1], 4 * side, 1e-5);
}

TEST_F(Dsp, CentreCancelRemovesWhatBothChannelsShare) {
    CurrentEffects().setDspEnabled(5, true);
    tav::SetEffectParam(CurrentPlayer(), 27, 100.0f);
    const Audio centre = Render(centre_, 3);
    // The first block is being gathered: silence.
    EXPECT_EQ(PeakOf(centre, 0, 0, 4095.0 / 44100), 0.0);
    const double input = Db(std::sqrt(0.3 * 0.3 / 2 + 0.1 * 0.1 / 2));
    EXPECT_LT(LevelDb(centre, 0, 0.3, 3) - input, -50.0);
    EXPECT_LT(LevelDb(centre, 1, 0.3, 3) - input, -50.0);
    // Opposite channels have no centre: they pass at their level, one block late.
    const Audio side = Render(side_, 3);
    EXPECT_NEAR(LevelDb(side, 0, 0.3, 3), Db(0.3 / std::sqrt(2.0)), 0.2);
    EXPECT_NEAR(LevelDb(side, 1, 0.3, 3), Db(0.3 / std::sqrt(2.0)), 0.2);
    // Negative values narrow: -100 % gives both channels the mid.
    tav::SetEffectParam(CurrentPlayer(), 27, -100.0f);
    const Audio narrow = Render(stereo_, 2);
    const size_t f = 30000;
    EXPECT_NEAR(narrow.samples[2 * f], narrow.samples[2 * f + 1], 1e-6);
}

// The time from the end of the burst until the tail is 40 dB below its level then.
double TailSeconds(const Audio& a) {
    const size_t end = static_cast<size_t>(0.3 * a.rate);
    const size_t win = a.rate / 50;  // 20 ms
    const double start = Rms(a.channel(0, end, end + win));
    for (size_t at = end; at + win < a.frames(); at += win / 2)
        if (Rms(a.channel(0, at, at + win)) < start * 0.01) return static_cast<double>(at - end) / a.rate;
    return static_cast<double>(a.frames() - end) / a.rate;
}

TEST_F(Dsp, EachReverbRingsLongerForALongerSetting) {
    const struct {
        int choice;
        int param;
        float shortValue, longValue;
    } reverbs[] = {
        {1, 5, 20.0f, 90.0f},      // Freeverb room size
        {2, 7, 400.0f, 2500.0f},   // DX8 reverb time, ms
        {3, 11, 0.5f, 3.0f},       // I3DL2 decay time, s
    };
    for (const auto& r : reverbs) {
        SCOPED_TRACE(r.choice);
        ResetEffectState();
        CurrentEffects().setReverbChoice(r.choice);
        tav::SetEffectParam(CurrentPlayer(), 9, 0.0f);  // DX8 mix at full level
        tav::SetEffectParam(CurrentPlayer(), r.param, r.shortValue);
        const Audio shortTail = Render(burst_, 6);
        tav::SetEffectParam(CurrentPlayer(), r.param, r.longValue);
        const Audio longTail = Render(burst_, 6);
        ASSERT_TRUE(AllFinite(shortTail) && AllFinite(longTail));
        const double s = TailSeconds(shortTail), l = TailSeconds(longTail);
        EXPECT_GT(s, 0.05) << "a tail at all";
        EXPECT_GT(l, s * 1.8) << "short " << s << " s, long " << l << " s";
    }
    // The DX8 tail follows its time: -40 dB is two thirds of the 60 dB decay
    // (with highs decaying as slowly as lows).
    ResetEffectState();
    CurrentEffects().setReverbChoice(2);
    tav::SetEffectParam(CurrentPlayer(), 9, 0.0f);
    tav::SetEffectParam(CurrentPlayer(), 8, 0.999f);
    tav::SetEffectParam(CurrentPlayer(), 7, 1500.0f);
    EXPECT_NEAR(TailSeconds(Render(burst_, 6)), 1.0, 0.2);
}

TEST_F(Dsp, EffectsStayFiniteAtEveryExtreme) {
    // Each effect with every combination of its parameters at minimum and maximum.
    const struct {
        int choice;  // reverb choice, or 0
        int effect;  // DSP effect to enable, or -1
        std::vector<int> params;
    } groups[] = {
        {1, -1, {4, 5, 6}},         {2, -1, {7, 8, 9}},  {3, -1, {10, 11, 12, 13}},
        {0, 1, {14, 15, 16}},       {0, 2, {17, 18, 19, 20}}, {0, 3, {21, 22, 23, 24, 25}},
        {0, 4, {26}},               {0, 5, {27}},
    };
    for (const auto& g : groups) {
        for (unsigned combo = 0; combo < (1u << g.params.size()); ++combo) {
            ResetEffectState();
            CurrentEffects().setReverbChoice(g.choice);
            if (g.effect >= 0) CurrentEffects().setDspEnabled(g.effect, true);
            std::string what;
            for (size_t i = 0; i < g.params.size(); ++i) {
                const auto& row = tav::EffectParamRow(g.params[i]);
                const float v = (combo >> i) & 1 ? row.max : row.min;
                tav::SetEffectParam(CurrentPlayer(), g.params[i], v);
                what += std::string(row.name) + "=" + std::to_string(v) + " ";
            }
            const Audio a = Render(noise_, 2);
            SCOPED_TRACE(what);
            ASSERT_TRUE(AllFinite(a));
            // Noise peaks at 0.25; EQ +15 dB and 20 dB of make-up can lift it ~30 dB.
            EXPECT_LT(PeakOf(a, 0, 0, 2), 12.0);
            EXPECT_LT(PeakOf(a, 0, 1.9, 2), g.choice || g.effect == 1 ? 4.0 : 1e-6) << "no runaway tail";
        }
    }
}

// Records what a callback at this priority sees, to compare before and after
// the volume callback.
struct Tap {
    std::mutex m;
    std::vector<float> seen;
};
void Record(eng::Handle, eng::Handle, float* buf, uint32_t bytes, void* user) {
    auto* t = static_cast<Tap*>(user);
    std::lock_guard l(t->m);
    if (t->seen.size() < 500000) t->seen.insert(t->seen.end(), buf, buf + bytes / 4);
}

TEST_F(Dsp, VolumeAtFullIsBitIdenticalAndMuteIsSilence) {
    const std::string longer = Generate(*dir_, "longer.wav", "0.4*sin(2*PI*300*t)|0.3*sin(2*PI*700*t+1)", 8);
    ASSERT_TRUE(CurrentPlayer().open(longer));
    const eng::Handle s = CurrentPlayer().session().playStream;
    Tap before, after;
    ASSERT_TRUE(eng::ChannelSetDSP(s, Record, &before, 1000));
    ASSERT_TRUE(eng::ChannelSetDSP(s, Record, &after, -2100000000));
    player.render(2.0);
    {
        std::lock_guard a(before.m), b(after.m);
        ASSERT_GT(after.seen.size(), 100000u);
        ASSERT_EQ(before.seen.size(), after.seen.size());
        // Whatever was buffered before the taps were attached is not compared.
        EXPECT_EQ(before.seen, after.seen);
    }
    tav::ToggleMute(CurrentPlayer());
    player.render(0.7);
    EXPECT_EQ(PeakOf(player.render(0.5), 0, 0, 0.5), 0.0);
    EXPECT_FLOAT_EQ(tav::ThePlayerState().Volume, 1.0f);
    tav::ToggleMute(CurrentPlayer());
    CurrentPlayer().setVolume(0.5f);
    player.render(0.7);
    const Audio half = player.render(0.5);
    EXPECT_NEAR(LevelDb(half, 0, 0, 0.5), Db(0.4 / std::sqrt(2.0) * 0.25), 0.05);
}

TEST_F(Dsp, EnablingWithoutAStreamAttachesAtTheNextOpen) {
    CurrentEffects().setDspEnabled(2, true);
    tav::SetEffectParam(CurrentPlayer(), 17, -12.0f);
    const double quiet = LevelDb(Render(tone5k_, 2), 0, 0.5, 2);
    CurrentEffects().setDspEnabled(2, false);
    const double plain = LevelDb(Render(tone5k_, 2), 0, 0.5, 2);
    EXPECT_NEAR(quiet - plain, -12.0, 0.05);
}

}  // namespace
