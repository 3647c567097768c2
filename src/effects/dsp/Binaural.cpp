/*
 * Turns interleaved stereo into binaural stereo through six virtual speakers. MakeHrtfSet cuts
 * each ear's impulse response into 128-tap partitions and keeps their 256-point spectra alongside
 * unit directions. SpatialRenderer::process gathers frames into 128-frame blocks for block().
 * block() upmixes each block to six speaker signals, pushes each into its BinauralEffect delay
 * line, renders the audible ones from the nearest measured pair and sums them with LayoutFor's
 * gains. Finished blocks wait in a ring reservoir that process drains into the caller's buffer.
 */
#include "effects/dsp/Binaural.h"

#include <algorithm>
#include <cmath>

namespace tav::dsp {

namespace {
constexpr size_t B = HrtfSet::kBlock;
constexpr size_t N = HrtfSet::kFft;
constexpr size_t K = HrtfSet::kBins;
constexpr float kPi = 3.14159265358979f;
}  // namespace

// The largest dot product means the smallest angle between unit vectors; -2 lies below any such
// dot (at least -1), so the first measurement is taken at once, and on ties the earlier index
// stays.
size_t HrtfSet::nearest(const float d[3]) const {
    size_t best = 0;
    float bestDot = -2.0f;
    for (size_t m = 0; m < count; ++m) {
        const float* v = &dirs[m * 3];
        const float dot = v[0] * d[0] + v[1] * d[1] + v[2] * d[2];
        if (dot > bestDot) {
            bestDot = dot;
            best = m;
        }
    }
    return best;
}

std::shared_ptr<const HrtfSet> MakeHrtfSet(uint32_t rate, const std::vector<float>& dirs,
                                           const std::vector<float>& irs, size_t length) {
    const size_t count = dirs.size() / 3;
    // The division test rejects sizes whose product count * 2 * length would wrap; e.g. 7
    // direction floats give count 2 but 6 != 7, and 2 directions of length 200 need exactly 800
    // taps.
    if (count == 0 || length == 0 || dirs.size() != count * 3 || irs.size() / 2 / length != count ||
        irs.size() != count * 2 * length)
        return nullptr;
    auto s = std::make_shared<HrtfSet>();
    s->rate = rate;
    s->count = count;
    s->partitions = (length + B - 1) / B;
    s->dirs.resize(count * 3);
    for (size_t m = 0; m < count; ++m) {
        const float* v = &dirs[m * 3];
        const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        float* out = &s->dirs[m * 3];
        // The negated test also catches NaN; a zero or non-finite direction becomes straight ahead
        // (0, 0, -1).
        if (!(len > 1e-6f) || !std::isfinite(len)) {
            out[0] = out[1] = 0.0f;
            out[2] = -1.0f;
        } else {
            for (int i = 0; i < 3; ++i) out[i] = v[i] / len;
        }
    }
    s->spectra.resize(count * 2 * s->partitions * K);
    RealFft fft(N);
    std::vector<float> time(N);
    for (size_t m = 0; m < count; ++m)
        for (int ear = 0; ear < 2; ++ear) {
            const float* ir = &irs[(m * 2 + static_cast<size_t>(ear)) * length];
            Cpx* out = s->spectra.data() + (m * 2 + static_cast<size_t>(ear)) * s->partitions * K;
            for (size_t p = 0; p < s->partitions; ++p) {
                // Only the first half of the 256 samples holds taps, so the product with a
                // zero-padded 128-frame block has no circular wrap; non-finite taps become zero.
                std::fill(time.begin(), time.end(), 0.0f);
                const size_t from = p * B, n = std::min(B, length - from);
                for (size_t k = 0; k < n; ++k) time[k] = std::isfinite(ir[from + k]) ? ir[from + k] : 0.0f;
                fft.forward(time.data(), out + p * K);
            }
        }
    return s;
}

std::array<float, 3> SpeakerDirection(float azimuthDeg, float x, float y, float z) {
    // The speaker sits at (sin t, 0, -cos t); azimuth 90 with the listener at the origin gives (1,
    // 0, ~0), to the right.
    const float t = azimuthDeg * kPi / 180.0f;
    const float v[3] = {std::sin(t) - x, -y, -std::cos(t) - z};
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(len >= 0.0001f) || !std::isfinite(len)) return {0.0f, 0.0f, -1.0f};
    return {v[0] / len, v[1] / len, v[2] / len};
}

// ---- One speaker ------------------------------------------------------------------------------

BinauralEffect::BinauralEffect(const HrtfSet& hrtf)
    : partitions_(hrtf.partitions), delay_(hrtf.partitions * K, Cpx{0.0f, 0.0f}) {
    // tail_ holds each ear's second half of the last 256-sample result, overlap-added to the next
    // block.
    for (auto& t : tail_) t.assign(B, 0.0f);
}

