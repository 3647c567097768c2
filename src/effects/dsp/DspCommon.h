#pragma once
// Small pieces every effect of this folder uses: decibel conversion, a guard
// against denormal numbers in decaying feedback loops, gain ramps and channel
// masks. Everything here runs on the mixing thread: no allocation, no locks.
#include <cmath>
#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TAV_HAS_MXCSR 1
#endif

namespace tav::dsp {

// Through powers of two, which are cheaper than powers of ten.
inline float DbToGain(float db) { return std::exp2(db * 0.16609640f); }   // log2(10) / 20
inline float GainToDb(float gain) { return 6.0205999f * std::log2(gain); }  // 20 / log2(10)

// Reverb and echo tails decay towards zero; without flush-to-zero the last
// seconds of a tail run through denormal arithmetic, many times slower.
class DenormalGuard {
public:
#ifdef TAV_HAS_MXCSR
    DenormalGuard() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }  // FTZ | DAZ
    ~DenormalGuard() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
#endif
};

// A gain that moves to a new value in a straight line over a fixed number of
// frames, so that changes are heard without a click.
class GainRamp {
public:
    explicit GainRamp(float value = 1.0f) : value_(value), target_(value) {}
    void jump(float v) {
        value_ = target_ = v;
        left_ = 0;
    }
    void setTarget(float v, uint32_t frames) {
        if (v == target_ && (left_ > 0 || v == value_)) return;
        target_ = v;
        if (frames == 0) {
            jump(v);
            return;
        }
        left_ = frames;
        step_ = (target_ - value_) / static_cast<float>(frames);
    }
    bool moving() const { return left_ > 0; }
    float value() const { return value_; }
    float target() const { return target_; }
    float next() {
        if (left_ == 0) return value_;
        if (--left_ == 0)
            value_ = target_;
        else
            value_ += step_;
        return value_;
    }

private:
    float value_, target_, step_ = 0.0f;
    uint32_t left_ = 0;
};

// A value that glides towards its target by a fixed fraction per step (used
// per block of frames, where a parameter needs a costly recomputation).
struct Glide {
    float value = 0.0f, target = 0.0f;
    void jump(float v) { value = target = v; }
    bool moving() const { return value != target; }
    // Moves by fraction of the distance; snaps when within epsilon.
    void step(float fraction, float epsilon) {
        value += (target - value) * fraction;
        if (std::fabs(target - value) <= epsilon) value = target;
    }
};

// The effects' channel argument: -1 = every channel, otherwise bit c set
// means channel c.
inline bool ChannelSelected(int32_t mask, uint32_t c) { return mask == -1 || (c < 31 && ((mask >> c) & 1)); }

constexpr uint32_t kMaxChannels = 8;

// The frame loop of the reverbs: wet(in, l, r) takes the frame's mono input
// and adds its two reverberated signals to l and r; they are added to the
// first two channels (a mono stream gets their mean). Other channels stay dry.
template <typename Wet>
void AddReverb(float* x, uint32_t frames, uint32_t chans, Wet&& wet) {
    const bool stereo = chans >= 2;
    for (uint32_t f = 0; f < frames; ++f) {
        float* s = x + static_cast<size_t>(f) * chans;
        const float inL = s[0], inR = stereo ? s[1] : s[0];
        float l = 0.0f, r = 0.0f;
        wet((inL + inR) * 0.5f, l, r);
        if (stereo) {
            s[0] = inL + l;
            s[1] = inR + r;
        } else {
            s[0] = inL + (l + r) * 0.5f;
        }
    }
}

// Frames over which gain and mix changes are spread (20 ms).
inline uint32_t RampFrames(float rate) { return static_cast<uint32_t>(rate * 0.02f) + 1; }

}  // namespace tav::dsp
