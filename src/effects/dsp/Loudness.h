#pragma once
// Loudness levelling: a slow automatic leveller towards a target loudness and
// a true-peak limiter, in place on interleaved floats. Each object takes its
// memory when configured (UI thread) and then runs on the mixing thread
// without allocating.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tav::dsp {

// The K-weighting of ITU-R BS.1770 (a high shelf and a high pass) for one
// channel.
class KWeighting {
public:
    void configure(double rate);
    void reset();
    float process(float x) {
        const double a = b0_ * x + z1_;
        z1_ = b1_ * x - a1_ * a + z2_;
        z2_ = b2_ * x - a2_ * a;
        const double y = c0_ * a + w1_;
        w1_ = c1_ * a - d1_ * y + w2_;
        w2_ = c2_ * a - d2_ * y;
        return static_cast<float>(y);
    }

private:
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;  // shelf
    double c0_ = 1, c1_ = 0, c2_ = 0, d1_ = 0, d2_ = 0;  // high pass
    double z1_ = 0, z2_ = 0, w1_ = 0, w2_ = 0;
};

// Brings what it hears towards target LUFS, slowly: the loudness of the last
// three seconds (K-weighted, gated like BS.1770) sets where the gain goes, and
// the gain moves there over seconds, faster down than up. Silence and the
// pauses of speech (blocks far below the level heard) leave the gain where
// it is, so nothing swells in a pause.
class Leveller {
public:
    static constexpr double kTarget = -18.0;   // LUFS
    static constexpr double kMaxBoost = 18.0;  // dB
    static constexpr double kMaxCut = 24.0;    // dB

    void configure(double rate, uint32_t chans);
    // Starts afresh (the gain at 0 dB) on the next block.
    void reset();
    void process(float* x, uint32_t frames);
    double gainDb() const { return gainDb_; }
    // The gain applied to the last frame.
    float currentGain() const { return gain_; }

private:
    void endBlock();

    double rate_ = 44100;
    uint32_t chans_ = 2;
    std::vector<KWeighting> weights_;
    uint32_t blockFrames_ = 4410;  // 100 ms
    uint32_t inBlock_ = 0;
    double blockSum_ = 0;
    // The mean squares of the last 30 blocks (three seconds).
    static constexpr size_t kBlocks = 30;
    std::array<double, kBlocks> blocks_{};
    size_t blockHead_ = 0, blockCount_ = 0;
    double gainDb_ = 0, targetDb_ = 0;
    float gain_ = 1.0f, step_ = 0.0f;  // per-frame glide within a block
};

// Keeps the true peak (the level between the samples, from a 4x
// oversampled estimate) at or below the ceiling: a look-ahead of a few
// milliseconds lets the gain come down before the peak arrives, and it
// recovers over a tenth of a second. It delays the signal by its look-ahead.
class TruePeakLimiter {
public:
    static constexpr float kCeiling = 0.891f;  // -1 dBTP

    void configure(double rate, uint32_t chans);
    void reset();
    void process(float* x, uint32_t frames);
    uint32_t latency() const { return lookahead_; }

private:
    float truePeak(const float* frame);

    uint32_t chans_ = 2, lookahead_ = 0;
    float release_ = 0.0f;
    // Per channel, the last inputs the oversampling filter reads.
    static constexpr int kTaps = 8;
    static constexpr int kPhases = 4;
    std::array<std::array<float, kTaps>, kPhases> filter_{};
    std::vector<float> history_;  // chans * kTaps
    size_t historyPos_ = 0;
    // The delay line of samples and the gains computed for them.
    std::vector<float> delay_;    // lookahead frames
    size_t delayPos_ = 0;
    // Sliding minimum of the required gain over the look-ahead window.
    std::vector<float> minValue_;
    std::vector<uint64_t> minIndex_;
    size_t minHead_ = 0, minSize_ = 0;
    uint64_t frameIndex_ = 0;
    // The released gain, averaged over the window so it ramps.
    std::vector<float> boxRing_;
    size_t boxPos_ = 0;
    double boxSum_ = 0;
    float held_ = 1.0f;
};

}  // namespace tav::dsp
