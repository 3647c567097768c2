#pragma once
// The high-quality engine: a phase-vocoder stretcher (Rubber Band) in real
// time, primed so the first audible frame is the first frame of the source.
#include <vector>

#include "playback/tempo/RubberBandStretch.h"
#include "playback/tempo/StreamTempoProcessor.h"

namespace tav {

class SignalsmithProcessor final : public StreamTempoProcessor {
public:
    using StreamTempoProcessor::StreamTempoProcessor;
    ~SignalsmithProcessor() override;
    int getType() const override { return 2; }

    // The tonality limit given with the last transposition, as a fraction of
    // the sample rate (0 = none).
    double tonalityLimit() const { return stretch_.tonalityLimit(); }
    // (tempo + 100) / 100 x rate, at least 0.1 and, for sizing, at most 10.
    static double SpeedFor(float tempo, float rate);

private:
    bool createEngine() override;
    void destroyEngine() override;
    void restartEngine() override;
    bool refill() override;
    void parametersChanged() override;

    void transposeWithSetting();
    // Takes what the stretcher has ready; final: the input has ended.
    void take(bool final);

    RubberBandStretch stretch_;
    std::vector<std::vector<float>> in_, out_;
    std::vector<float*> inPtr_, outPtr_;
    std::vector<float> read_, interleaved_;
    size_t skip_ = 0;          // output frames still to drop after priming
    double expectedOut_ = 0.0; // output frames the input so far should give
    double taken_ = 0.0;       // output frames emitted since the restart
    double sourceAt_ = 0.0;    // source frame of the last emitted frame
    float appliedPitch_ = 0.0f;
    bool started_ = false;  // restarted once since the engine was built
};

}  // namespace tav
