#include "playback/tempo/NonlinearSpeedProfile.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tav {

namespace {

constexpr size_t kLookahead = 3;        // hops a hop waits for the ones after it
constexpr double kBandLowHz = 100.0;    // the band where voices are measured
constexpr double kBandHighHz = 5000.0;
// Silence: this far under the recent speech level it starts, 15 dB lower it is complete.
constexpr double kQuietBelowDb = 20.0;
constexpr double kQuietSpanDb = 15.0;
constexpr double kAbsoluteSilenceDb = -70.0;
constexpr double kRefDecayDbPerSecond = 1.5;
constexpr double kRefFloorDb = -45.0;
// Duration weight of the most compressible sound against the least, at full strength.
constexpr double kShortestWeight = 0.2;
constexpr double kMeanSeconds = 2.0;    // the running mean of the weights
constexpr double kDebtSeconds = 0.75;
constexpr double kTypicalMeasure = 0.4;
constexpr double kPauseMeasure = 0.99;  // a hop this compressible, with its neighbours, is a pause
constexpr double kSlowestSpeech = 1.15; // Sonic copies long stretches near speed 1
constexpr double kSpeedFollow = 0.35;   // per hop: Sonic follows slow speed changes only
constexpr size_t kFadeFrames = 128;
// Steady voiced sound is this far towards silence.
constexpr double kVowelMeasure = 0.4;    // how fast a drift from the asked speed is paid back

double Clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

uint32_t HopFor(uint32_t rate) {
    // About 11.6 ms: a power of two near rate x 0.0116.
    uint32_t hop = 64;
    while (hop * 2 <= static_cast<uint32_t>(rate * 0.0116 * 1.5)) hop *= 2;
    return hop;
}

}  // namespace

NonlinearSpeedProfile::NonlinearSpeedProfile() : fft_(nullptr, std::free) {}
NonlinearSpeedProfile::~NonlinearSpeedProfile() = default;

double NonlinearSpeedProfile::Strength(double asked) { return Clamp01(asked - 1.0); }

bool NonlinearSpeedProfile::configure(uint32_t rate, uint32_t chans, size_t maxPush) {
    rate_ = std::max(1000u, rate);
    chans_ = std::max(1u, chans);
    hop_ = HopFor(rate_);
    const uint32_t n = 2 * hop_;
    fft_.reset(kiss_fftr_alloc(static_cast<int>(n), 0, nullptr, nullptr));
    if (!fft_) return false;
    window_.resize(n);
    for (uint32_t i = 0; i < n; ++i) window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / n));
    mono_.assign(n, 0.0f);
    frame_.assign(n, 0.0f);
    mag_.assign(n / 2 + 1, 0.0f);
    prevMag_.assign(n / 2 + 1, 0.0f);
    spectrum_.assign(2 * (n / 2 + 1), 0.0f);
    slots_ = kLookahead + 3 + (maxPush + hop_ - 1) / hop_;
    ring_.assign(slots_ * hop_ * chans_, 0.0f);
    measure_.assign(slots_, 0.0);
    fade_.assign(std::min<size_t>(kFadeFrames, hop_) * chans_, 0.0f);
    frames_.assign(slots_, 0);
    reset();
    return true;
}

void NonlinearSpeedProfile::reset() {
    head_ = count_ = fill_ = 0;
    finished_ = false;
    previous_ = 0.0;
    hasPrevious_ = false;
    std::fill(mono_.begin(), mono_.end(), 0.0f);
    std::fill(prevMag_.begin(), prevMag_.end(), 0.0f);
    refDb_ = -30.0;
    credit_ = 0.5;
    sonicSpeed_ = 0.0;
    dropping_ = false;
    consumed_ = 0;
    meanWeight_ = 0.0;
    lastStrength_ = 0.0;
    target_ = nominal_ = 0.0;
}

