#pragma once
// The late part of the DX8-style and I3DL2-style reverbs: a feedback delay
// network of eight lines mixed by a Householder matrix (lossless, so the
// per-line gains alone set the decay time), with a one-pole filter in each
// line that makes high frequencies die away faster, and input diffusers.
#include <array>
#include <cstdint>

#include "effects/dsp/DelayLine.h"

namespace tav::dsp {

class LateReverb {
public:
    static constexpr int kLines = 8;
    static constexpr int kDiffusers = 4;

    // Takes the memory for line lengths up to maxScale times the base lengths.
    void init(float rate, float maxScale);
    void clear();
    // Line lengths as a fraction of the base lengths (0.25 ... maxScale);
    // a change glides, so that it is heard without a click.
    void setLengthScale(float scale);
    // Allpass coefficient of the input diffusers, 0 ... 0.75.
    void setDiffusion(float coefficient);
    // Time for a 60 dB decay at low frequencies, and the ratio of that time
    // at hfReference (Hz) to it.
    void setDecay(float seconds, float hfRatio, float hfReference);

    // One sample in, the two outputs (decorrelated) added to outL and outR.
    void process(float in, float& outL, float& outR);

private:
    void updateGains();
    void glideCoefficients();

    float rate_ = 44100.0f;
    float maxScale_ = 1.0f;
    std::array<TapLine, kLines> lines_;
    std::array<float, kLines> base_{};     // samples at scale 1
    std::array<float, kLines> length_{};   // current, gliding
    std::array<float, kLines> target_{};
    std::array<float, kLines> a_{}, b_{}, state_{};  // per-line damping filter
    // New decay settings are reached in a straight line over glideLength_
    // samples: a jump in loop gain would come back out as a step.
    std::array<float, kLines> aStep_{}, bStep_{}, aTarget_{}, bTarget_{};
    // The input is scaled so that the late level does not grow with the decay
    // time: what sets the loudness is the reverb level, not how long it rings.
    float inScale_ = 1.0f, inScaleTarget_ = 1.0f, inScaleStep_ = 0.0f;
    uint32_t glideLeft_ = 0, glideLength_ = 1;
    bool started_ = false;
    std::array<Allpass, kDiffusers> diffusers_;
    float diffusion_ = 0.6f, diffusionTarget_ = 0.6f;
    float seconds_ = 1.0f, hfRatio_ = 0.5f, hfReference_ = 5000.0f;
    bool gliding_ = false;
};

// The pole b of H(z) = g (1 - b) / (1 - b z^-1) for which |H| at hz is
// ratio times its value at 0 Hz (ratio in (0, 1]).
float OnePoleForRatio(float ratio, float hz, float rate);

}  // namespace tav::dsp
