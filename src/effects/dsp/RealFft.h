#pragma once
// A real-input FFT of one size, forward and inverse, over KISS FFT. The
// plans are made once (allocation); transforms then allocate nothing.
#include <kiss_fftr.h>

#include <cstddef>
#include <new>

namespace tav::dsp {

using Cpx = kiss_fft_cpx;

class RealFft {
public:
    // size must be even. Throws std::bad_alloc when the plans cannot be made.
    explicit RealFft(size_t size)
        : size_(size),
          forward_(kiss_fftr_alloc(static_cast<int>(size), 0, nullptr, nullptr)),
          inverse_(kiss_fftr_alloc(static_cast<int>(size), 1, nullptr, nullptr)) {
        if (!forward_ || !inverse_) {
            Free();
            throw std::bad_alloc();
        }
    }
    ~RealFft() { Free(); }
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    size_t size() const { return size_; }
    size_t bins() const { return size_ / 2 + 1; }
    // size real samples in, bins() spectrum values out; no scaling.
    void forward(const float* time, Cpx* spectrum) const { kiss_fftr(forward_, time, spectrum); }
    // bins() spectrum values in, size real samples out, scaled by size (the
    // caller divides).
    void inverse(const Cpx* spectrum, float* time) const { kiss_fftri(inverse_, spectrum, time); }

private:
    void Free() {
        kiss_fftr_free(forward_);
        kiss_fftr_free(inverse_);
        forward_ = inverse_ = nullptr;
    }
    size_t size_;
    kiss_fftr_cfg forward_, inverse_;
};

// acc += a * b over n bins.
inline void MultiplyAdd(const Cpx* a, const Cpx* b, Cpx* acc, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        acc[k].r += a[k].r * b[k].r - a[k].i * b[k].i;
        acc[k].i += a[k].r * b[k].i + a[k].i * b[k].r;
    }
}

}  // namespace tav::dsp