void NonlinearSpeedProfile::push(const float* in, size_t n) {
    while (n > 0 && !finished_ && count_ < slots_ - 1) {
        const size_t slot = (head_ + count_) % slots_;
        const size_t take = std::min(n, static_cast<size_t>(hop_) - fill_);
        std::memcpy(ring_.data() + (slot * hop_ + fill_) * chans_, in, take * chans_ * sizeof(float));
        fill_ += take;
        n -= take;
        in += take * chans_;
        if (fill_ == hop_) completeHop();
    }
}

void NonlinearSpeedProfile::finish() {
    if (finished_) return;
    if (fill_ > 0 && count_ < slots_ - 1) {
        const size_t slot = (head_ + count_) % slots_;
        float* at = ring_.data() + (slot * hop_ + fill_) * chans_;
        std::fill(at, at + (hop_ - fill_) * chans_, 0.0f);  // measured as a whole hop
        const size_t real = fill_;
        completeHop();
        frames_[(head_ + count_ - 1) % slots_] = real;
    }
    finished_ = true;
}

void NonlinearSpeedProfile::completeHop() {
    const size_t slot = (head_ + count_) % slots_;
    measure_[slot] = analyse(ring_.data() + slot * hop_ * chans_);
    frames_[slot] = hop_;
    ++count_;
    fill_ = 0;
}

double NonlinearSpeedProfile::analyse(const float* hop) {
    const uint32_t n = 2 * hop_;
    std::memmove(mono_.data(), mono_.data() + hop_, hop_ * sizeof(float));
    const float scale = 1.0f / static_cast<float>(chans_);
    for (uint32_t i = 0; i < hop_; ++i) {
        float s = 0.0f;
        for (uint32_t c = 0; c < chans_; ++c) s += hop[i * chans_ + c];
        mono_[hop_ + i] = s * scale;
    }
    for (uint32_t i = 0; i < n; ++i) frame_[i] = mono_[i] * window_[i];
    auto* bins = reinterpret_cast<kiss_fft_cpx*>(spectrum_.data());
    kiss_fftr(fft_.get(), frame_.data(), bins);

    const uint32_t lo = std::max<uint32_t>(1, static_cast<uint32_t>(kBandLowHz * n / rate_));
    const uint32_t hi = std::min<uint32_t>(n / 2, static_cast<uint32_t>(kBandHighHz * n / rate_));
    double energy = 0.0, magSum = 0.0, rise = 0.0, logSum = 0.0;
    for (uint32_t k = lo; k <= hi; ++k) {
        const double p = static_cast<double>(bins[k].r) * bins[k].r + static_cast<double>(bins[k].i) * bins[k].i;
        const float m = static_cast<float>(std::sqrt(p));
        mag_[k] = m;
        energy += p;
        magSum += m;
        rise += std::max(0.0f, m - prevMag_[k]);
        logSum += std::log(p + 1e-12);
        prevMag_[k] = m;
    }
    const double bandBins = static_cast<double>(hi - lo + 1);
    const double fullScale = (n / 4.0) * (n / 4.0);
    const double levelDb = 10.0 * std::log10(energy / fullScale + 1e-12);
    // Spectral flux: how much of the spectrum is new since the last hop.
    const double flux = magSum > 1e-9 ? rise / magSum : 0.0;
    // Spectral flatness: near 0 for voiced, harmonic sound; high for noise.
    const double flatness = energy > 1e-12 ? std::exp(logSum / bandBins) / (energy / bandBins) : 1.0;

    const double hopSeconds = static_cast<double>(hop_) / rate_;
    if (levelDb > refDb_)
        refDb_ = levelDb;
    else
        refDb_ = std::max(kRefFloorDb, refDb_ - kRefDecayDbPerSecond * hopSeconds);

    const double silence =
        levelDb < kAbsoluteSilenceDb ? 1.0 : Clamp01((refDb_ - kQuietBelowDb - levelDb) / kQuietSpanDb);
    const double voiced = Clamp01((0.35 - flatness) / 0.25);
    const double steady = Clamp01((0.5 - flux) / 0.3);
    return silence + (1.0 - silence) * kVowelMeasure * voiced * steady;
}

