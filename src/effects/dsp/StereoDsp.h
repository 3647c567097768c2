#pragma once
// The chain's own stereo processing: stereo width and centre cancel. Both
// work in place on interleaved two-channel floats and leave any other
// channel count untouched. Mixing thread only, except where noted.
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/dsp/RealFft.h"

namespace tav::dsp {

// Width in 0 ... 2 (1 = unchanged): mid stays, side is scaled. A change is
// spread over the buffer; width 1 held steady leaves the samples untouched.
struct StereoWidthState {
    float last = 1.0f;
};
void ProcessStereoWidth(float* x, uint32_t frames, uint32_t chans, float width, StereoWidthState& state);

// Centre cancel, amount in -1 ... 1. Below 0 the channels move towards their
// mid (at -1 both carry it); above 0 a spectral engine removes what is common
// to both channels and in phase, with a delay of one block (4095 frames).
class CenterCancel {
public:
    static constexpr uint32_t kBlock = 4096;
    static constexpr uint32_t kHop = kBlock / 4;

    // Takes all its memory (UI thread).
    CenterCancel();
    ~CenterCancel();
    CenterCancel(const CenterCancel&) = delete;
    CenterCancel& operator=(const CenterCancel&) = delete;

    // Empties the buffers (UI thread, while detached): a new attachment does
    // not replay what an earlier stream left behind.
    void reset();
    void process(float* x, uint32_t frames, uint32_t chans, float amount);

private:
    void processBlock(float amount);

    RealFft fft_{kBlock};
    std::vector<float> window_;
    std::vector<float> inL_, inR_;          // kBlock each
    std::vector<float> accL_, accR_;        // 2 * kBlock each, circular
    std::vector<float> timeL_, timeR_;      // kBlock each, scratch
    std::vector<float> specL_, specR_;      // (kBlock / 2 + 1) complex each, scratch
    uint32_t fill_ = 0, ready_ = 0, read_ = 0;
    StereoWidthState narrow_;  // the narrowing below 0
};

}  // namespace tav::dsp
