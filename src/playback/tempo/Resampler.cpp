/*
 * Resamples interleaved frames by reading a history buffer at a fractional position t_. Each
 * output frame is a weighted sum of the input frames within half a kernel of t_, scaled so the
 * weights sum to one, and t_ then moves on by the ratio. reset() puts maxHalf_ silent frames in
 * front of the input so the first read lands on the first input frame. After each run() the frames
 * no kernel can reach are dropped from the front. drain() pads the input with silence and stops
 * output at the real end.
 */
#include "playback/tempo/Resampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace tav {

namespace {

constexpr int kZeroCrossings = 12;  // half the kernel, in periods of its cutoff
constexpr int kSteps = 512;         // table entries per period
constexpr double kCutoff = 0.94;    // of the lower of the two Nyquist frequencies
constexpr double kKaiserBeta = 7.0; // about 70 dB of stop band

// Power series for the modified Bessel function I0: each term is the previous one times (x/2k)^2.
// It stops once a term falls below 1e-12 of the sum, or after 39 terms.
double BesselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-12 * sum) break;
    }
    return sum;
}

// sinc(u) x Kaiser(u / kZeroCrossings) for u = 0 ... kZeroCrossings, one entry past the end.
const std::array<float, kZeroCrossings * kSteps + 2>& Kernel() {
    // Built once, on the first call. Entries from kZeroCrossings * kSteps on are zero, so the
    // interpolation's read of i + 1 stays inside the table.
    static const auto table = [] {
        std::array<float, kZeroCrossings * kSteps + 2> t{};
        const double norm = BesselI0(kKaiserBeta);
        for (size_t i = 0; i < t.size(); ++i) {
            const double u = static_cast<double>(i) / kSteps;
            if (u >= kZeroCrossings) {
                t[i] = 0.0f;
                continue;
            }
            const double r = u / kZeroCrossings;
            const double window = BesselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / norm;
            const double sinc = u == 0.0 ? 1.0 : std::sin(M_PI * u) / (M_PI * u);
            t[i] = static_cast<float>(sinc * window);
        }
        return t;
    }();
    return table;
}

}  // namespace

void Resampler::configure(uint32_t chans, size_t maxChunk, double maxRatio) {
    chans_ = std::max(1u, chans);
    // The half-kernel widens when the ratio lowers the cutoff. For example, maxRatio 2 gives
    // ceil(12 * 2 / 0.94) = 26, plus 1 = 27 frames.
    maxHalf_ = static_cast<size_t>(std::ceil(kZeroCrossings * std::max(1.0, maxRatio) / kCutoff)) + 1;
    // Sized from maxHalf_ and maxChunk so that append() need not grow the buffer while each call's
    // output is taken.
    hist_.assign((4 * maxHalf_ + 8 + 2 * maxChunk) * chans_, 0.0f);
    (void)Kernel();
    reset();
}

void Resampler::reset() {
    // maxHalf_ frames of silence before the first input frame, which is
    // where the first output frame is read.
    std::fill(hist_.begin(), hist_.begin() + static_cast<long>(maxHalf_ * chans_), 0.0f);
    histFrames_ = maxHalf_;
    t_ = static_cast<double>(maxHalf_);
    discarded_ = 0.0;
    inTotal_ = 0.0;
    drained_ = false;
}

size_t Resampler::outputBound(size_t n, double ratio) {
    // The 1e-3 floor keeps the division finite, and 2 frames cover the fractional read position.
    // For example, n = 1024 at ratio 0.5 gives 2050.
    return static_cast<size_t>(std::ceil(static_cast<double>(n) / std::max(ratio, 1e-3))) + 2;
}

void Resampler::append(const float* in, size_t n) {
    const size_t need = (histFrames_ + n) * chans_;
    if (need > hist_.size()) hist_.resize(need);  // only when a caller leaves output waiting
    if (in)
        std::memcpy(hist_.data() + histFrames_ * chans_, in, n * chans_ * sizeof(float));
    else
        std::fill(hist_.begin() + static_cast<long>(histFrames_ * chans_), hist_.begin() + static_cast<long>(need), 0.0f);
    histFrames_ += n;
}

size_t Resampler::process(const float* in, size_t n, double ratio, float* out, size_t maxOut) {
    if (drained_) return 0;
    append(in, n);
    inTotal_ += static_cast<double>(n);
    return run(ratio, out, maxOut, false);
}

size_t Resampler::drain(double ratio, float* out, size_t maxOut) {
    if (!drained_) {
        // Silence after the last real frame, so the kernel around the final frames can pass the
        // check that t_ + half + 1 stays below histFrames_.
        append(nullptr, maxHalf_ + 2);
        drained_ = true;
    }
    return run(ratio, out, maxOut, true);
}

size_t Resampler::run(double ratio, float* out, size_t maxOut, bool draining) {
    const auto& kernel = Kernel();
    ratio = std::clamp(ratio, 1e-3, static_cast<double>(maxHalf_));
    // Reading faster than the input lowers the cutoff against aliasing. Ratio 2 gives fc = 0.47,
    // so half = 12 / 0.47, about 25.5 frames, capped at maxHalf_ - 1.
    const double fc = kCutoff * std::min(1.0, 1.0 / ratio);
    const double half = std::min(kZeroCrossings / fc, static_cast<double>(maxHalf_ - 1));
    const double start = static_cast<double>(maxHalf_);
    size_t produced = 0;
    while (produced < maxOut) {
        if (t_ + half + 1.0 >= static_cast<double>(histFrames_)) break;  // needs later input
        // t_ - start + discarded_ is the read position in input frames since reset(), so output
        // stops at the last real frame rather than in the padding.
        if (draining && t_ - start + discarded_ >= inTotal_) break;     // past the real end
        const long first = static_cast<long>(std::ceil(t_ - half));
        const long last = static_cast<long>(std::floor(t_ + half));
        float* o = out + produced * chans_;
        std::fill(o, o + chans_, 0.0f);
        double sum = 0.0;
        for (long x = first; x <= last; ++x) {
            // Distance is scaled by fc, which stretches the kernel in time when the cutoff is
            // lowered.
            const double pos = std::abs(static_cast<double>(x) - t_) * fc * kSteps;
            const size_t i = static_cast<size_t>(pos);
            if (i >= static_cast<size_t>(kZeroCrossings * kSteps)) continue;
            const double f = pos - static_cast<double>(i);
            // Linear interpolation between adjacent table entries.
            const float w = static_cast<float>(kernel[i] + f * (kernel[i + 1] - kernel[i]));
            sum += w;
            const float* s = hist_.data() + static_cast<size_t>(x) * chans_;
            for (uint32_t c = 0; c < chans_; ++c) o[c] += w * s[c];
        }
        // Unity gain at every instant, whatever the fraction.
        if (sum > 0.0) {
            const float g = static_cast<float>(1.0 / sum);
            for (uint32_t c = 0; c < chans_; ++c) o[c] *= g;
        }
        t_ += ratio;
        ++produced;
    }
    // Keep what the widest kernel can still reach.
    const double keepFrom = std::floor(t_) - static_cast<double>(maxHalf_) - 1.0;
    if (keepFrom > 0.0) {
        const size_t drop = std::min(static_cast<size_t>(keepFrom), histFrames_);
        std::memmove(hist_.data(), hist_.data() + drop * chans_, (histFrames_ - drop) * chans_ * sizeof(float));
        histFrames_ -= drop;
        t_ -= static_cast<double>(drop);
        discarded_ += static_cast<double>(drop);
    }
    return produced;
}

}  // namespace tav
