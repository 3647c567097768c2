#include "playback/tempo/SpeedyProcessor.h"

extern "C" {
#include <sonic.h>
}

#include <algorithm>
#include <cmath>

#include "storage/AppSettings.h"

namespace tav {

namespace {

constexpr uint32_t kSpeedyReadFrames = 2048;       // source frames per refill
constexpr uint32_t kSonicReadFrames = 4096;  // frames taken from Sonic at a time
constexpr double kMaxPitchFactor = 4.0;
// Sonic keeps 16-bit samples: the signal goes in 6 dB lower, so the overs of
// a loud master are not clipped, and comes out restored.
constexpr float kHeadroom = 0.5f;

}  // namespace

SpeedyProcessor::~SpeedyProcessor() { close(); }

double SpeedyProcessor::SpeedFor(float tempo, float rate) {
    return std::clamp((tempo + 100.0) / 100.0 * rate, 0.1, 6.0);
}

double SpeedyProcessor::PitchFactor(float semitones) {
    return std::clamp(std::pow(2.0, semitones / 12.0), 1.0 / kMaxPitchFactor, kMaxPitchFactor);
}

bool SpeedyProcessor::createEngine() {
    nonlinear_ = settings_.speedy.NonlinearSpeedup;
    read_.assign(static_cast<size_t>(kSpeedyReadFrames) * chans_, 0.0f);
    sonicOut_.assign(static_cast<size_t>(kSonicReadFrames) * chans_, 0.0f);
    resampler_.configure(chans_, kSonicReadFrames, kMaxPitchFactor);
    resampled_.assign(Resampler::outputBound(kSonicReadFrames, 1.0 / kMaxPitchFactor) * chans_, 0.0f);
    size_t scratchFrames = kSpeedyReadFrames;
    if (nonlinear_) {
        if (!profile_.configure(sampleRate_, chans_, kSpeedyReadFrames)) return false;
        scratchFrames = std::max<size_t>(scratchFrames, profile_.hop());
    }
    scratch_.assign(scratchFrames * chans_, 0.0f);
    sonic_ = sonicCreateStream(static_cast<int>(sampleRate_), static_cast<int>(chans_));
    return sonic_ != nullptr;
}

void SpeedyProcessor::destroyEngine() {
    if (sonic_) sonicDestroyStream(sonic_);
    sonic_ = nullptr;
}

void SpeedyProcessor::restartEngine() {
    // A fresh Sonic stream: nothing of the old place is left in it.
    destroyEngine();
    sonic_ = sonicCreateStream(static_cast<int>(sampleRate_), static_cast<int>(chans_));
    if (nonlinear_) profile_.reset();
    resampler_.reset();
    resampling_ = pitch_ != 0.0f;
    written_ = 0;
}

bool SpeedyProcessor::refill() {
    if (!sonic_) return false;
    const double asked = SpeedFor(tempo_, rate_);
    const uint32_t n = readSource(read_.data(), kSpeedyReadFrames);
    NonlinearSpeedProfile::Hop hop{};
    if (n == 0) {
        // The end: everything held anywhere goes out.
        if (nonlinear_) {
            profile_.finish();
            while (profile_.next(asked, played(asked), &hop)) write(hop.frames, hop.count, hop.speed, hop.sourceEnd);
        }
        sonicFlushStream(sonic_);
        drainSonic();
        if (resampling_) emitResampled(nullptr, 0, true);
        mark(static_cast<double>(sourceRead()));
        return false;
    }
    if (nonlinear_) {
        profile_.push(read_.data(), n);
        while (profile_.next(asked, played(asked), &hop)) write(hop.frames, hop.count, hop.speed, hop.sourceEnd);
    } else {
        write(read_.data(), n, asked, sourceRead());
    }
    mark(std::max(0.0, static_cast<double>(written_) - SonicLag()));
    return true;
}

double SpeedyProcessor::SonicLag() const {
    // Input frames Sonic holds back: about a longest pitch period.
    return static_cast<double>(sampleRate_) / SONIC_MIN_PITCH;
}

double SpeedyProcessor::played(double asked) const {
    // The output so far, and what Sonic still holds at about the asked speed.
    return (static_cast<double>(emitted()) + SonicLag() / asked) / sampleRate_;
}

void SpeedyProcessor::write(const float* frames, size_t n, double localSpeed, int64_t sourceEnd) {
    const double pitch = PitchFactor(pitch_);
    if (pitch != 1.0) resampling_ = true;
    // Pitch: stretch by the pitch factor more, then resample the result back
    // to length, which raises every channel's pitch alike.
    sonicSetSpeed(sonic_, static_cast<float>(localSpeed / (resampling_ ? pitch : 1.0)));
    for (size_t done = 0; done < n;) {
        const size_t chunk = std::min(n - done, scratch_.size() / chans_);
        const float* in = frames + done * chans_;
        for (size_t i = 0; i < chunk * chans_; ++i) scratch_[i] = std::clamp(in[i] * kHeadroom, -1.0f, 1.0f);
        sonicWriteFloatToStream(sonic_, scratch_.data(), static_cast<int>(chunk));
        done += chunk;
    }
    written_ = sourceEnd;
    drainSonic();
}

void SpeedyProcessor::drainSonic() {
    int got = 0;
    while ((got = sonicReadFloatFromStream(sonic_, sonicOut_.data(), static_cast<int>(kSonicReadFrames))) > 0) {
        for (size_t i = 0; i < static_cast<size_t>(got) * chans_; ++i) sonicOut_[i] *= 1.0f / kHeadroom;
        if (resampling_)
            emitResampled(sonicOut_.data(), static_cast<size_t>(got), false);
        else
            emit(sonicOut_.data(), static_cast<size_t>(got));
    }
}

void SpeedyProcessor::emitResampled(const float* frames, size_t n, bool final) {
    const double ratio = PitchFactor(pitch_);
    const size_t cap = resampled_.size() / chans_;
    if (!final) {
        emit(resampled_.data(), resampler_.process(frames, n, ratio, resampled_.data(), cap));
        return;
    }
    size_t m = 0;
    while ((m = resampler_.drain(ratio, resampled_.data(), cap)) > 0) emit(resampled_.data(), m);
}

}  // namespace tav