bool NonlinearSpeedProfile::next(double asked, double played, Hop* out) {
    for (;;) {
        if (count_ == 0 || (!finished_ && count_ <= kLookahead)) return false;
        const size_t slot = head_;
        // The hop is only as compressible as its neighbours allow: the sound
        // just before a word and just after it keeps its length.
        double c = std::min(hasPrevious_ ? previous_ : measure_[slot], measure_[slot]);
        for (size_t i = 1; i <= kLookahead && i < count_; ++i) c = std::min(c, measure_[(head_ + i) % slots_]);

        const double hopSeconds = static_cast<double>(frames_[slot]) / rate_;
        const double strength = Strength(asked);
        double s = asked;
        bool keep = true;
        if (strength > 0.0) {
            const double weight = std::pow(kShortestWeight, strength * c);
            // Starts from a typical mix of speech and pauses, not from the
            // first hop; a new strength rescales what was learnt.
            if (meanWeight_ <= 0.0)
                meanWeight_ = std::pow(kShortestWeight, strength * kTypicalMeasure);
            else if (strength != lastStrength_)
                meanWeight_ = std::pow(meanWeight_, strength / lastStrength_);
            lastStrength_ = strength;
            meanWeight_ += (weight - meanWeight_) * std::min(1.0, hopSeconds / kMeanSeconds);
            // What the stretcher actually made of the hops so far, against
            // what the asked speed allows: its own inexactness is paid back too.
            const double debt = (played >= 0.0 ? played : nominal_) - target_;
            const double correction = std::clamp(1.0 - debt / kDebtSeconds, 0.5, 2.0);
            const double want = asked * meanWeight_ / (weight * correction);
            if (sonicSpeed_ <= 0.0) sonicSpeed_ = asked;
            if (c >= kPauseMeasure) {
                // A pause: the stretcher keeps its speed (it follows only
                // slow changes) and the pause is shortened by leaving hops out.
                s = sonicSpeed_;
                credit_ += std::min(1.0, s / want);
                keep = credit_ >= 1.0;
                if (keep) credit_ -= 1.0;
            } else {
                const double lowest = std::min(asked, std::max(kSlowestSpeech, asked * 0.55));
                const double highest = std::max(asked, std::min(asked * 3.0, 8.0));
                sonicSpeed_ += (std::clamp(want, lowest, highest) - sonicSpeed_) * kSpeedFollow;
                s = sonicSpeed_;
            }
        } else {
            meanWeight_ = lastStrength_ = sonicSpeed_ = 0.0;
        }
        target_ += hopSeconds / asked;
        if (keep) nominal_ += hopSeconds / s;
        consumed_ += static_cast<int64_t>(frames_[slot]);
        previous_ = measure_[slot];
        hasPrevious_ = true;
        float* audio = ring_.data() + slot * hop_ * chans_;
        const size_t fade = std::min<size_t>(frames_[slot], fade_.size() / chans_);
        head_ = (head_ + 1) % slots_;
        --count_;
        if (!keep) {
            // The start of what is left out continues the sound before it:
            // the next hop kept fades in from it.
            if (!dropping_) std::copy(audio, audio + fade * chans_, fade_.begin());
            dropping_ = true;
            continue;
        }
        if (dropping_) {
            for (size_t f = 0; f < fade; ++f) {
                const float w = static_cast<float>(f + 1) / static_cast<float>(fade + 1);
                for (uint32_t ch = 0; ch < chans_; ++ch) {
                    float& x = audio[f * chans_ + ch];
                    x = x * w + fade_[f * chans_ + ch] * (1.0f - w);
                }
            }
            dropping_ = false;
        }
        *out = {audio, frames_[slot], s, consumed_};
        return true;
    }
}

}  // namespace tav
