/*
 * Processes interleaved stereo in place. Width is a per-buffer ramp of the side gain. Centre
 * cancel either reuses that ramp (amount at or below 0) or runs an overlap-add spectral engine.
 * The spectral path collects 4096-frame blocks at a 1024-frame hop and scales the mid of each
 * frequency bin by a gain that falls the more common and in phase the bin is. It sums the windowed
 * inverse transforms into a circular buffer, which is drained one frame per input frame.
 */
#include "effects/dsp/StereoDsp.h"


#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/dsp/DspCommon.h"

namespace tav::dsp {

void ProcessStereoWidth(float* x, uint32_t frames, uint32_t chans, float width, StereoWidthState& state) {
    // An empty buffer leaves state.last untouched, so a pending width change is ramped over the
    // next non-empty buffer.
    if (chans != 2 || frames == 0) return;
    const float from = state.last;
    state.last = width;
    if (from == 1.0f && width == 1.0f) return;
    const float step = (width - from) / static_cast<float>(frames);
    float w = from;
    for (uint32_t f = 0; f < frames; ++f) {
        // The last frame takes width exactly, so rounding in the running sum never carries into
        // the next buffer; from 1 to 0 over four frames gives 0.75, 0.5, 0.25, 0.
        w = (f + 1 == frames) ? width : w + step;
        float& l = x[2 * f];
        float& r = x[2 * f + 1];
        const float mid = (l + r) * 0.5f;
        // With w = 0 both channels become the mid; w = 2 gives l = 1.5 l - 0.5 r.
        const float side = (l - r) * 0.5f * w;
        l = mid + side;
        r = mid - side;
    }
}

namespace {
// The overlap-add gain of a Hann window applied twice (analysis and
// synthesis) at a hop of a quarter block: the sum of w^2 over four shifts.
constexpr float kOverlapGain = 1.5f;
}  // namespace

CenterCancel::CenterCancel()
    : window_(kBlock),
      inL_(kBlock),
      inR_(kBlock),
      accL_(2 * kBlock),
      accR_(2 * kBlock),
      timeL_(kBlock),
      timeR_(kBlock),
      specL_(2 * (kBlock / 2 + 1)),
      specR_(2 * (kBlock / 2 + 1)) {
    for (uint32_t i = 0; i < kBlock; ++i)
        window_[i] = static_cast<float>(0.5 * (1.0 - std::cos(2.0 * M_PI * i / (kBlock - 1))));
}

CenterCancel::~CenterCancel() = default;

void CenterCancel::reset() {
    for (auto* v : {&inL_, &inR_, &accL_, &accR_}) std::fill(v->begin(), v->end(), 0.0f);
    fill_ = ready_ = read_ = 0;
    narrow_ = {};
}

void CenterCancel::process(float* x, uint32_t frames, uint32_t chans, float amount) {
    if (chans != 2) return;
    amount = std::clamp(amount, -1.0f, 1.0f);
    if (amount <= 0.0f) {
        // Moving each channel towards the mid by 1 + amount is the width
        // transform at that width.
        ProcessStereoWidth(x, frames, chans, 1.0f + amount, narrow_);
        return;
    }
    // Kept at 1 while the spectral path runs, so a later move below 0 ramps from unchanged width
    // rather than from an older value.
    narrow_.last = 1.0f;
    DenormalGuard guard;
    const uint32_t size = 2 * kBlock;
    for (uint32_t f = 0; f < frames; ++f) {
        float& l = x[2 * f];
        float& r = x[2 * f + 1];
        inL_[fill_] = l;
        inR_[fill_] = r;
        // After the first full block, a block is transformed every kHop frames; dropping the
        // oldest kHop samples keeps the newest 3072 as the start of the next block.
        if (++fill_ == kBlock) {
            processBlock(amount);
            std::memmove(inL_.data(), inL_.data() + kHop, (kBlock - kHop) * sizeof(float));
            std::memmove(inR_.data(), inR_.data() + kHop, (kBlock - kHop) * sizeof(float));
            fill_ = kBlock - kHop;
        }
        // ready_ counts finished output samples, and the output is silence until the first block
        // is processed. The first block completes on frame 4095, and its sample 0 is read on that
        // same frame, which gives the 4095-frame delay.
        if (ready_ > 0) {
            l = accL_[read_];
            r = accR_[read_];
            // Zeroed after reading so the slot can take a later block's overlap-add.
            accL_[read_] = accR_[read_] = 0.0f;
            read_ = (read_ + 1) % size;
            --ready_;
        } else {
            l = r = 0.0f;
        }
    }
}

void CenterCancel::processBlock(float a) {
    for (uint32_t i = 0; i < kBlock; ++i) {
        timeL_[i] = inL_[i] * window_[i];
        timeR_[i] = inR_[i] * window_[i];
    }
    // specL_ holds pairs of floats, read here as bins() complex values.
    auto* L = reinterpret_cast<Cpx*>(specL_.data());
    auto* R = reinterpret_cast<Cpx*>(specR_.data());
    fft_.forward(timeL_.data(), L);
    fft_.forward(timeR_.data(), R);
    for (uint32_t k = 0; k <= kBlock / 2; ++k) {
        const float lr = L[k].r, li = L[k].i, rr = R[k].r, ri = R[k].i;
        const float mr = (lr + rr) * 0.5f, mi = (li + ri) * 0.5f;
        const float sr = (lr - rr) * 0.5f, si = (li - ri) * 0.5f;
        const float magM = std::sqrt(mr * mr + mi * mi);
        const float magS = std::sqrt(sr * sr + si * si);
        // A bin with neither mid nor side is left as it is.
        if (magM + magS < 1e-10f) continue;
        // ratio is 1 when the channels are equal in this bin and 0 when they are opposite.
        const float ratio = magM / (magM + magS + 1e-10f);
        // cos of the phase difference arg(L) - arg(R); an empty bin has phase 0.
        const float magL = std::sqrt(lr * lr + li * li);
        const float magR = std::sqrt(rr * rr + ri * ri);
        float cosPhi = 1.0f;
        if (magL > 0.0f && magR > 0.0f)
            cosPhi = (lr * rr + li * ri) / (magL * magR);
        else if (magL > 0.0f)
            cosPhi = lr / magL;
        else if (magR > 0.0f)
            cosPhi = rr / magR;
        // Equal channels give ratio 1 and cosPhi 1, so g = 1 - a, and a = 1 removes the bin's mid.
        // Only the mid is scaled; the side passes unchanged into both channels.
        const float g = std::max(0.0f, 1.0f - ((0.5f * cosPhi + 0.5f) * 0.3f + 0.7f * ratio) * a);
        L[k].r = g * mr + sr;
        L[k].i = g * mi + si;
        R[k].r = g * mr - sr;
        R[k].i = g * mi - si;
    }
    fft_.inverse(L, timeL_.data());
    fft_.inverse(R, timeR_.data());
    const uint32_t size = 2 * kBlock;
    // Undoes the inverse transform's factor of kBlock and the overlap gain of the two windows.
    const float scale = 1.0f / (static_cast<float>(kBlock) * kOverlapGain);
    for (uint32_t j = 0; j < kBlock; ++j) {
        // Added from read_ on, so the block's first sample lands in the next output slot. The
        // first kHop of these slots now hold all four overlapping contributions.
        const uint32_t at = (read_ + j) % size;
        const float w = window_[j] * scale;
        accL_[at] += timeL_[j] * w;
        accR_[at] += timeR_[j] * w;
    }
    ready_ += kHop;
}

}  // namespace tav::dsp
