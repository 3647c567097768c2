#include "effects/dsp/LateReverb.h"

#include <algorithm>
#include <cmath>

namespace tav::dsp {

namespace {
// Mutually prime-ish lengths in milliseconds, so the modes of the lines do
// not line up.
constexpr float kBaseMs[LateReverb::kLines] = {23.3f, 28.7f, 31.9f, 36.1f, 40.7f, 44.9f, 49.3f, 53.9f};
constexpr float kDiffuserMs[LateReverb::kDiffusers] = {4.77f, 3.59f, 2.73f, 1.91f};
// Output taps: two sign patterns orthogonal to each other and to the
// all-equal vector, so left and right are decorrelated.
constexpr float kSignL[LateReverb::kLines] = {1, -1, 1, -1, 1, -1, 1, -1};
constexpr float kSignR[LateReverb::kLines] = {1, 1, -1, -1, 1, 1, -1, -1};
constexpr float kSignIn[LateReverb::kLines] = {1, 1, 1, 1, -1, -1, -1, -1};
constexpr float kOutputScale = 0.5f;
}  // namespace

float OnePoleForRatio(float ratio, float hz, float rate) {
    ratio = std::clamp(ratio, 1e-4f, 1.0f);
    if (ratio >= 0.9999f) return 0.0f;
    const double w = 2.0 * M_PI * std::clamp(static_cast<double>(hz), 1.0, 0.45 * rate) / rate;
    const double r2 = static_cast<double>(ratio) * ratio;
    // (1 - b)^2 = r^2 (1 - 2 b cos w + b^2), solved for the root in [0, 1).
    const double A = 1.0 - r2;
    const double B = 1.0 - r2 * std::cos(w);
    const double disc = std::max(0.0, B * B - A * A);
    const double b = (B - std::sqrt(disc)) / A;
    return static_cast<float>(std::clamp(b, 0.0, 0.9999));
}

void LateReverb::init(float rate, float maxScale) {
    rate_ = rate;
    maxScale_ = maxScale;
    glideLength_ = static_cast<uint32_t>(rate * 0.02f) + 1;
    started_ = false;
    for (int i = 0; i < kLines; ++i) {
        base_[i] = std::max(2.0f, std::round(kBaseMs[i] * 0.001f * rate));
        lines_[i].setCapacity(static_cast<uint32_t>(base_[i] * maxScale) + 4);
        length_[i] = target_[i] = base_[i];
    }
    for (int i = 0; i < kDiffusers; ++i)
        diffusers_[i].setLength(static_cast<uint32_t>(std::max(1.0f, std::round(kDiffuserMs[i] * 0.001f * rate))));
    updateGains();
}

void LateReverb::setDiffusion(float coefficient) {
    diffusionTarget_ = coefficient;
    if (!started_) diffusion_ = coefficient;
}

void LateReverb::clear() {
    for (auto& l : lines_) l.clear();
    for (auto& d : diffusers_) d.clear();
    state_.fill(0.0f);
}

void LateReverb::setLengthScale(float scale) {
    scale = std::clamp(scale, 0.25f, maxScale_);
    for (int i = 0; i < kLines; ++i) target_[i] = std::max(2.0f, std::round(base_[i] * scale));
    gliding_ = target_ != length_;
    updateGains();
}

void LateReverb::setDecay(float seconds, float hfRatio, float hfReference) {
    seconds_ = std::max(seconds, 1e-4f);
    hfRatio_ = hfRatio;
    hfReference_ = hfReference;
    updateGains();
}

void LateReverb::updateGains() {
    float energy = 0.0f;
    for (int i = 0; i < kLines; ++i) {
        // 60 dB of decay in `seconds`: -3 decades of amplitude per seconds * rate samples.
        // Decades of amplitude lost per pass, at low frequencies and at the
        // reference; in the exponent, so that a very short time cannot make 0 / 0.
        const float low = -3.0f * target_[i] / (seconds_ * rate_);
        const float high = low / std::max(hfRatio_, 1e-3f);
        const float g = std::pow(10.0f, low);
        // A ratio above 1 would make highs outlast lows; the loop must stay
        // below unity at every frequency, so the filter never boosts.
        const float b = OnePoleForRatio(std::pow(10.0f, std::min(high - low, 0.0f)), hfReference_, rate_);
        aTarget_[i] = g * (1.0f - b);
        bTarget_[i] = b;
        energy += 1.0f - g * g;
    }
    // A line that keeps g of its signal per pass rings with 1 / (1 - g^2) of
    // the energy put in: scale the input by the square root of the inverse.
    inScaleTarget_ = std::sqrt(energy / kLines);
    if (!started_) {
        a_ = aTarget_;
        b_ = bTarget_;
        inScale_ = inScaleTarget_;
        glideLeft_ = 0;
        return;
    }
    for (int i = 0; i < kLines; ++i) {
        aStep_[i] = (aTarget_[i] - a_[i]) / static_cast<float>(glideLength_);
        bStep_[i] = (bTarget_[i] - b_[i]) / static_cast<float>(glideLength_);
    }
    inScaleStep_ = (inScaleTarget_ - inScale_) / static_cast<float>(glideLength_);
    glideLeft_ = glideLength_;
}

void LateReverb::glideCoefficients() {
    if (--glideLeft_ == 0) {
        a_ = aTarget_;
        b_ = bTarget_;
        inScale_ = inScaleTarget_;
        return;
    }
    inScale_ += inScaleStep_;
    for (int i = 0; i < kLines; ++i) {
        a_[i] += aStep_[i];
        b_[i] += bStep_[i];
    }
}

void LateReverb::process(float in, float& outL, float& outR) {
    started_ = true;  // settings made before the first sample apply at once
    if (diffusion_ != diffusionTarget_) {
        const float step = 1.0f / static_cast<float>(glideLength_);
        diffusion_ = std::fabs(diffusionTarget_ - diffusion_) <= step ? diffusionTarget_
                     : diffusion_ + (diffusionTarget_ > diffusion_ ? step : -step);
    }
    if (glideLeft_ > 0) glideCoefficients();
    for (auto& d : diffusers_) in = d.process(in, diffusion_);
    if (gliding_) {
        // About one sample of length per 16 samples: a slight pitch bend in
        // the tail instead of a jump.
        bool still = false;
        for (int i = 0; i < kLines; ++i) {
            const float diff = target_[i] - length_[i];
            if (diff == 0.0f) continue;
            length_[i] += std::clamp(diff, -0.0625f, 0.0625f);
            still = true;
        }
        gliding_ = still;
    }
    float f[kLines];
    float sum = 0.0f, l = 0.0f, r = 0.0f;
    for (int i = 0; i < kLines; ++i) {
        const float d = gliding_ ? lines_[i].readFrac(length_[i]) : lines_[i].read(static_cast<uint32_t>(length_[i]));
        state_[i] = a_[i] * d + b_[i] * state_[i];
        f[i] = state_[i];
        sum += f[i];
        l += f[i] * kSignL[i];
        r += f[i] * kSignR[i];
    }
    const float k = sum * (2.0f / kLines);
    in *= inScale_;
    for (int i = 0; i < kLines; ++i) lines_[i].write(f[i] - k + in * kSignIn[i]);
    outL += l * kOutputScale;
    outR += r * kOutputScale;
}

}  // namespace tav::dsp
