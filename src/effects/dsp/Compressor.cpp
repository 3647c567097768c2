// A feed-forward compressor. The detector follows the peak of the linked
// channels (instant rise, release-time fall, then attack-time smoothing), so
// a steady tone is compressed by its peak level; the gain is computed from
// it every 16 frames and interpolated in between. Threshold, ratio and
// make-up gain glide to new settings, so changes are heard without a click.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/dsp/DspCommon.h"
#include "effects/dsp/FxTypes.h"
#include "effects/dsp/FxUnits.h"

namespace tav::dsp {

namespace {

constexpr uint32_t kGainBlock = 16;
constexpr float kGlide = 0.02f;  // per block of kGainBlock frames

class Compressor final : public engine::FxUnit {
public:
    Compressor(float rate, uint32_t chans) : rate_(rate), chans_(std::min(chans, kMaxChannels)) {
        apply(true);
        gain_ = targetGain();
    }

    bool setParameters(const void* p) override {
        CompressorParams n;
        std::memcpy(&n, p, sizeof n);
        if (!std::isfinite(n.gain) || !std::isfinite(n.threshold) || !std::isfinite(n.ratio) ||
            !std::isfinite(n.attack) || !std::isfinite(n.release))
            return false;
        n.gain = std::clamp(n.gain, -60.0f, 60.0f);
        n.threshold = std::clamp(n.threshold, -60.0f, 0.0f);
        n.ratio = std::clamp(n.ratio, 1.0f, 100.0f);
        n.attack = std::clamp(n.attack, 0.01f, 1000.0f);
        n.release = std::clamp(n.release, 0.01f, 5000.0f);
        p_ = n;
        apply(first_);
        if (first_) gain_ = targetGain();
        first_ = false;
        return true;
    }
    bool getParameters(void* p) const override {
        std::memcpy(p, &p_, sizeof p_);
        return true;
    }
    void reset() override {
        held_ = env_ = 0.0f;
        gain_ = targetGain();
    }

    void process(float* x, uint32_t frames, uint32_t chans) override {
        if (chans != chans_ || chans == 0) return;
        DenormalGuard guard;
        bool use[kMaxChannels];
        for (uint32_t c = 0; c < chans; ++c) use[c] = ChannelSelected(p_.channel, c);
        uint32_t done = 0;
        while (done < frames) {
            const uint32_t n = std::min(frames - done, kGainBlock);
            float* s = x + static_cast<size_t>(done) * chans;
            // Detector over this block.
            for (uint32_t i = 0; i < n; ++i) {
                float peak = 0.0f;
                for (uint32_t c = 0; c < chans; ++c)
                    if (use[c]) peak = std::max(peak, std::fabs(s[static_cast<size_t>(i) * chans + c]));
                held_ = std::max(peak, held_ + release_ * (peak - held_));
                env_ += attack_ * (held_ - env_);
            }
            // About 20 ms to a new setting.
            if (threshold_.moving()) threshold_.step(kGlide, 0.001f);
            if (ratio_.moving()) ratio_.step(kGlide, 0.0005f);
            if (makeup_.moving()) makeup_.step(kGlide, 0.001f);
            // The gain at the end of the block, reached in a straight line.
            const float next = targetGain();
            const float step = (next - gain_) / static_cast<float>(n);
            for (uint32_t i = 0; i < n; ++i) {
                gain_ += step;
                for (uint32_t c = 0; c < chans; ++c)
                    if (use[c]) s[static_cast<size_t>(i) * chans + c] *= gain_;
            }
            gain_ = next;
            done += n;
        }
    }

private:
    float targetGain() const {
        float reduction = 0.0f;
        if (env_ > 1e-6f) {
            const float over = GainToDb(env_) - threshold_.value;
            if (over > 0.0f) reduction = over * (1.0f - 1.0f / ratio_.value);
        }
        return DbToGain(makeup_.value - reduction);
    }

    void apply(bool immediate) {
        // One-pole coefficients for a time constant of t milliseconds.
        auto coefficient = [&](float ms) { return 1.0f - std::exp(-1.0f / (ms * 0.001f * rate_)); };
        attack_ = coefficient(p_.attack);
        release_ = coefficient(p_.release);
        threshold_.target = p_.threshold;
        ratio_.target = p_.ratio;
        makeup_.target = p_.gain;
        if (immediate) {
            threshold_.jump(p_.threshold);
            ratio_.jump(p_.ratio);
            makeup_.jump(p_.gain);
        }
    }

    float rate_;
    uint32_t chans_;
    CompressorParams p_;
    bool first_ = true;
    float attack_ = 0.0f, release_ = 0.0f;
    float held_ = 0.0f, env_ = 0.0f, gain_ = 1.0f;
    Glide threshold_, ratio_, makeup_;
};

}  // namespace

std::unique_ptr<engine::FxUnit> MakeCompressor(float rate, uint32_t chans) {
    return std::make_unique<Compressor>(rate, chans);
}

}  // namespace tav::dsp
