// 3D audio measured through the player with Debian's default HRTF set
// (MIT KEMAR): interaural level and time differences, blend, the surround
// layout, switching while playing and a missing SOFA file.
#include <gtest/gtest.h>

#include "Player.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "EffectsTestUtil.h"
#include "effects/Convolution.h"
#include "effects/EffectChain.h"
#include "controls/EffectControls.h"
#include "effects/SpatialHooks.h"
#include "playback/AudioBackend.h"

using namespace tavtest;

namespace {

struct Ears {
    double levelDiffDb;  // right minus left
    int lag;             // frames by which the left ear hears later than the right
};

// Over [from, to) seconds: the level difference and the lag of the
// strongest cross-correlation within +-60 frames (1.4 ms).
Ears Measure(const Audio& a, double from, double to) {
    const auto l = a.channel(0, static_cast<size_t>(from * a.rate), static_cast<size_t>(to * a.rate));
    const auto r = a.channel(1, static_cast<size_t>(from * a.rate), static_cast<size_t>(to * a.rate));
    Ears e{Db(Rms(r)) - Db(Rms(l)), 0};
    double best = -1e300;
    for (int lag = -60; lag <= 60; ++lag) {
        double c = 0;
        for (size_t n = 60; n + 60 < l.size(); ++n) c += static_cast<double>(l[n]) * r[static_cast<size_t>(static_cast<long>(n) - lag)];
        if (c > best) {
            best = c;
            e.lag = lag;
        }
    }
    return e;
}

// Largest step between neighbouring samples of either channel.
double LargestStep(const Audio& a) {
    double most = 0;
    for (size_t f = 1; f < a.frames(); ++f)
        for (int c = 0; c < 2; ++c)
            most = std::max(most, static_cast<double>(std::fabs(a.samples[2 * f + c] - a.samples[2 * (f - 1) + c])));
    return most;
}

class Spatial : public EffectsTest {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        // The same noise in both channels: a source in the middle of the head.
        const std::string mono = Generate(*dir_, "mono.wav", "0.3*(random(0)-0.5)", 3);
        noise_ = dir_->file("noise.wav");
        if (!Ffmpeg({"-i", mono, "-ac", "2", "-c:a", "pcm_f32le", noise_})) noise_.clear();
        tone_ = Generate(*dir_, "tone.wav", "0.3*sin(2*PI*200*t)|0.3*sin(2*PI*200*t)", 3);
    }
    static void TearDownTestSuite() { delete dir_; }
    void SetUp() override {
        EffectsTest::SetUp();
        ASSERT_FALSE(noise_.empty());
    }
    void TearDown() override { unsetenv("TAVROLUNE_SOFA"); }

    Audio Rendered(const std::string& file, double seconds) {
        CurrentEffects().setDspEnabled(tav::kDspSpatial, true);
        Audio a = Render(file, seconds);
        EXPECT_TRUE(CurrentEffects().isDspEnabled(tav::kDspSpatial));
        EXPECT_TRUE(player.ui.boxes.empty());
        CurrentEffects().setDspEnabled(tav::kDspSpatial, false);
        return a;
    }

    static TempDir* dir_;
    static std::string noise_, tone_;
};
TempDir* Spatial::dir_ = nullptr;
std::string Spatial::noise_, Spatial::tone_;

TEST_F(Spatial, RotationToTheRightIsLouderAndEarlierInTheRightEar) {
    tav::SetEffectParam(CurrentPlayer(), 32, 90);
    const Ears right = Measure(Rendered(noise_, 2), 0.5, 2);
    tav::SetEffectParam(CurrentPlayer(), 32, -90);
    const Ears left = Measure(Rendered(noise_, 2), 0.5, 2);
    // KEMAR: around 10 dB and 0.3 ... 0.7 ms for sources well to one side
    // (the two channels sit at 45 and 135 degrees).
    EXPECT_GT(right.levelDiffDb, 5.0);
    EXPECT_GE(right.lag, 8);
    EXPECT_LE(right.lag, 35);
    // -90 degrees mirrors it (the set's two ears are near symmetric).
    EXPECT_NEAR(left.levelDiffDb, -right.levelDiffDb, 2.0);
    EXPECT_NEAR(left.lag, -right.lag, 3);
    // Straight ahead, the middle stays in the middle.
    tav::SetEffectParam(CurrentPlayer(), 32, 0);
    const Ears ahead = Measure(Rendered(noise_, 2), 0.5, 2);
    EXPECT_LT(std::fabs(ahead.levelDiffDb), 1.5);
    EXPECT_LE(std::abs(ahead.lag), 1);
    // In 5.1 mode the whole stage turns the same way: -90 mirrors +90.
    tav::SetEffectParam(CurrentPlayer(), 33, 1);
    tav::SetEffectParam(CurrentPlayer(), 32, 90);
    const Ears surroundRight = Measure(Rendered(noise_, 2), 0.5, 2);
    tav::SetEffectParam(CurrentPlayer(), 32, -90);
    const Ears surroundLeft = Measure(Rendered(noise_, 2), 0.5, 2);
    EXPECT_NEAR(surroundLeft.levelDiffDb, -surroundRight.levelDiffDb, 2.0);
    EXPECT_GT(std::fabs(surroundRight.levelDiffDb - right.levelDiffDb), 1.0);
}

