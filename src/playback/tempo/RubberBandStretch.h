#pragma once
// Rubber Band 3 in real-time mode behind the shape the Signalsmith engine
// uses: configure, transpose, reset, the two latencies, process.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace RubberBand {
class RubberBandStretcher;
}

namespace tav {

class RubberBandStretch {
public:
    RubberBandStretch();
    ~RubberBandStretch();
    RubberBandStretch(const RubberBandStretch&) = delete;
    RubberBandStretch& operator=(const RubberBandStretch&) = delete;

    // faster: the cheaper engine (Preset 1); otherwise the finer one.
    // maxBlock: the most frames one process() call is given.
    bool configure(uint32_t channels, uint32_t rate, bool faster, size_t maxBlock);
    bool configured() const { return rb_ != nullptr; }
    bool faster() const { return faster_; }
    // Pitch in semitones. The tonality limit (a fraction of the sample rate,
    // 0 = none) is kept for the caller: Rubber Band has no such control.
    void transpose(double semitones, double tonalityLimit);
    double tonalityLimit() const { return tonalityLimit_; }
    // Output frames per input frame from the next process() on.
    void setSpeed(double speed);
    // Empties the stretcher for a new start.
    void reset();
    // Silent frames to feed before the first real one, and output frames to
    // drop after them, so the first real frame comes out first.
    size_t inputLatency() const;
    size_t outputLatency() const;
    // Feeds n frames (one array per channel; n <= maxBlock); final marks the
    // end of the input.
    void process(const float* const* in, size_t n, bool final);
    // Takes up to max frames of output; 0 when none is ready.
    size_t retrieve(float* const* out, size_t max);
    // Everything fed after a final process() has been taken.
    bool finished() const;

private:
    std::unique_ptr<RubberBand::RubberBandStretcher> rb_;
    bool faster_ = false;
    double tonalityLimit_ = 0.0;
};

}  // namespace tav
