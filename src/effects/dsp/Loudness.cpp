#include "effects/dsp/Loudness.h"

#include <algorithm>
#include <cmath>

namespace tav::dsp {

// ---- K-weighting ------------------------------------------------------------------------------

void KWeighting::configure(double rate) {
    // The two filters of BS.1770, designed for any rate (the standard gives
    // the 48 kHz coefficients of these analogue prototypes).
    double f0 = 1681.974450955533, g = 3.999843853973347, q = 0.7071752369554196;
    double k = std::tan(M_PI * f0 / rate);
    const double vh = std::pow(10.0, g / 20.0), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    b0_ = (vh + vb * k / q + k * k) / a0;
    b1_ = 2.0 * (k * k - vh) / a0;
    b2_ = (vh - vb * k / q + k * k) / a0;
    a1_ = 2.0 * (k * k - 1.0) / a0;
    a2_ = (1.0 - k / q + k * k) / a0;
    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan(M_PI * f0 / rate);
    a0 = 1.0 + k / q + k * k;
    c0_ = 1.0;
    c1_ = -2.0;
    c2_ = 1.0;
    d1_ = 2.0 * (k * k - 1.0) / a0;
    d2_ = (1.0 - k / q + k * k) / a0;
    reset();
}

void KWeighting::reset() { z1_ = z2_ = w1_ = w2_ = 0; }

// ---- Leveller ---------------------------------------------------------------------------------

namespace {

constexpr double kBlockSeconds = 0.1;
// How fast the gain follows: down when it gets louder, up when it gets quieter.
constexpr double kAttackSeconds = 1.5;
constexpr double kReleaseSeconds = 4.0;
// A block this far below what is heard (or below the absolute gate) is a
// pause: the gain stays.
constexpr double kPauseBelow = 20.0;
constexpr double kAbsoluteGate = -70.0;
constexpr double kRelativeGate = -10.0;

double Lufs(double meanSquare) { return meanSquare > 0 ? -0.691 + 10.0 * std::log10(meanSquare) : -200.0; }

float DbToGain(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

}  // namespace

void Leveller::configure(double rate, uint32_t chans) {
    rate_ = rate;
    chans_ = std::max<uint32_t>(chans, 1);
    weights_.assign(chans_, KWeighting{});
    for (auto& w : weights_) w.configure(rate);
    blockFrames_ = std::max<uint32_t>(1, static_cast<uint32_t>(rate * kBlockSeconds));
    reset();
}

void Leveller::reset() {
    for (auto& w : weights_) w.reset();
    inBlock_ = 0;
    blockSum_ = 0;
    blockHead_ = blockCount_ = 0;
    gainDb_ = targetDb_ = 0;
    gain_ = 1.0f;
    step_ = 0.0f;
}

void Leveller::process(float* x, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        float* f = x + static_cast<size_t>(i) * chans_;
        // Channels beyond the first two count as surround ones would, alike.
        for (uint32_t c = 0; c < chans_; ++c) {
            const float k = weights_[c].process(f[c]);
            blockSum_ += static_cast<double>(k) * k;
            f[c] *= gain_;
        }
        gain_ += step_;
        if (++inBlock_ == blockFrames_) endBlock();
    }
}

void Leveller::endBlock() {
    const double ms = blockSum_ / inBlock_;
    inBlock_ = 0;
    blockSum_ = 0;
    blocks_[blockHead_] = ms;
    blockHead_ = (blockHead_ + 1) % kBlocks;
    blockCount_ = std::min(blockCount_ + 1, kBlocks);
    // The loudness of the last three seconds, gated as BS.1770 gates.
    double sum = 0;
    int n = 0;
    for (size_t i = 0; i < blockCount_; ++i)
        if (Lufs(blocks_[i]) > kAbsoluteGate) {
            sum += blocks_[i];
            ++n;
        }
    bool hold = n == 0;
    if (!hold) {
        const double relative = Lufs(sum / n) + kRelativeGate;
        double gated = 0;
        int m = 0;
        for (size_t i = 0; i < blockCount_; ++i)
            if (Lufs(blocks_[i]) > kAbsoluteGate && Lufs(blocks_[i]) > relative) {
                gated += blocks_[i];
                ++m;
            }
        const double loudness = m ? Lufs(gated / m) : Lufs(sum / n);
        hold = Lufs(ms) < loudness - kPauseBelow || Lufs(ms) < kAbsoluteGate;
        if (!hold) targetDb_ = std::clamp(kTarget - loudness, -kMaxCut, kMaxBoost);
    }
    const double tau = targetDb_ < gainDb_ ? kAttackSeconds : kReleaseSeconds;
    gainDb_ += (targetDb_ - gainDb_) * (1.0 - std::exp(-kBlockSeconds / tau));
    // The next block glides to the new gain.
    step_ = (DbToGain(gainDb_) - gain_) / static_cast<float>(blockFrames_);
}

// ---- True-peak limiter ------------------------------------------------------------------------

namespace {
constexpr double kLookaheadSeconds = 0.005;
constexpr double kReleaseTime = 0.1;
}  // namespace

void TruePeakLimiter::configure(double rate, uint32_t chans) {
    chans_ = std::max<uint32_t>(chans, 1);
    lookahead_ = std::max<uint32_t>(8, static_cast<uint32_t>(rate * kLookaheadSeconds));
    release_ = static_cast<float>(1.0 - std::exp(-1.0 / (kReleaseTime * rate)));
    // Phase p estimates the signal p/4 of a sample after the input kTaps/2
    // samples back: a windowed sinc, each phase summing to one.
    for (int p = 0; p < kPhases; ++p) {
        double sum = 0;
        for (int k = 0; k < kTaps; ++k) {
            const double t = (kTaps / 2.0) - k - p / static_cast<double>(kPhases);
            const double sinc = t == 0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
            const double u = t / (kTaps / 2.0 + 0.5);
            const double w = std::abs(u) < 1 ? std::cos(M_PI * u / 2) * std::cos(M_PI * u / 2) : 0.0;
            filter_[static_cast<size_t>(p)][static_cast<size_t>(k)] = static_cast<float>(sinc * w);
            sum += sinc * w;
        }
        for (auto& c : filter_[static_cast<size_t>(p)]) c = static_cast<float>(c / sum);
    }
    history_.assign(static_cast<size_t>(chans_) * kTaps, 0.0f);
    delay_.assign(static_cast<size_t>(lookahead_) * chans_, 0.0f);
    minValue_.assign(lookahead_ + 2, 1.0f);
    minIndex_.assign(lookahead_ + 2, 0);
    boxRing_.assign(lookahead_ - 3, 1.0f);
    reset();
}

void TruePeakLimiter::reset() {
    std::fill(history_.begin(), history_.end(), 0.0f);
    std::fill(delay_.begin(), delay_.end(), 0.0f);
    std::fill(boxRing_.begin(), boxRing_.end(), 1.0f);
    historyPos_ = delayPos_ = boxPos_ = 0;
    minHead_ = minSize_ = 0;
    frameIndex_ = 0;
    boxSum_ = static_cast<double>(boxRing_.size());
    held_ = 1.0f;
}

float TruePeakLimiter::truePeak(const float* frame) {
    float peak = 0;
    for (uint32_t c = 0; c < chans_; ++c) {
        float* h = &history_[static_cast<size_t>(c) * kTaps];
        h[historyPos_] = frame[c];
        peak = std::max(peak, std::abs(frame[c]));
        for (int p = 1; p < kPhases; ++p) {
            const auto& f = filter_[static_cast<size_t>(p)];
            float y = 0;
            // h holds the newest sample at historyPos_, older ones before it.
            for (int k = 0; k < kTaps; ++k) y += f[static_cast<size_t>(k)] * h[(historyPos_ + kTaps - k) % kTaps];
            peak = std::max(peak, std::abs(y));
        }
    }
    historyPos_ = (historyPos_ + 1) % kTaps;
    return peak;
}

void TruePeakLimiter::process(float* x, uint32_t frames) {
    const size_t window = lookahead_ + 1, slots = minValue_.size();
    for (uint32_t i = 0; i < frames; ++i) {
        float* f = x + static_cast<size_t>(i) * chans_;
        const float peak = truePeak(f);
        float required = peak > kCeiling ? kCeiling / peak : 1.0f;
        if (!(required >= 0.0f)) required = 0.0f;  // not a number: silence it
        // The smallest required gain of the window that ends here.
        while (minSize_ > 0 && minValue_[(minHead_ + minSize_ - 1) % slots] >= required) --minSize_;
        minValue_[(minHead_ + minSize_) % slots] = required;
        minIndex_[(minHead_ + minSize_) % slots] = frameIndex_;
        ++minSize_;
        while (minIndex_[minHead_] + window <= frameIndex_) {
            minHead_ = (minHead_ + 1) % slots;
            --minSize_;
        }
        const float least = minValue_[minHead_];
        held_ = std::min(least, held_ + (1.0f - held_) * release_);
        boxSum_ += held_ - boxRing_[boxPos_];
        boxRing_[boxPos_] = held_;
        boxPos_ = (boxPos_ + 1) % boxRing_.size();
        const float gain = static_cast<float>(boxSum_ / static_cast<double>(boxRing_.size()));
        // Out goes the sample of a look-ahead ago, in comes this one.
        float* d = &delay_[delayPos_ * chans_];
        for (uint32_t c = 0; c < chans_; ++c) {
            const float out = d[c] * gain;
            d[c] = f[c];
            f[c] = std::clamp(out, -1.0f, 1.0f);
        }
        delayPos_ = (delayPos_ + 1) % lookahead_;
        ++frameIndex_;
    }
}

}  // namespace tav::dsp
