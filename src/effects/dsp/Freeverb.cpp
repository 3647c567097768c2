// Freeverb (Jezar at Dreampoint's public-domain design): eight damped comb
// filters in parallel and four allpasses in series per side, the right side
// tuned 23 samples longer for stereo spread.
#include <algorithm>
#include <array>
#include <cstring>

#include "effects/dsp/DelayLine.h"
#include "effects/dsp/DspCommon.h"
#include "effects/dsp/FxTypes.h"
#include "effects/dsp/FxUnits.h"

namespace tav::dsp {

namespace {

constexpr int kCombs = 8;
constexpr int kAllpasses = 4;
// Line lengths in samples at 44.1 kHz; the constructor scales them to the stream rate.
constexpr uint32_t kCombTuning[kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr uint32_t kAllpassTuning[kAllpasses] = {556, 441, 341, 225};
constexpr uint32_t kStereoSpread = 23;
// Scales the summed left and right input before it enters the combs; apply sets it to 0 in freeze
// mode.
constexpr float kFixedGain = 0.015f;
constexpr float kScaleDamp = 0.4f;
constexpr float kScaleRoom = 0.28f;
constexpr float kOffsetRoom = 0.7f;
constexpr float kAllpassFeedback = 0.5f;

class Freeverb final : public FxUnitWith<FreeverbParams, Freeverb> {
public:
    Freeverb(float rate, uint32_t chans) : rate_(rate), chans_(chans) {
        const float scale = rate / 44100.0f;
        // The right side adds the spread before scaling. At 48 kHz the first comb is 1116 * 48000
        // / 44100 + 0.5, truncated to 1215 samples, and its right twin is 1240.
        auto len = [&](uint32_t t) { return std::max<uint32_t>(1, static_cast<uint32_t>(t * scale + 0.5f)); };
        for (int side = 0; side < 2; ++side) {
            const uint32_t spread = side ? kStereoSpread : 0;
            for (int i = 0; i < kCombs; ++i) comb_[side][i].setLength(len(kCombTuning[i] + spread));
            for (int i = 0; i < kAllpasses; ++i) allpass_[side][i].setLength(len(kAllpassTuning[i] + spread));
        }
        apply(true);
    }

    static bool Limit(FreeverbParams& n) {
        if (!AllFinite({n.dryMix, n.wetMix, n.roomSize, n.damp, n.width})) return false;
        n.dryMix = std::clamp(n.dryMix, 0.0f, 1.0f);
        n.wetMix = std::clamp(n.wetMix, 0.0f, 3.0f);
        n.roomSize = std::clamp(n.roomSize, 0.0f, 1.0f);
        n.damp = std::clamp(n.damp, 0.0f, 1.0f);
        n.width = std::clamp(n.width, 0.0f, 1.0f);
        return true;
    }
    void reset() override {
        for (auto& side : comb_)
            for (auto& c : side) c.clear();
        for (auto& side : allpass_)
            for (auto& a : side) a.clear();
    }

    void process(float* x, uint32_t frames, uint32_t chans) override {
        if (chans != chans_ || chans == 0) return;
        DenormalGuard guard;
        const bool stereo = chans >= 2;
        const bool useL = ChannelSelected(p_.channel, 0);
        const bool useR = stereo && ChannelSelected(p_.channel, 1);
        for (uint32_t f = 0; f < frames; ++f) {
            float* s = x + static_cast<size_t>(f) * chans;
            const float inL = s[0];
            const float inR = stereo ? s[1] : s[0];
            // A mono stream counts its only channel twice. Both sides get the same input and
            // differ only by line length.
            const float input = (inL + inR) * gain_;
            // Feedback and damping move gradually too: a jump would come back
            // out of every comb one loop later as a step.
            const float feedback = feedback_.next(), damp1 = damp_.next(), damp2 = 1.0f - damp1;
            float outL = 0.0f, outR = 0.0f;
            for (int i = 0; i < kCombs; ++i) {
                outL += comb_[0][i].process(input, feedback, damp1, damp2);
                outR += comb_[1][i].process(input, feedback, damp1, damp2);
            }
            for (int i = 0; i < kAllpasses; ++i) {
                outL = allpass_[0][i].process(outL, kAllpassFeedback);
                outR = allpass_[1][i].process(outR, kAllpassFeedback);
            }
            const float dry = dry_.next(), wet1 = wet1_.next(), wet2 = wet2_.next();
            if (!stereo) {
                // In mono, wet1 + wet2 always equals wetMix, because width * 0.5 + 0.5 plus (1 -
                // width) * 0.5 is 1. Width therefore has no effect here.
                if (useL) s[0] = inL * dry + (outL + outR) * 0.5f * (wet1 + wet2);
                continue;
            }
            // wet2 mixes in the opposite side. Width 1 makes wet2 0, which gives full separation;
            // width 0 makes wet1 and wet2 both wetMix / 2, so both channels get the same wet
            // signal.
            if (useL) s[0] = inL * dry + outL * wet1 + outR * wet2;
            if (useR) s[1] = inR * dry + outR * wet1 + outL * wet2;
        }
    }

    void apply(bool immediate) {
        // Freeze holds the feedback at 1 with no damping and sets the input gain to 0 at once, so
        // no new signal enters the combs.
        const bool freeze = p_.mode == 1;
        const uint32_t ramp = immediate ? 0 : RampFrames(rate_);
        // Feedback and damping ramp over twice the length of the mix ramps.
        feedback_.setTarget(freeze ? 1.0f : p_.roomSize * kScaleRoom + kOffsetRoom, ramp * 2);
        damp_.setTarget(freeze ? 0.0f : p_.damp * kScaleDamp, ramp * 2);
        gain_ = freeze ? 0.0f : kFixedGain;
        const float wet1 = p_.wetMix * (p_.width * 0.5f + 0.5f);
        const float wet2 = p_.wetMix * ((1.0f - p_.width) * 0.5f);
        dry_.setTarget(p_.dryMix, ramp);
        wet1_.setTarget(wet1, ramp);
        wet2_.setTarget(wet2, ramp);
    }

private:
    float rate_;
    uint32_t chans_;
    std::array<std::array<DampedComb, kCombs>, 2> comb_;
    std::array<std::array<Allpass, kAllpasses>, 2> allpass_;
    // These starting values equal what the default record yields: damp 0.5 * 0.4 = 0.2, dry 0,
    // and, with wetMix 1 and width 1, wet1 1 and wet2 0.
    GainRamp feedback_{0.84f}, damp_{0.2f};
    float gain_ = kFixedGain;
    GainRamp dry_{0.0f}, wet1_{1.0f}, wet2_{0.0f};
};

}  // namespace

std::unique_ptr<engine::FxUnit> MakeFreeverb(float rate, uint32_t chans) {
    return std::make_unique<Freeverb>(rate, chans);
}

}  // namespace tav::dsp
