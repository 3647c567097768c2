// A feedback echo: each channel hears itself (dry) and the delayed signal
// (wet); what comes back is fed into the line again, into the other channel
// of its pair when stereo is on. A change of delay cross-fades (equal power)
// from the old tap to the new one, so the echo moves without a click.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "effects/dsp/DelayLine.h"
#include "effects/dsp/DspCommon.h"
#include "effects/dsp/FxTypes.h"
#include "effects/dsp/FxUnits.h"

namespace tav::dsp {

namespace {

constexpr float kMaxDelaySeconds = 2.0f;

class Echo final : public FxUnitWith<EchoParams, Echo> {
public:
    Echo(float rate, uint32_t chans) : rate_(rate), chans_(std::min(chans, kMaxChannels)) {
        for (uint32_t c = 0; c < chans_; ++c) lines_[c].setCapacity(static_cast<uint32_t>(kMaxDelaySeconds * rate) + 2);
        fadeLength_ = static_cast<uint32_t>(rate * 0.03f) + 1;
        apply(true);
    }

    static bool Limit(EchoParams& n) {
        if (!AllFinite({n.dryMix, n.wetMix, n.feedback, n.delay})) return false;
        n.dryMix = std::clamp(n.dryMix, -2.0f, 2.0f);
        n.wetMix = std::clamp(n.wetMix, -2.0f, 2.0f);
        n.feedback = std::clamp(n.feedback, -0.99f, 0.99f);
        n.delay = std::clamp(n.delay, 0.0f, kMaxDelaySeconds);
        return true;
    }
    void reset() override {
        for (auto& l : lines_) l.clear();
    }

    void process(float* x, uint32_t frames, uint32_t chans) override {
        if (chans != chans_ || chans == 0 || chans > kMaxChannels) return;
        DenormalGuard guard;
        bool use[kMaxChannels];
        for (uint32_t c = 0; c < chans; ++c) use[c] = ChannelSelected(p_.channel, c);
        float back[kMaxChannels];
        for (uint32_t f = 0; f < frames; ++f) {
            float* s = x + static_cast<size_t>(f) * chans;
            const float dry = dry_.next(), wet = wet_.next(), fb = feedback_.next();
            float gNew = 1.0f, gOld = 0.0f;
            if (fadeLeft_ > 0) {
                const float done = 1.0f - static_cast<float>(fadeLeft_) / static_cast<float>(fadeLength_);
                gNew = std::sin(done * static_cast<float>(M_PI_2));
                gOld = std::cos(done * static_cast<float>(M_PI_2));
                --fadeLeft_;
            }
            for (uint32_t c = 0; c < chans; ++c) {
                float d = lines_[c].read(delay_);
                if (gOld > 0.0f) d = lines_[c].read(oldDelay_) * gOld + d * gNew;
                back[c] = d;
            }
            for (uint32_t c = 0; c < chans; ++c) {
                // Pairs (0,1), (2,3) ... swap their feedback in stereo mode.
                const uint32_t other = (p_.stereo && (c ^ 1u) < chans) ? (c ^ 1u) : c;
                const float in = s[c];
                lines_[c].write(in + back[other] * fb);
                if (use[c]) s[c] = in * dry + back[c] * wet;
            }
        }
    }

    void apply(bool immediate) {
        const uint32_t ramp = immediate ? 0 : RampFrames(rate_);
        dry_.setTarget(p_.dryMix, ramp);
        wet_.setTarget(p_.wetMix, ramp);
        feedback_.setTarget(p_.feedback, ramp);
        const uint32_t d = std::max<uint32_t>(1, static_cast<uint32_t>(p_.delay * rate_ + 0.5f));
        if (d == delay_) return;
        if (immediate) {
            delay_ = d;
            fadeLeft_ = 0;
            return;
        }
        // A second change during a fade starts from where the ear is now:
        // the tap that dominates.
        if (fadeLeft_ == 0 || fadeLeft_ < fadeLength_ / 2) oldDelay_ = delay_;
        delay_ = d;
        fadeLeft_ = fadeLength_;
    }

private:
    float rate_;
    uint32_t chans_;
    std::array<TapLine, kMaxChannels> lines_;
    uint32_t delay_ = 0, oldDelay_ = 0, fadeLength_ = 1, fadeLeft_ = 0;
    GainRamp dry_, wet_, feedback_;
};

}  // namespace

std::unique_ptr<engine::FxUnit> MakeEcho(float rate, uint32_t chans) {
    return std::make_unique<Echo>(rate, chans);
}

}  // namespace tav::dsp
