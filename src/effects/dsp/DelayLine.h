#pragma once
// Fixed-length circular buffers for the reverbs and the echo: the memory is
// taken once, when the effect is made.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace tav::dsp {

// A delay of a fixed number of samples with a one-pole damping filter in
// its feedback path: the comb filter of the Schroeder/Moorer reverbs.
class DampedComb {
public:
    void setLength(uint32_t samples) {
        buf_.assign(samples ? samples : 1, 0.0f);
        at_ = 0;
        store_ = 0.0f;
    }
    void clear() {
        std::fill(buf_.begin(), buf_.end(), 0.0f);
        store_ = 0.0f;
    }
    float process(float in, float feedback, float damp1, float damp2) {
        const float out = buf_[at_];
        store_ = out * damp2 + store_ * damp1;
        buf_[at_] = in + store_ * feedback;
        if (++at_ == buf_.size()) at_ = 0;
        return out;
    }

private:
    std::vector<float> buf_;
    size_t at_ = 0;
    float store_ = 0.0f;
};

// A Schroeder allpass: spreads an impulse in time without colouring the
// long-term spectrum.
class Allpass {
public:
    void setLength(uint32_t samples) {
        buf_.assign(samples ? samples : 1, 0.0f);
        at_ = 0;
    }
    void clear() { std::fill(buf_.begin(), buf_.end(), 0.0f); }
    float process(float in, float feedback) {
        const float delayed = buf_[at_];
        const float out = delayed - in;
        buf_[at_] = in + delayed * feedback;
        if (++at_ == buf_.size()) at_ = 0;
        return out;
    }

private:
    std::vector<float> buf_;
    size_t at_ = 0;
};

// A delay line read at any delay up to its capacity.
class TapLine {
public:
    void setCapacity(uint32_t samples) {
        // One spare cell so that a full-capacity delay still reads the past.
        buf_.assign(static_cast<size_t>(samples) + 1, 0.0f);
        at_ = 0;
    }
    void clear() { std::fill(buf_.begin(), buf_.end(), 0.0f); }
    uint32_t capacity() const { return buf_.empty() ? 0 : static_cast<uint32_t>(buf_.size() - 1); }
    void write(float v) {
        buf_[at_] = v;
        if (++at_ == buf_.size()) at_ = 0;
    }
    // The sample written `delay` writes ago (1 = the last one written).
    float read(uint32_t delay) const {
        const size_t n = buf_.size();
        const size_t d = delay < n ? delay : n - 1;
        return buf_[at_ >= d ? at_ - d : at_ + n - d];
    }
    // A delay between whole samples, by linear interpolation (1 ... capacity).
    float readFrac(float delay) const {
        const uint32_t whole = static_cast<uint32_t>(delay);
        const float frac = delay - static_cast<float>(whole);
        const float a = read(whole), b = read(whole + 1);
        return a + (b - a) * frac;
    }

private:
    std::vector<float> buf_;
    size_t at_ = 0;
};

}  // namespace tav::dsp