void BinauralEffect::push(const RealFft& fft, const float* in, float* scratch) {
    // Advancing first puts the new spectrum over the oldest slot, which no partition needs any
    // more.
    newest_ = (newest_ + 1) % partitions_;
    std::copy(in, in + B, scratch);
    std::fill(scratch + B, scratch + N, 0.0f);
    fft.forward(scratch, delay_.data() + newest_ * K);
}

void BinauralEffect::convolve(const HrtfSet& hrtf, const RealFft& fft, size_t m, int ear, Cpx* acc,
                              float* time) const {
    std::fill(acc, acc + K, Cpx{0.0f, 0.0f});
    const Cpx* H = hrtf.filter(m, ear);
    // Slot newest_ meets partition 0, the slot before it partition 1, and so on around the ring;
    // the result is left unscaled.
    size_t slot = newest_;
    for (size_t j = 0; j < partitions_; ++j) {
        MultiplyAdd(delay_.data() + slot * K, H + j * K, acc, K);
        slot = slot == 0 ? partitions_ - 1 : slot - 1;
    }
    fft.inverse(acc, time);
}

void BinauralEffect::render(const HrtfSet& hrtf, const RealFft& fft, const std::array<float, 3>& dir, float* outL,
                            float* outR, Cpx* acc, float* timeNew, float* timeOld) {
    // The nearest pair is searched only on the first call (index_ -1) or when dir differs exactly
    // from the last one.
    long m = index_;
    if (m < 0 || dir != lastDir_) {
        m = static_cast<long>(hrtf.nearest(dir.data()));
        lastDir_ = dir;
    }
    // No fade on the first call; later, any change of pair fades over one block.
    const bool fade = index_ >= 0 && m != index_;
    const float scale = 1.0f / static_cast<float>(N);
    float* outs[2] = {outL, outR};
    for (int ear = 0; ear < 2; ++ear) {
        convolve(hrtf, fft, static_cast<size_t>(m), ear, acc, timeNew);
        float* out = outs[ear];
        float* tail = tail_[static_cast<size_t>(ear)].data();
        if (fade) {
            // The old pair fades out over the block while the new one fades in.
            convolve(hrtf, fft, static_cast<size_t>(index_), ear, acc, timeOld);
            for (size_t k = 0; k < B; ++k) {
                // Sample midpoints: f runs from 0.5/128 to 127.5/128, so neither pair reaches full
                // weight inside the block.
                const float f = (static_cast<float>(k) + 0.5f) / static_cast<float>(B);
                out[k] = tail[k] + ((1.0f - f) * timeOld[k] + f * timeNew[k]) * scale;
            }
        } else {
            for (size_t k = 0; k < B; ++k) out[k] = tail[k] + timeNew[k] * scale;
        }
        // Only the new pair's overlap is carried, so the next block continues with index m alone.
        for (size_t k = 0; k < B; ++k) tail[k] = timeNew[B + k] * scale;
    }
    index_ = m;
}

void BinauralEffect::idle() {
    // index_ and the delay line stay, so a speaker heard again keeps its pair and full history but
    // replays no stale overlap.
    for (auto& t : tail_) std::fill(t.begin(), t.end(), 0.0f);
}

// ---- Layout -----------------------------------------------------------------------------------

SpeakerLayout LayoutFor(const SpatialParams& p) {
    SpeakerLayout l;
    const float w = p.width, r = p.rotation;
    // Rotation turns the whole stage the same way in both modes: positive
    // to the right.
    const float side = p.rear ? 180.0f - 0.5f * w : 0.33f * w + 90.0f;
    // With width 45 and rotation 0 and rear on, side is 157.5: FL -45, FR 45, C 0, SL -157.5, SR
    // 157.5, RC 180.
    l.azimuth = {r - w, r + w, r, r - side, r + side, r + 180.0f};
    if (!p.surround) {
        l.gain = {0.707f, 0.707f, 0.0f, 0.0f, 0.0f, 0.0f};
    } else {
        // Rear on with scale 0.33: FL and FR 0.297, C 0.231, SL, SR and RC 0.33; rear off with
        // 0.38 silences RC.
        const float scale = p.rear ? 0.33f : 0.38f;
        l.gain = {0.9f * scale, 0.9f * scale, 0.7f * scale, scale, scale, p.rear ? scale : 0.0f};
    }
    return l;
}

// ---- Renderer ---------------------------------------------------------------------------------

SpatialRenderer::SpatialRenderer(std::shared_ptr<const HrtfSet> hrtf)
    : hrtf_(std::move(hrtf)),
      fft_(N),
      acc_(K),
      scratch_(N),
      timeNew_(N),
      timeOld_(N),
      blockIn_(2 * B),
      blockOut_(2 * B),
      pending_(2 * kPending),
      reservoir_(2 * kReservoir) {
    speakers_.reserve(kSpeakerCount);
    for (size_t i = 0; i < kSpeakerCount; ++i) speakers_.emplace_back(*hrtf_);
    for (auto& u : upmix_) u.assign(B, 0.0f);
    for (auto& e : ears_) e.assign(B, 0.0f);
    // The wet signal starts one block late, so every call finds output ready.
    resFrames_ = B;
}

