#pragma once
// The binaural renderer of 3D audio: a set of head-related impulse
// responses (one pair per measured direction), a binaural effect per
// virtual speaker that convolves its input with the pair nearest to its
// direction (partitioned FFT convolution in 128-frame blocks, crossfading
// when the direction moves to another pair), and the renderer that buffers
// the stream into blocks, upmixes, places the speakers and blends.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/dsp/RealFft.h"

namespace tav::dsp {

// Directions: x to the right, y up, z to the back (forward is -z).
struct HrtfSet {
    static constexpr size_t kBlock = 128;
    static constexpr size_t kFft = 2 * kBlock;
    static constexpr size_t kBins = kFft / 2 + 1;
    uint32_t rate = 0;
    size_t count = 0;       // measurements
    size_t partitions = 0;  // of kBlock taps per filter
    std::vector<float> dirs;    // count * 3, unit vectors
    std::vector<Cpx> spectra;   // count * 2 (left, right ear) * partitions * kBins
    const Cpx* filter(size_t m, int ear) const {
        return spectra.data() + (m * 2 + static_cast<size_t>(ear)) * partitions * kBins;
    }
    // The measurement closest in angle to the unit vector d.
    size_t nearest(const float d[3]) const;
};

// dirs: count * 3 (any length, not zero); irs: count * 2 * length taps
// (measurement, ear, tap). Null when the sizes disagree or are zero.
// Throws std::bad_alloc.
std::shared_ptr<const HrtfSet> MakeHrtfSet(uint32_t rate, const std::vector<float>& dirs,
                                           const std::vector<float>& irs, size_t length);

// The unit vector from the listener at (x, y, z) to a speaker at azimuth
// degrees on the unit circle (0 ahead, 90 right); straight ahead when the
// listener stands on the speaker.
std::array<float, 3> SpeakerDirection(float azimuthDeg, float x, float y, float z);

// One virtual speaker.
class BinauralEffect {
public:
    explicit BinauralEffect(const HrtfSet& hrtf);
    // Takes a block of kBlock samples into the delay line; called for every
    // block so that the speaker's history is whole when it is heard again.
    void push(const RealFft& fft, const float* in, float* scratch);
    // The two ears' output of the latest block from direction dir.
    void render(const HrtfSet& hrtf, const RealFft& fft, const std::array<float, 3>& dir, float* outL,
                float* outR, Cpx* acc, float* timeNew, float* timeOld);
    // A block not heard: the tail carried into the next one is dropped.
    void idle();

private:
    void convolve(const HrtfSet& hrtf, const RealFft& fft, size_t m, int ear, Cpx* acc, float* time) const;

    size_t partitions_;
    std::vector<Cpx> delay_;  // partitions * kBins, newest at newest_
    size_t newest_ = 0;
    std::array<std::vector<float>, 2> tail_;
    long index_ = -1;  // the pair in use
    std::array<float, 3> lastDir_{0.0f, 0.0f, 0.0f};
};

// What a block reads; taken from the effect parameters on every call.
struct SpatialParams {
    float width = 45.0f, rotation = 0.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool surround = false, rear = true;
};

enum Speaker { kFL = 0, kFR, kC, kSL, kSR, kRC, kSpeakerCount };

// The speakers' azimuths and gains for a setting: stereo uses FL and FR as
// the left and right channel (gain 0.707 each); surround all six with the
// output scale folded into the gains (rear centre silent when rear is off).
struct SpeakerLayout {
    std::array<float, kSpeakerCount> azimuth{}, gain{};
};
SpeakerLayout LayoutFor(const SpatialParams& p);

class SpatialRenderer {
public:
    static constexpr size_t kBlock = HrtfSet::kBlock;
    static constexpr size_t kPending = 256;
    static constexpr size_t kReservoir = 16384;
    // Allocates everything (throws std::bad_alloc); process() allocates nothing.
    explicit SpatialRenderer(std::shared_ptr<const HrtfSet> hrtf);
    // In place on interleaved stereo. The wet signal lags by at least one
    // block; blend < 1 mixes it with the undelayed input.
    void process(float* stereo, size_t frames, float blend, const SpatialParams& p);
    uint32_t rate() const { return hrtf_->rate; }

private:
    void block(const float* in, float* out, const SpatialParams& p);

    std::shared_ptr<const HrtfSet> hrtf_;
    RealFft fft_;
    std::vector<BinauralEffect> speakers_;
    std::vector<Cpx> acc_;
    std::vector<float> scratch_, timeNew_, timeOld_;
    std::array<std::vector<float>, kSpeakerCount> upmix_;
    std::array<std::vector<float>, 2 * kSpeakerCount> ears_;  // speaker * 2 + ear
    std::vector<float> blockIn_, blockOut_;  // interleaved stereo, kBlock frames
    std::vector<float> pending_;  // kPending stereo frames
    size_t pendingFrames_ = 0;
    std::vector<float> reservoir_;  // ring of kReservoir stereo frames
    size_t resHead_ = 0, resFrames_ = 0;
    bool haveLast_ = false;
    std::array<float, kSpeakerCount> lastGain_{};
};

}  // namespace tav::dsp
