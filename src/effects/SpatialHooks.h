#pragma once
// 3D audio: the HRTF set read with libmysofa, resampled to the stream's
// rate, and the binaural renderer handed to the mixing thread. Starting
// happens on the UI thread (allocation, files); process runs on the mixing
// thread, allocates nothing and never waits.
#include <cstdint>
#include <memory>
#include <string>

#include "effects/Handover.h"

namespace tav {

namespace dsp {
struct HrtfSet;
class SpatialRenderer;
}  // namespace dsp

class EffectValues;

// The SOFA file in use: $TAVROLUNE_SOFA, else Debian's default set.
std::string SpatialHrtfPath();

// One player's 3D audio; it reads parameters 30 ... 37 of values.
class SpatialAudio {
public:
    explicit SpatialAudio(const EffectValues& values);
    ~SpatialAudio();
    SpatialAudio(const SpatialAudio&) = delete;
    SpatialAudio& operator=(const SpatialAudio&) = delete;

    // UI thread: reads the HRTF set for a stream rate and readies a fresh
    // renderer; false with an error text when it cannot.
    bool start(float rate, std::string* error);
    // Mixing thread: in place, two-channel only.
    void process(float* interleaved, uint32_t frames, uint32_t chans);

private:
    const EffectValues& values_;
    std::shared_ptr<const dsp::HrtfSet> hrtf_;  // the last set made, for hrtfPath_ at its rate
    std::string hrtfPath_;
    Handover<dsp::SpatialRenderer> running_;
};

}  // namespace tav
