// The resampler that shifts the speech engine's pitch: frequencies scale by
// the ratio at full level, what would fold over the output's Nyquist
// frequency is removed instead, and the ratio changes without a jump.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Signal.h"
#include "playback/tempo/Resampler.h"

using namespace tavtest;

namespace {

constexpr int kResamplerRate = 44100;
constexpr size_t kChunk = 1024;

// A stereo sine of seconds, through the resampler in chunks at a ratio that
// ratioAt(chunk index) gives.
template <typename RatioAt>
Audio Resample(double hz, double seconds, RatioAt ratioAt) {
    tav::Resampler r;
    r.configure(2, kChunk, 4.0);
    const size_t frames = static_cast<size_t>(seconds * kResamplerRate);
    std::vector<float> in(kChunk * 2), out(tav::Resampler::outputBound(kChunk, 0.25) * 2);
    Audio a;
    size_t k = 0;
    double ratio = 1.0;
    for (size_t done = 0; done < frames; done += kChunk, ++k) {
        const size_t n = std::min(kChunk, frames - done);
        for (size_t i = 0; i < n; ++i)
            in[2 * i] = in[2 * i + 1] = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * (done + i) / kResamplerRate));
        ratio = ratioAt(k);
        const size_t m = r.process(in.data(), n, ratio, out.data(), out.size() / 2);
        a.samples.insert(a.samples.end(), out.begin(), out.begin() + static_cast<long>(m * 2));
    }
    for (size_t m; (m = r.drain(ratio, out.data(), out.size() / 2)) > 0;)
        a.samples.insert(a.samples.end(), out.begin(), out.begin() + static_cast<long>(m * 2));
    return a;
}

struct Case {
    const char* name;
    double hz, ratio;
    double expectHz;  // 0: nothing may come through
};

class ResamplerCase : public ::testing::TestWithParam<Case> {};

TEST_P(ResamplerCase, ScalesFrequencyOrRemovesWhatWouldFoldOver) {
    const Case& c = GetParam();
    Audio a = Resample(c.hz, 2.0, [&](size_t) { return c.ratio; });
    EXPECT_NEAR(static_cast<double>(a.frames()), 2.0 * kResamplerRate / c.ratio, 2.0);
    const auto mid = a.channel(0, a.frames() / 4, a.frames() * 3 / 4);
    if (c.expectHz > 0) {
        EXPECT_NEAR(DominantFrequency(mid, kResamplerRate), c.expectHz, c.expectHz * 0.002);
        EXPECT_NEAR(Rms(mid), 0.5 / std::sqrt(2.0), 0.005);
    } else {
        EXPECT_LT(Db(Rms(mid) / (0.5 / std::sqrt(2.0))), -50.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ResamplerCase,
                         ::testing::Values(Case{"up_an_octave", 1000, 2.0, 2000}, Case{"down_an_octave", 1000, 0.5, 500},
                                           Case{"up_three_semitones", 3000, 1.189207, 3567.62},
                                           Case{"unchanged", 5000, 1.0, 5000}, Case{"folding_over", 15000, 2.0, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Resampler, RatioChangesWithoutAJumpAndChannelsStayTogether) {
    Audio a = Resample(440, 2.0, [](size_t k) { return k % 2 ? 1.5 : 1.0; });
    const auto left = a.channel(0), right = a.channel(1);
    // The frequency steps between 440 and 660 Hz; the waveform itself must
    // not: no step between samples beyond the steepest slope of the 660 Hz sine.
    double step = 0;
    for (size_t i = 0; i + 1 < left.size() - 64; ++i)
        step = std::max(step, std::abs(static_cast<double>(left[i + 1]) - left[i]));
    EXPECT_LT(step, 0.5 * 2 * M_PI * 660 / kResamplerRate * 1.02);
    EXPECT_EQ(left, right);
}

}  // namespace
