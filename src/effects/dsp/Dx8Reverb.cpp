// A DX8-style (Waves-type) reverb: the dry signal at unity plus a late
// reverberation whose 60 dB decay time is the reverb time, with highs
// decaying faster by the high-frequency ratio, at the reverb mix level.
#include <algorithm>
#include <cstring>

#include "effects/dsp/DspCommon.h"
#include "effects/dsp/FxTypes.h"
#include "effects/dsp/FxUnits.h"
#include "effects/dsp/LateReverb.h"

namespace tav::dsp {

namespace {

// Passed to late_.setDecay as its third argument, next to highFreqRtRatio; I3dl2Reverb passes its
// hfReference parameter in the same place.
constexpr float kHfReference = 5000.0f;
constexpr float kDiffusion = 0.6f;

class Dx8Reverb final : public FxUnitWith<Dx8ReverbParams, Dx8Reverb> {
public:
    // Diffusion is set once here and never changed. apply(true) then sets the decay and both gains
    // from the default record, with no ramp.
    Dx8Reverb(float rate, uint32_t chans) : rate_(rate), chans_(chans) {
        late_.init(rate, 1.0f);
        late_.setDiffusion(kDiffusion);
        apply(true);
    }

    static bool Limit(Dx8ReverbParams& n) {
        // A non-finite value refuses the whole record. Finite values are clamped, so a reverbTime
        // of 5000 ms is kept as 3000.
        if (!AllFinite({n.inGain, n.reverbMix, n.reverbTime, n.highFreqRtRatio})) return false;
        n.inGain = std::clamp(n.inGain, -96.0f, 0.0f);
        n.reverbMix = std::clamp(n.reverbMix, -96.0f, 0.0f);
        n.reverbTime = std::clamp(n.reverbTime, 0.001f, 3000.0f);
        n.highFreqRtRatio = std::clamp(n.highFreqRtRatio, 0.001f, 0.999f);
        return true;
    }
    void reset() override { late_.clear(); }

    void process(float* x, uint32_t frames, uint32_t chans) override {
        // A block whose channel count differs from the one given at construction passes through
        // untouched.
        if (chans != chans_ || chans == 0) return;
        DenormalGuard guard;
        AddReverb(x, frames, chans, [&](float in, float& l, float& r) {
            float wetL = 0.0f, wetR = 0.0f;
            late_.process(in * inGain_.next(), wetL, wetR);
            const float mix = mix_.next();
            l += wetL * mix;
            r += wetR * mix;
        });
    }

    void apply(bool immediate) {
        // reverbTime is in milliseconds, so the default of 1000 reaches setDecay as 1.0 s.
        late_.setDecay(p_.reverbTime * 0.001f, p_.highFreqRtRatio, kHfReference);
        const uint32_t ramp = immediate ? 0 : RampFrames(rate_);
        inGain_.setTarget(DbToGain(p_.inGain), ramp);
        // The floor of Limit's range, -96 dB, gives an exact 0, so the wet path falls silent.
        mix_.setTarget(p_.reverbMix <= -96.0f ? 0.0f : DbToGain(p_.reverbMix), ramp);
    }

private:
    float rate_;
    uint32_t chans_;
    LateReverb late_;
    GainRamp inGain_, mix_;
};

}  // namespace

std::unique_ptr<engine::FxUnit> MakeDx8Reverb(float rate, uint32_t chans) {
    return std::make_unique<Dx8Reverb>(rate, chans);
}

}  // namespace tav::dsp
