// Changes while playing: a parameter moved under a steady tone is heard
// without a click or a gap, and effects switched on and off a thousand times
// while another thread renders break nothing.
#include <gtest/gtest.h>

#include "Player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "EffectsTestUtil.h"
#include "effects/EffectChain.h"
#include "controls/EffectControls.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "playback/engine/Engine.h"
#include "storage/AppSettings.h"

using namespace tavtest;

namespace {

constexpr double kHz = 150.0;

// The worst sample-to-sample curvature, against what a sine of the local
// level has: |x[n] - 2x[n-1] + x[n-2]| <= A (2 pi f / fs)^2. Any mix of
// same-frequency sines (dry, echoes, reverberation) stays at or below 1; a
// sudden step of 1 % of the tone's amplitude scores about 22, so the limit
// of 5 allows nothing above a step of about a quarter of a percent (-52 dB).
double WorstCurvature(const std::vector<float>& x, int rate, size_t from) {
    const double w2 = std::pow(2 * M_PI * kHz / rate, 2);
    // The local amplitude: the peak within a couple of periods around n,
    // from the peaks of 64-sample blocks.
    constexpr size_t kBlock = 64;
    std::vector<double> blockPeak(x.size() / kBlock + 1, 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        blockPeak[n / kBlock] = std::max(blockPeak[n / kBlock], std::fabs(static_cast<double>(x[n])));
    const size_t reach = static_cast<size_t>(2 * rate / kHz) / kBlock + 1;
    double worst = 0;
    for (size_t n = std::max<size_t>(from, 2); n < x.size(); ++n) {
        const size_t b = n / kBlock;
        double peak = 0;
        for (size_t k = b > reach ? b - reach : 0; k <= std::min(blockPeak.size() - 1, b + reach); ++k)
            peak = std::max(peak, blockPeak[k]);
        const double curvature = std::fabs(static_cast<double>(x[n]) - 2.0 * x[n - 1] + x[n - 2]);
        if (peak > 1e-3) worst = std::max(worst, curvature / (peak * w2));
    }
    return worst;
}

// The deepest short dip: each 10 ms stretch against the louder of its
// neighbourhoods (50 ms before, 50 ms after). A level that falls and stays
// down is a change, not a gap, and scores near 1; a drop-out scores near 0.
// (Moving the echo's delay cross-fades between two taps of one tone, which
// may partly cancel for a moment: that is the shallowest dip allowed here.)
double DeepestDip(const std::vector<float>& x, int rate, size_t from) {
    const size_t win = static_cast<size_t>(rate / 100);
    std::vector<double> levels;
    for (size_t at = from; at + win <= x.size(); at += win)
        levels.push_back(Rms(std::vector<float>(x.begin() + static_cast<long>(at), x.begin() + static_cast<long>(at + win))));
    double deepest = 1.0;
    for (size_t i = 5; i + 5 < levels.size(); ++i) {
        const double before = *std::max_element(levels.begin() + static_cast<long>(i - 5), levels.begin() + static_cast<long>(i));
        const double after = *std::max_element(levels.begin() + static_cast<long>(i + 1), levels.begin() + static_cast<long>(i + 6));
        deepest = std::min(deepest, levels[i] / std::max(1e-9, std::min(before, after)));
    }
    return deepest;
}

class Changes : public EffectsTest {};

TEST_F(Changes, ParameterChangesWhilePlayingAreSmooth) {
    TempDir dir;
    // Faded in, so that no delayed copy of the tone starts with a kink.
    const std::string fade = "if(lt(t\\,0.3)\\,0.5-0.5*cos(PI*t/0.3)\\,1)";
    const std::string tone = Generate(dir, "steady.wav",
                                      "0.2*sin(2*PI*150*t)*" + fade + "|0.15*sin(2*PI*150*t+0.7)*" + fade, 30);
    const struct {
        const char* what;
        std::function<void()> enable;
        std::vector<std::pair<int, float>> steps;
    } cases[] = {
        {"volume", [] {}, {{0, 0.8f}, {0, 0.6f}, {0, 1.0f}}},
        {"equaliser", [] { CurrentEffects().setDspEnabled(2, true); },
         {{18, 6.0f}, {18, 12.0f}, {19, -9.0f}, {17, -6.0f}, {20, 8.0f}, {18, -6.0f}}},
        {"compressor", [] { CurrentEffects().setDspEnabled(3, true); },
         {{21, -30.0f}, {22, 10.0f}, {25, 6.0f}, {21, -12.0f}, {25, -3.0f}}},
        {"echo", [] { CurrentEffects().setDspEnabled(1, true); },
         {{16, 60.0f}, {15, 70.0f}, {14, 500.0f}, {14, 110.0f}, {16, 10.0f}}},
        {"stereo width", [] { CurrentEffects().setDspEnabled(4, true); }, {{26, 50.0f}, {26, 0.0f}, {26, 200.0f}}},
        {"centre narrowing", [] { CurrentEffects().setDspEnabled(5, true); }, {{27, -40.0f}, {27, -100.0f}, {27, -20.0f}}},
        {"freeverb", [] { CurrentEffects().setReverbChoice(1); }, {{4, 60.0f}, {5, 90.0f}, {6, 10.0f}, {4, 10.0f}}},
        {"dx8 reverb", [] { CurrentEffects().setReverbChoice(2); }, {{9, -3.0f}, {7, 2500.0f}, {8, 0.1f}, {9, -20.0f}}},
        {"i3dl2 reverb", [] { CurrentEffects().setReverbChoice(3); }, {{10, 0.0f}, {11, 4.0f}, {12, 30.0f}, {13, 40.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetEffectState();
        c.enable();
        ASSERT_TRUE(CurrentPlayer().open(tone));
        Audio heard = player.render(0.6);
        for (auto [param, value] : c.steps) {
            tav::SetEffectParam(CurrentPlayer(), param, value);
            const Audio more = player.render(0.35);
            heard.samples.insert(heard.samples.end(), more.samples.begin(), more.samples.end());
        }
        ASSERT_TRUE(AllFinite(heard));
        for (int ch = 0; ch < 2; ++ch) {
            const std::vector<float> x = heard.channel(ch);
            EXPECT_LT(WorstCurvature(x, heard.rate, 4410), 5.0) << "channel " << ch;
            EXPECT_GT(DeepestDip(x, heard.rate, 4410), 0.2) << "channel " << ch;
        }
    }
}

TEST_F(Changes, AThousandTogglesWhileRendering) {
    TempDir dir;
    const std::string noise = Generate(dir, "noise.wav", "0.3*(random(0)-0.5)|0.3*sin(2*PI*220*t)", 60);
    tav::ThePlayerState().Volume = 0.9f;
    ASSERT_TRUE(CurrentPlayer().open(noise));
    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::atomic<uint64_t> frames{0};
    std::thread mixer([&] {
        std::vector<float> buf(512 * 2);
        while (!stop) {
            const uint32_t got = tav::engine::RenderOutput(buf.data(), 512);
            for (uint32_t i = 0; i < got * 2; ++i)
                if (!std::isfinite(buf[i])) finite = false;
            frames += got;
            // Paced, so that the minute of audio outlasts the toggling.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    for (int i = 0; i < 1000; ++i) {
        switch (i % 10) {
            case 0: tav::NextReverbChoice(CurrentPlayer()); break;
            case 9: tav::SetEffectParam(CurrentPlayer(), 4 + i % 30, tav::EffectParamRow(4 + i % 30).max); break;
            default: tav::ToggleDspEffect(CurrentPlayer(), 1 + (i * 3) % 7); break;  // each of 1 ... 7 in turn
        }
        if (i % 100 == 50) {
            // Now and then the stream itself is replaced under the chain.
            ASSERT_TRUE(CurrentPlayer().open(noise));
        }
        player.spoken();
        // Each change meets the mixer at work: wait until it has rendered more.
        const uint64_t seen = frames;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (frames == seen && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (frames == seen) {
            stop = true;
            mixer.join();
            FAIL() << "the mixer stopped after toggle " << i;
        }
    }
    stop = true;
    mixer.join();
    EXPECT_TRUE(finite);
    EXPECT_GE(frames.load(), 1000u * 512u);
}

}  // namespace
