#pragma once
// Uniformly partitioned FFT convolution of a stereo signal with a stereo
// impulse response (left input with the left response, right with the
// right), with a frequency-domain delay line. Partitions of 1024 frames,
// 2048-point transforms; the wet signal lags the input by one partition.
#include <cstddef>
#include <memory>
#include <vector>

#include "effects/dsp/RealFft.h"

namespace tav::dsp {

// The response cut into partitions and transformed, for one sample rate.
// Immutable once made, so several convolvers may share it.
struct ConvolverSpectra {
    static constexpr size_t kBlock = 1024;
    static constexpr size_t kFft = 2 * kBlock;
    static constexpr size_t kBins = kFft / 2 + 1;
    size_t partitions = 0;
    std::vector<Cpx> side[2];  // partitions * kBins each: left, right
};

// Throws std::bad_alloc. Either side may be shorter (zeros follow).
std::shared_ptr<const ConvolverSpectra> MakeConvolverSpectra(const std::vector<float>& left,
                                                             const std::vector<float>& right);

class Convolver {
public:
    // Allocates every buffer here (throws std::bad_alloc); process() allocates nothing.
    explicit Convolver(std::shared_ptr<const ConvolverSpectra> spectra);
    // In place on interleaved stereo: out = g * wet * conv + (1 - wet) * in,
    // wet = mixPercent / 100, g = 10^(gainDb / 20). Mix 0 leaves the samples
    // untouched (the delay line still follows the input).
    void process(float* stereo, size_t frames, float mixPercent, float gainDb);
    size_t partitions() const { return spectra_->partitions; }

private:
    void block();

    static constexpr size_t B = ConvolverSpectra::kBlock;
    static constexpr size_t N = ConvolverSpectra::kFft;
    static constexpr size_t K = ConvolverSpectra::kBins;
    std::shared_ptr<const ConvolverSpectra> spectra_;
    RealFft fft_;
    std::vector<Cpx> delay_[2];  // partitions * K: the input spectra, newest at newest_
    std::vector<Cpx> acc_;
    std::vector<float> in_[2], out_[2], time_;
    size_t newest_ = 0, fill_ = 0;
};

}  // namespace tav::dsp
