// A feed-forward compressor. The detector follows the peak of the linked
// channels (instant rise, release-time fall, then attack-time smoothing), so
// a steady tone is compressed by its peak level; the gain is computed from
// it every 16 frames and interpolated in between. Threshold, ratio and
// make-up gain glide to new settings, so changes are heard without a click.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "effects/dsp/DspCommon.h"
#include "effects/dsp/FxTypes.h"
#include "effects/dsp/FxUnits.h"

namespace tav::dsp {

namespace {

constexpr uint32_t kGainBlock = 16;
constexpr float kGlide = 0.02f;  // per block of kGainBlock frames

class Compressor final : public FxUnitWith<CompressorParams, Compressor> {
public:
    Compressor(float rate, uint32_t chans) : rate_(rate), chans_(std::min(chans, kMaxChannels)) {
        apply(true);
    }

    static bool Limit(CompressorParams& n) {
        if (!AllFinite({n.gain, n.threshold, n.ratio, n.attack, n.release})) return false;
        n.gain = std::clamp(n.gain, -60.0f, 60.0f);
        n.threshold = std::clamp(n.threshold, -60.0f, 0.0f);
        n.ratio = std::clamp(n.ratio, 1.0f, 100.0f);
        n.attack = std::clamp(n.attack, 0.01f, 1000.0f);
        n.release = std::clamp(n.release, 0.01f, 5000.0f);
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
        bool all = true;
        for (uint32_t c = 0; c < chans; ++c) all &= use[c] = ChannelSelected(p_.channel, c);
        const bool stereo = all && chans == 2;  // the usual case, without per-channel tests
        uint32_t done = 0;
        while (done < frames) {
            const uint32_t n = std::min(frames - done, kGainBlock);
            float* s = x + static_cast<size_t>(done) * chans;
            if (stereo)
                detectStereo(s, n);
            else
                detect(s, n, chans, use);
            // About 20 ms to a new setting.
            if (threshold_.moving()) threshold_.step(kGlide, 0.001f);
            if (ratio_.moving()) ratio_.step(kGlide, 0.0005f);
            if (makeup_.moving()) makeup_.step(kGlide, 0.001f);
            // The gain at the end of the block, reached in a straight line.
            const float from = gain_;
            gain_ = targetGain();
            const float step = (gain_ - from) / static_cast<float>(n);
            if (stereo) {
                for (uint32_t i = 0; i < n; ++i) {
                    const float g = from + step * static_cast<float>(i + 1);
                    s[2 * i] *= g;
                    s[2 * i + 1] *= g;
                }
            } else {
                for (uint32_t i = 0; i < n; ++i) {
                    const float g = from + step * static_cast<float>(i + 1);
                    for (uint32_t c = 0; c < chans; ++c)
                        if (use[c]) s[static_cast<size_t>(i) * chans + c] *= g;
                }
            }
            done += n;
        }
    }

private:
    // The peak of the linked channels: an instant rise, a fall at the release
    // time, then smoothing at the attack time. The detector steps once per
    // group of up to four frames (their peak, with coefficients for that many
    // frames): the recursion is the slow part, and 90 microseconds of time
    // resolution are far below any attack the parameters allow to be heard.
    // (Locals: members would be stored and reloaded in the middle of it.)
    static constexpr uint32_t kGroup = 4;
    void detectStereo(const float* s, uint32_t n) {
        float held = held_, env = env_;
        for (uint32_t i = 0; i < n; i += kGroup) {
            const uint32_t k = std::min(kGroup, n - i);
            float peak = 0.0f;
            for (uint32_t j = 0; j < 2 * k; ++j) peak = std::max(peak, std::fabs(s[2 * i + j]));
            held = std::max(peak, held * keepRelease_[k] + peak * (1.0f - keepRelease_[k]));
            env = env * keepAttack_[k] + held * (1.0f - keepAttack_[k]);
        }
        held_ = held;
        env_ = env;
    }
    void detect(const float* s, uint32_t n, uint32_t chans, const bool* use) {
        float held = held_, env = env_;
        for (uint32_t i = 0; i < n; i += kGroup) {
            const uint32_t k = std::min(kGroup, n - i);
            float peak = 0.0f;
            for (uint32_t f = i; f < i + k; ++f)
                for (uint32_t c = 0; c < chans; ++c)
                    if (use[c]) peak = std::max(peak, std::fabs(s[static_cast<size_t>(f) * chans + c]));
            held = std::max(peak, held * keepRelease_[k] + peak * (1.0f - keepRelease_[k]));
            env = env * keepAttack_[k] + held * (1.0f - keepAttack_[k]);
        }
        held_ = held;
        env_ = env;
    }

    float targetGain() {
        if (threshold_.value != thresholdDb_) {
            thresholdDb_ = threshold_.value;
            thresholdLin_ = DbToGain(thresholdDb_);
        }
        // Below the threshold only the make-up gain applies.
        if (env_ <= thresholdLin_) {
            if (makeup_.value != makeupDb_) {
                makeupDb_ = makeup_.value;
                makeupLin_ = DbToGain(makeupDb_);
            }
            return makeupLin_;
        }
        const float over = GainToDb(env_) - threshold_.value;
        return DbToGain(makeup_.value - over * (1.0f - 1.0f / ratio_.value));
    }

public:
    void apply(bool immediate) {
        // One-pole coefficients for a time constant of t milliseconds.
        // What a one-pole smoother of time constant t keeps of its old value
        // over k frames.
        for (uint32_t k = 1; k <= kGroup; ++k) {
            const float frames = static_cast<float>(k);
            keepAttack_[k] = std::exp(-frames / (p_.attack * 0.001f * rate_));
            keepRelease_[k] = std::exp(-frames / (p_.release * 0.001f * rate_));
        }
        threshold_.target = p_.threshold;
        ratio_.target = p_.ratio;
        makeup_.target = p_.gain;
        if (immediate) {
            threshold_.jump(p_.threshold);
            ratio_.jump(p_.ratio);
            makeup_.jump(p_.gain);
            gain_ = targetGain();
        }
    }

private:

    float rate_;
    uint32_t chans_;
    float keepAttack_[kGroup + 1] = {}, keepRelease_[kGroup + 1] = {};
    float held_ = 0.0f, env_ = 0.0f, gain_ = 1.0f;
    // Linear values of the threshold and make-up gain, kept for the dB values they were made from.
    float thresholdDb_ = 1.0f, thresholdLin_ = 1.0f, makeupDb_ = 0.0f, makeupLin_ = 1.0f;
    Glide threshold_, ratio_, makeup_;
};

}  // namespace

std::unique_ptr<engine::FxUnit> MakeCompressor(float rate, uint32_t chans) {
    return std::make_unique<Compressor>(rate, chans);
}

}  // namespace tav::dsp
