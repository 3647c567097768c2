#pragma once
// The speech engine: Sonic stretches the time (all channels in one stream, so
// they stay aligned), an optional speech-aware profile varies the speed hop by
// hop, and pitch is changed by stretching further and resampling the result.
#include <vector>

#include "playback/tempo/NonlinearSpeedProfile.h"
#include "playback/tempo/Resampler.h"
#include "playback/tempo/StreamTempoProcessor.h"

struct sonicStreamStruct;

namespace tav {

class SpeedyProcessor final : public StreamTempoProcessor {
public:
    using StreamTempoProcessor::StreamTempoProcessor;
    ~SpeedyProcessor() override;
    int getType() const override { return 1; }

    // The asked speed, (tempo + 100) / 100 x rate, limited to 0.1 ... 6.
    static double SpeedFor(float tempo, float rate);
    // 2^(semitones / 12).
    static double PitchFactor(float semitones);

private:
    bool createEngine() override;
    void destroyEngine() override;
    void restartEngine() override;
    bool refill() override;

    // sourceEnd: source frames (since the restart) up to the end of these.
    void write(const float* frames, size_t n, double localSpeed, int64_t sourceEnd);
    double SonicLag() const;
    // Seconds of output made so far, counting what Sonic still holds.
    double played(double asked) const;
    void drainSonic();
    void emitResampled(const float* frames, size_t n, bool final);

    sonicStreamStruct* sonic_ = nullptr;
    bool nonlinear_ = true;
    bool resampling_ = false;  // once pitch moved, until the next restart
    NonlinearSpeedProfile profile_;
    Resampler resampler_;
    std::vector<float> read_, scratch_, sonicOut_, resampled_;
    int64_t written_ = 0;  // source frames behind what was given to Sonic, since the restart
};

}  // namespace tav
