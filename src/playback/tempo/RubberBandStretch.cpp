/*
 * Wraps a single RubberBandStretcher that configure() builds. Every other method does nothing, or
 * reports 0 or finished, while none exists. Speed is turned into Rubber Band's time ratio, and the
 * tonality limit is only stored for the caller.
 */
#include "playback/tempo/RubberBandStretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace tav {

using RubberBand::RubberBandStretcher;

RubberBandStretch::RubberBandStretch() = default;
RubberBandStretch::~RubberBandStretch() = default;

bool RubberBandStretch::configure(uint32_t channels, uint32_t rate, bool faster, size_t maxBlock) {
    // The old stretcher is dropped first, so a failed configure() leaves configured() false.
    rb_.reset();
    faster_ = faster;
    if (channels == 0 || rate == 0) return false;
    // Stereo is stretched as one image; the work stays on the calling thread.
    const RubberBandStretcher::Options options =
        RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionThreadingNever |
        RubberBandStretcher::OptionChannelsTogether |
        (faster ? RubberBandStretcher::OptionEngineFaster : RubberBandStretcher::OptionEngineFiner);
    // Any exception from construction or sizing is caught and reported as failure.
    try {
        rb_ = std::make_unique<RubberBandStretcher>(rate, channels, options, 1.0, 1.0);
        rb_->setMaxProcessSize(maxBlock);
    } catch (...) {
        rb_.reset();
        return false;
    }
    return true;
}

void RubberBandStretch::transpose(double semitones, double tonalityLimit) {
    tonalityLimit_ = tonalityLimit;
    // Semitones to a frequency scale: +12 gives 2.0 and -12 gives 0.5.
    if (rb_) rb_->setPitchScale(std::pow(2.0, semitones / 12.0));
}

void RubberBandStretch::setSpeed(double speed) {
    // The negated comparison also rejects NaN as well as zero and negative speeds.
    if (!rb_ || !(speed > 0.0)) return;
    // Time ratio is output duration per input duration, so speed 2 gives 0.5. It is set only when
    // it changes.
    const double ratio = 1.0 / speed;
    if (rb_->getTimeRatio() != ratio) rb_->setTimeRatio(ratio);
}

void RubberBandStretch::reset() {
    if (rb_) rb_->reset();
}

size_t RubberBandStretch::inputLatency() const { return rb_ ? rb_->getPreferredStartPad() : 0; }

size_t RubberBandStretch::outputLatency() const { return rb_ ? rb_->getStartDelay() : 0; }

void RubberBandStretch::process(const float* const* in, size_t n, bool final) {
    if (rb_) rb_->process(in, n, final);
}

size_t RubberBandStretch::retrieve(float* const* out, size_t max) {
    if (!rb_) return 0;
    const int avail = rb_->available();
    // available() is negative once the final input has all been taken, so that case is treated as
    // no output.
    if (avail <= 0) return 0;
    return rb_->retrieve(out, std::min(static_cast<size_t>(avail), max));
}

// A missing stretcher counts as finished, so loops waiting for the end still terminate.
bool RubberBandStretch::finished() const { return !rb_ || rb_->available() < 0; }

}  // namespace tav