void SpatialRenderer::block(const float* in, float* out, const SpatialParams& p) {
    for (size_t k = 0; k < B; ++k) {
        const float L = in[2 * k], R = in[2 * k + 1];
        upmix_[kFL][k] = L;
        upmix_[kFR][k] = R;
        // SL works out to L - 0.5R and SR to R - 0.5L; L = R = 1 gives C 0.6, SL and SR 0.5, RC
        // 0.9.
        upmix_[kC][k] = 0.6f * (L + R) * 0.5f;
        upmix_[kSL][k] = 0.5f * L + (L - R) * 0.5f;
        upmix_[kSR][k] = 0.5f * R - (L - R) * 0.5f;
        upmix_[kRC][k] = 0.9f * (L + R) * 0.5f;
    }
    const SpeakerLayout layout = LayoutFor(p);
    if (!haveLast_) {
        lastGain_ = layout.gain;
        haveLast_ = true;
    }
    // Gains are compared exactly; azimuth moves do not fade here, each effect crossfades its own
    // pair change.
    const bool fade = lastGain_ != layout.gain;
    for (size_t s = 0; s < kSpeakerCount; ++s) {
        BinauralEffect& e = speakers_[s];
        // Every speaker is pushed every block, silent or not, so its history is whole when it
        // becomes audible.
        e.push(fft_, upmix_[s].data(), scratch_.data());
        if (layout.gain[s] == 0.0f && lastGain_[s] == 0.0f) {
            e.idle();
            continue;
        }
        e.render(*hrtf_, fft_, SpeakerDirection(layout.azimuth[s], p.x, p.y, p.z), ears_[2 * s].data(),
                 ears_[2 * s + 1].data(), acc_.data(), timeNew_.data(), timeOld_.data());
    }
    // A change of mode or of the rear speaker moves from the old mix to the new over the block.
    for (size_t k = 0; k < B; ++k) {
        const float f = fade ? (static_cast<float>(k) + 0.5f) / static_cast<float>(B) : 1.0f;
        float L = 0.0f, R = 0.0f;
        for (size_t s = 0; s < kSpeakerCount; ++s) {
            const float g = (1.0f - f) * lastGain_[s] + f * layout.gain[s];
            if (g == 0.0f) continue;
            L += g * ears_[2 * s][k];
            R += g * ears_[2 * s + 1][k];
        }
        out[2 * k] = L;
        out[2 * k + 1] = R;
    }
    lastGain_ = layout.gain;
}

void SpatialRenderer::process(float* stereo, size_t frames, float blend, const SpatialParams& p) {
    if (frames == 0) return;
    size_t used = 0;  // frames of this call gone into blocks
    // A block needs 128 frames between pending_ and this call, and reservoir room for 128 more;
    // 100 pending and 300 new frames make blocks of 100+28, 128 and 128, leaving 16.
    while (pendingFrames_ + (frames - used) >= B && resFrames_ + B <= kReservoir) {
        // A block: what was pending first, then the new frames.
        const size_t fromPending = std::min(pendingFrames_, B);
        std::copy_n(pending_.begin(), 2 * fromPending, blockIn_.begin());
        std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(2 * fromPending),
                  pending_.begin() + static_cast<std::ptrdiff_t>(2 * pendingFrames_), pending_.begin());
        pendingFrames_ -= fromPending;
        const size_t fromNew = B - fromPending;
        std::copy_n(stereo + 2 * used, 2 * fromNew, blockIn_.begin() + static_cast<std::ptrdiff_t>(2 * fromPending));
        used += fromNew;
        block(blockIn_.data(), blockOut_.data(), p);
        size_t tail = (resHead_ + resFrames_) % kReservoir;
        for (size_t k = 0; k < B; ++k) {
            reservoir_[2 * tail] = blockOut_[2 * k];
            reservoir_[2 * tail + 1] = blockOut_[2 * k + 1];
            tail = tail + 1 == kReservoir ? 0 : tail + 1;
        }
        resFrames_ += B;
    }
    // The rest waits for the next call (what does not fit is not rendered).
    const size_t keep = std::min(frames - used, kPending - pendingFrames_);
    std::copy_n(stereo + 2 * used, 2 * keep, pending_.begin() + static_cast<std::ptrdiff_t>(2 * pendingFrames_));
    pendingFrames_ += keep;

    const size_t n = std::min(frames, resFrames_);
    const float dry = 1.0f - blend;
    for (size_t f = 0; f < n; ++f) {
        const float* w = &reservoir_[2 * resHead_];
        float* x = stereo + 2 * f;
        // Blend 1 or more writes the wet frame alone; below 1 it is mixed with this call's
        // undelayed input.
        if (blend < 1.0f) {
            x[0] = blend * w[0] + dry * x[0];
            x[1] = blend * w[1] + dry * x[1];
        } else {
            x[0] = w[0];
            x[1] = w[1];
        }
        resHead_ = resHead_ + 1 == kReservoir ? 0 : resHead_ + 1;
    }
    resFrames_ -= n;
}

}  // namespace tav::dsp
