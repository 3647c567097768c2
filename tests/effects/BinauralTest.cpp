// The binaural renderer on a made-up HRTF set whose filters are single taps
// that code the direction (left ear m/360, right ear 1 - m/360 for the
// measurement at m degrees), so every speaker's azimuth and gain can be
// read back from the output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/dsp/Binaural.h"

using namespace tav::dsp;

namespace {

double Left(double az) { return std::fmod(az + 720.0, 360.0) / 360.0; }
double Right(double az) { return 1.0 - Left(az); }

std::shared_ptr<const HrtfSet> CodedSet() {
    std::vector<float> dirs, irs;
    const size_t taps = 200;  // two partitions, so the delay line is exercised
    for (int m = 0; m < 360; ++m) {
        const double t = m * M_PI / 180;
        dirs.insert(dirs.end(), {static_cast<float>(std::sin(t)), 0.0f, static_cast<float>(-std::cos(t))});
        std::vector<float> left(taps, 0.0f), right(taps, 0.0f);
        left[0] = static_cast<float>(Left(m));
        right[150] = static_cast<float>(Right(m));  // the right ear hears 150 frames later
        irs.insert(irs.end(), left.begin(), left.end());
        irs.insert(irs.end(), right.begin(), right.end());
    }
    return MakeHrtfSet(44100, dirs, irs, taps);
}

// Renders 4096 frames of L = x, R = 0 (x a fixed pseudo-random signal) in
// calls of 300 frames; returns the output and the input.
void RenderLeftOnly(SpatialRenderer& r, const SpatialParams& p, std::vector<float>& out, std::vector<float>& x) {
    const size_t frames = 4096;
    x.resize(frames);
    uint32_t seed = 12345;
    for (float& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    out.assign(2 * frames, 0.0f);
    for (size_t f = 0; f < frames; ++f) out[2 * f] = x[f];
    for (size_t at = 0; at < frames; at += 300)
        r.process(out.data() + 2 * at, std::min<size_t>(300, frames - at), 1.0f, p);
}

// out's left channel is kl * x delayed by 128 frames, its right kr * x by 128 + 150.
void ExpectCoded(const std::vector<float>& out, const std::vector<float>& x, double kl, double kr) {
    double worstL = 0, worstR = 0;
    for (size_t f = 0; f < x.size(); ++f) {
        const double l = f >= 128 ? kl * x[f - 128] : 0.0;
        const double r = f >= 278 ? kr * x[f - 278] : 0.0;
        worstL = std::max(worstL, std::fabs(out[2 * f] - l));
        worstR = std::max(worstR, std::fabs(out[2 * f + 1] - r));
    }
    EXPECT_LT(worstL, 1e-5);
    EXPECT_LT(worstR, 1e-5);
}

TEST(Binaural, StereoModePlacesTheChannelsAtMinusAndPlusWidth) {
    const auto set = CodedSet();
    ASSERT_TRUE(set);
    SpatialParams p;
    p.width = 45;
    for (float rotation : {0.0f, 30.0f}) {
        SCOPED_TRACE(rotation);
        p.rotation = rotation;
        SpatialRenderer r(set);
        std::vector<float> out, x;
        RenderLeftOnly(r, p, out, x);
        // The left channel is the front-left speaker: at -45 degrees, turned with the rotation.
        ExpectCoded(out, x, 0.707 * Left(rotation - 45), 0.707 * Right(rotation - 45));
    }
}

TEST(Binaural, SurroundModeUpmixesAndPlacesSixOrFiveSpeakers) {
    const auto set = CodedSet();
    SpatialParams p;
    p.surround = true;
    p.width = 60;
    p.rotation = 30;
    // L = x, R = 0: FL x, FR 0, C 0.3 x, SL x, SR -0.5 x, RC 0.45 x.
    {
        p.rear = true;  // sides at 180 - 30 = 150 degrees, scale 0.33
        SpatialRenderer r(set);
        std::vector<float> out, x;
        RenderLeftOnly(r, p, out, x);
        auto mix = [](double (*ear)(double)) {
            return 0.33 * (0.9 * ear(-30) + 0.7 * 0.3 * ear(30) + 1.0 * ear(30 - 150) - 0.5 * ear(30 + 150) +
                           0.45 * ear(210));
        };
        ExpectCoded(out, x, mix(Left), mix(Right));
    }
    {
        p.rear = false;  // sides at 0.33 * 60 + 90 = 109.8 degrees (nearest pairs 280 and 140), scale 0.38
        SpatialRenderer r(set);
        std::vector<float> out, x;
        RenderLeftOnly(r, p, out, x);
        auto mix = [](double (*ear)(double)) {
            return 0.38 * (0.9 * ear(-30) + 0.7 * 0.3 * ear(30) + ear(280) - 0.5 * ear(140));
        };
        ExpectCoded(out, x, mix(Left), mix(Right));
    }
}

TEST(Binaural, AListenerOnASpeakerHearsItFromStraightAhead) {
    const auto set = CodedSet();
    SpatialParams p;
    p.width = 45;
    p.x = -std::sqrt(0.5f);  // on the front-left speaker
    p.z = -std::sqrt(0.5f);
    SpatialRenderer r(set);
    std::vector<float> out, x;
    RenderLeftOnly(r, p, out, x);
    ExpectCoded(out, x, 0.707 * Left(0), 0.707 * Right(0));
    const auto d = SpeakerDirection(45, p.x, p.y, p.z);
    EXPECT_NEAR(d[0], 1.0f, 1e-5);  // the other speaker is now to the right
}

TEST(Binaural, ASetWithSizesThatDisagreeIsRefused) {
    EXPECT_FALSE(MakeHrtfSet(44100, {0, 0, -1}, {1, 2, 3}, 2));
    EXPECT_FALSE(MakeHrtfSet(44100, {}, {}, 4));
    EXPECT_FALSE(MakeHrtfSet(44100, {0, 0, -1}, {1, 1}, 0));
    EXPECT_TRUE(MakeHrtfSet(44100, {0, 0, -1}, {1, 1}, 1));
}

}  // namespace
