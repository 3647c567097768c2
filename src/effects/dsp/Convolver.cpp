/*
 * Convolves each stereo side with its own impulse response by uniformly partitioned FFT
 * convolution. MakeConvolverSpectra transforms 1024-frame partitions zero-padded to 2048 points. A
 * Convolver stores input into in_ frame by frame and reads output from out_ at the same index.
 * Every 1024 frames block() transforms the block, sums it against all partitions and overlap-adds
 * into out_, so the wet signal lags one block.
 */
#include "effects/dsp/Convolver.h"

#include <algorithm>
#include <cmath>

namespace tav::dsp {

std::shared_ptr<const ConvolverSpectra> MakeConvolverSpectra(const std::vector<float>& left,
                                                             const std::vector<float>& right) {
    constexpr size_t B = ConvolverSpectra::kBlock, K = ConvolverSpectra::kBins;
    auto s = std::make_shared<ConvolverSpectra>();
    // The shorter side is padded with zero partitions; two empty responses give 0 partitions, and
    // process then returns at once.
    const size_t frames = std::max(left.size(), right.size());
    // 2500 frames give 3 partitions.
    s->partitions = (frames + B - 1) / B;
    RealFft fft(ConvolverSpectra::kFft);
    std::vector<float> time(ConvolverSpectra::kFft);
    const std::vector<float>* sides[2] = {&left, &right};
    for (int side = 0; side < 2; ++side) {
        const std::vector<float>& ir = *sides[side];
        std::vector<Cpx>& out = s->side[side];
        out.resize(s->partitions * K);
        for (size_t p = 0; p < s->partitions; ++p) {
            std::fill(time.begin(), time.end(), 0.0f);
            const size_t from = p * B;
            if (from < ir.size()) std::copy_n(ir.begin() + static_cast<std::ptrdiff_t>(from), std::min(B, ir.size() - from), time.begin());
            fft.forward(time.data(), &out[p * K]);
        }
    }
    return s;
}

Convolver::Convolver(std::shared_ptr<const ConvolverSpectra> spectra)
    : spectra_(std::move(spectra)), fft_(N), acc_(K), time_(N) {
    for (int side = 0; side < 2; ++side) {
        delay_[side].assign(spectra_->partitions * K, Cpx{0.0f, 0.0f});
        in_[side].assign(B, 0.0f);
        out_[side].assign(2 * B, 0.0f);
    }
}

void Convolver::process(float* stereo, size_t frames, float mixPercent, float gainDb) {
    if (spectra_->partitions == 0) return;
    const float wet = std::clamp(mixPercent, 0.0f, 100.0f) / 100.0f;
    const float dry = 1.0f - wet;
    // The wet share is folded into g: mix 50 and 6 dB give about 1.995 * 0.5 = 0.998.
    const float g = std::pow(10.0f, gainDb / 20.0f) * wet;
    for (size_t f = 0; f < frames; ++f) {
        float* frame = stereo + 2 * f;
        // Input is stored before the frame is overwritten; out_[fill_] comes from the previous
        // full block.
        in_[0][fill_] = frame[0];
        in_[1][fill_] = frame[1];
        if (wet > 0.0f) {
            frame[0] = g * out_[0][fill_] + frame[0] * dry;
            frame[1] = g * out_[1][fill_] + frame[1] * dry;
        }
        if (++fill_ == B) {
            block();
            fill_ = 0;
        }
    }
}

void Convolver::block() {
    const size_t P = spectra_->partitions;
    const float scale = 1.0f / static_cast<float>(N);
    for (int side = 0; side < 2; ++side) {
        std::copy(in_[side].begin(), in_[side].end(), time_.begin());
        std::fill(time_.begin() + B, time_.end(), 0.0f);
        Cpx* X = delay_[side].data();
        const Cpx* H = spectra_->side[side].data();
        // newest_ was advanced after the last block, so this spectrum replaces the oldest input, P
        // blocks back.
        fft_.forward(time_.data(), X + newest_ * K);
        std::fill(acc_.begin(), acc_.end(), Cpx{0.0f, 0.0f});
        // Partition j of the response meets the input of j blocks ago.
        size_t slot = newest_;
        for (size_t j = 0; j < P; ++j) {
            MultiplyAdd(X + slot * K, H + j * K, acc_.data(), K);
            slot = slot == 0 ? P - 1 : slot - 1;
        }
        fft_.inverse(acc_.data(), time_.data());
        float* out = out_[side].data();
        for (size_t k = 0; k < B; ++k) {
            // Overlap-add: the first half adds the previous block's second half, which is then
            // replaced.
            out[k] = out[B + k] + time_[k] * scale;
            out[B + k] = time_[B + k] * scale;
        }
    }
    // Advanced once, after both sides, so they share one slot index.
    newest_ = (newest_ + 1) % P;
}

}  // namespace tav::dsp