TEST_F(Spatial, AStreamAt48kHzGetsTheSetResampledToItsRate) {
    TempDir d;
    const std::string mono = Generate(d, "mono48.wav", "0.3*(random(0)-0.5)", 2, 48000);
    const std::string noise48 = d.file("noise48.wav");
    ASSERT_TRUE(Ffmpeg({"-i", mono, "-ac", "2", "-c:a", "pcm_f32le", noise48}));
    tav::SetEffectParam(CurrentPlayer(), 32, 90);
    // The mix is at 44.1 kHz; the renderer ran at the stream's 48 kHz before it.
    const Ears right = Measure(Rendered(noise48, 2), 0.5, 2);
    EXPECT_GT(right.levelDiffDb, 5.0);
    EXPECT_GE(right.lag, 8);
    EXPECT_LE(right.lag, 35);
}

TEST_F(Spatial, BlendZeroIsBitIdenticalAndBlendHalfMixesTheDryIn) {
    const Audio dry = Render(tone_, 1.5);
    tav::SetEffectParam(CurrentPlayer(), 30, 0);
    const Audio none = Rendered(tone_, 1.5);
    ASSERT_EQ(none.samples.size(), dry.samples.size());
    EXPECT_TRUE(none.samples == dry.samples);
    tav::SetEffectParam(CurrentPlayer(), 30, 100);
    const Audio wet = Rendered(tone_, 1.5);
    tav::SetEffectParam(CurrentPlayer(), 30, 50);
    const Audio half = Rendered(tone_, 1.5);
    double worst = 0;
    for (size_t i = 2 * 4410; i < half.samples.size(); ++i)
        worst = std::max(worst, std::fabs(half.samples[i] - (0.5 * wet.samples[i] + 0.5 * dry.samples[i])));
    EXPECT_LT(worst, 1e-5);
}

TEST_F(Spatial, TheRearSpeakerChangesTheSurroundAsTheUpmixSays) {
    tav::SetEffectParam(CurrentPlayer(), 33, 1);
    tav::SetEffectParam(CurrentPlayer(), 34, 1);
    const Audio rearOn = Rendered(noise_, 2);
    tav::SetEffectParam(CurrentPlayer(), 34, 0);
    const Audio rearOff = Rendered(noise_, 2);
    ASSERT_EQ(rearOn.samples.size(), rearOff.samples.size());
    // A centred source stays centred either way: the layout is symmetric.
    for (const Audio* a : {&rearOn, &rearOff}) {
        const Ears e = Measure(*a, 0.5, 2);
        EXPECT_LT(std::fabs(e.levelDiffDb), 1.5);
        EXPECT_LE(std::abs(e.lag), 1);
    }
    // Without the rear speaker the centre source loses the rear centre (0.9
    // of the mid) and the sides move forward: the two differ clearly.
    std::vector<float> diff(rearOn.samples.size());
    for (size_t i = 0; i < diff.size(); ++i) diff[i] = rearOn.samples[i] - rearOff.samples[i];
    EXPECT_GT(Db(Rms(diff)) - Db(Rms(rearOn.samples)), -12.0);
    // Stereo mode is different again.
    tav::SetEffectParam(CurrentPlayer(), 33, 0);
    const Audio stereo = Rendered(noise_, 2);
    for (size_t i = 0; i < diff.size(); ++i) diff[i] = rearOn.samples[i] - stereo.samples[i];
    EXPECT_GT(Db(Rms(diff)) - Db(Rms(rearOn.samples)), -12.0);
}

TEST_F(Spatial, SwitchingWhilePlayingDoesNotClick) {
    CurrentEffects().setDspEnabled(tav::kDspSpatial, true);
    ASSERT_TRUE(CurrentPlayer().open(tone_));
    const double steady = LargestStep(player.render(0.5));
    ASSERT_GT(steady, 0.0);
    Audio all;
    for (int i = 0; i < 24; ++i) {
        switch (i % 4) {
            case 0: tav::SetEffectParam(CurrentPlayer(), 33, 1); break;
            case 1: tav::SetEffectParam(CurrentPlayer(), 34, 0); break;
            case 2: tav::SetEffectParam(CurrentPlayer(), 32, (i * 35) % 360 - 180.0f); break;
            default: tav::SetEffectParam(CurrentPlayer(), 33, 0); tav::SetEffectParam(CurrentPlayer(), 34, 1); break;
        }
        const Audio part = player.render(0.05);
        all.samples.insert(all.samples.end(), part.samples.begin(), part.samples.end());
    }
    EXPECT_TRUE(AllFinite(all));
    EXPECT_GT(Rms(all.samples), 0.01);
    // A 200 Hz tone moves by a few thousandths per sample; a click jumps.
    EXPECT_LT(LargestStep(all), 3 * steady);
}

TEST_F(Spatial, AMissingSofaFileShowsTheErrorBoxAndTurns3DOff) {
    setenv("TAVROLUNE_SOFA", "/nonexistent/place/kemar.sofa", 1);
    ASSERT_TRUE(CurrentPlayer().open(tone_));
    CurrentEffects().setDspEnabled(tav::kDspSpatial, true);
    ASSERT_EQ(player.ui.boxes.size(), 1u);
    EXPECT_EQ(player.ui.boxes[0].caption, "3D Audio Error");
    EXPECT_EQ(player.ui.boxes[0].text,
              "Failed to load kemar.sofa from /nonexistent/place/ folder. Make sure kemar.sofa is in the "
              "/nonexistent/place folder.");
    EXPECT_EQ(player.ui.boxes[0].icon, tav::BoxIcon::Error);
    EXPECT_FALSE(CurrentEffects().isDspEnabled(tav::kDspSpatial));
    // A file that is not a SOFA set is refused with the HRTF text.
    TempDir d;
    WriteFile(d.file("bad.sofa"), "not an HDF5 file");
    setenv("TAVROLUNE_SOFA", d.file("bad.sofa").c_str(), 1);
    std::string error;
    EXPECT_FALSE(CurrentEffects().spatial().start(44100, &error));
    EXPECT_NE(error.find("HRTF creation failed (error "), std::string::npos) << error;
    EXPECT_NE(error.find("sample rate 44100 Hz). The audio format may be unsupported."), std::string::npos) << error;
    // Back to the installed set, 3D comes on again.
    unsetenv("TAVROLUNE_SOFA");
    CurrentEffects().setDspEnabled(tav::kDspSpatial, true);
    EXPECT_TRUE(CurrentEffects().isDspEnabled(tav::kDspSpatial));
    EXPECT_EQ(player.ui.boxes.size(), 1u);
}

// Both effects switched on and off, modes flipped and responses replaced
// while the stream plays; run under ASan/UBSan too.
TEST_F(Spatial, FiveHundredSwitchesWhileRendering) {
    TempDir d;
    const std::string ir = Generate(d, "ir.wav", "0.3*(random(0)-0.5)*exp(-4*t)", 0.5);
    ASSERT_TRUE(CurrentEffects().convolution().load(ir));
    ASSERT_TRUE(CurrentPlayer().open(noise_));
    size_t frames = 0;
    for (int i = 0; i < 500; ++i) {
        switch (i % 5) {
            case 0: CurrentEffects().setDspEnabled(tav::kDspConvolution, !CurrentEffects().isDspEnabled(tav::kDspConvolution)); break;
            case 1: CurrentEffects().setDspEnabled(tav::kDspSpatial, !CurrentEffects().isDspEnabled(tav::kDspSpatial)); break;
            case 2: tav::SetEffectParam(CurrentPlayer(), 33, static_cast<float>((i / 5) % 2)); break;
            case 3: tav::SetEffectParam(CurrentPlayer(), 34, static_cast<float>((i / 10) % 2)); break;
            default:
                if (i % 50 == 4) {
                    ASSERT_TRUE(CurrentEffects().convolution().load(ir));
                }
                tav::SetEffectParam(CurrentPlayer(), 28, static_cast<float>(i % 100));
                break;
        }
        const Audio part = player.render(0.004);
        ASSERT_TRUE(AllFinite(part));
        frames += part.frames();
        if (player.ended()) {
            ASSERT_TRUE(CurrentPlayer().open(noise_));
        }
    }
    EXPECT_GT(frames, 500u * 100);
    EXPECT_TRUE(player.ui.boxes.empty());
}

}  // namespace
