// An I3DL2-style reverb: the dry signal at unity plus, at the room level,
// early reflections (a tapped delay after the reflections delay) and a late
// reverberation that starts the reverb delay after them. Diffusion sets the
// echo density of the late part, density its modal density (line lengths).
#include <algorithm>
#include <array>
#include <cstring>

#include "effects/dsp/DelayLine.h"
#include "effects/dsp/DspCommon.h"
#include "effects/dsp/FxTypes.h"
#include "effects/dsp/FxUnits.h"
#include "effects/dsp/LateReverb.h"

namespace tav::dsp {

namespace {

constexpr int kTaps = 6;
// Tap offsets in milliseconds, counted after the reflections delay. The right side's offsets
// differ from the left's, and the gains alternate in sign.
constexpr float kTapMsL[kTaps] = {0.0f, 3.1f, 6.3f, 9.7f, 13.9f, 18.1f};
constexpr float kTapMsR[kTaps] = {1.3f, 4.4f, 7.6f, 11.2f, 15.3f, 19.7f};
constexpr float kTapGain[kTaps] = {0.62f, -0.5f, 0.42f, -0.33f, 0.26f, -0.2f};
// These maxima match Limit's clamps and size input_, so no tap or late read can reach past the
// line.
constexpr float kMaxReflectionsDelay = 0.3f;
constexpr float kMaxReverbDelay = 0.1f;
constexpr float kMaxLengthScale = 1.0f;

// -1000 mB gives 10^-0.5, about 0.316; 0 gives 1 and 2000 gives 10. -10000 and below give exact
// silence.
float MilliBel(int32_t mb) { return mb <= -10000 ? 0.0f : std::pow(10.0f, static_cast<float>(mb) / 2000.0f); }

class I3dl2Reverb final : public FxUnitWith<I3dl2ReverbParams, I3dl2Reverb> {
public:
    I3dl2Reverb(float rate, uint32_t chans) : rate_(rate), chans_(chans) {
        // At 48 kHz the capacity is 0.425 * 48000 + 2 = 20402 samples. The extra 25 ms covers the
        // last tap, which sits 19.7 ms past the reflections delay.
        input_.setCapacity(static_cast<uint32_t>((kMaxReflectionsDelay + kMaxReverbDelay + 0.025f) * rate) + 2);
        // apply's length scale ranges from 0.25 to 1.0, never above this maximum.
        late_.init(rate, kMaxLengthScale);
        apply(true);
    }

    static bool Limit(I3dl2ReverbParams& n) {
        // Only the floats are checked; the integer millibel fields are clamped directly.
        if (!AllFinite({n.roomRolloffFactor, n.decayTime, n.decayHfRatio, n.reflectionsDelay, n.reverbDelay,
                        n.diffusion, n.density, n.hfReference}))
            return false;
        n.room = std::clamp(n.room, -10000, 0);
        n.roomHf = std::clamp(n.roomHf, -10000, 0);
        n.roomRolloffFactor = std::clamp(n.roomRolloffFactor, 0.0f, 10.0f);
        n.decayTime = std::clamp(n.decayTime, 0.1f, 20.0f);
        n.decayHfRatio = std::clamp(n.decayHfRatio, 0.1f, 2.0f);
        n.reflections = std::clamp(n.reflections, -10000, 1000);
        n.reflectionsDelay = std::clamp(n.reflectionsDelay, 0.0f, kMaxReflectionsDelay);
        n.reverb = std::clamp(n.reverb, -10000, 2000);
        n.reverbDelay = std::clamp(n.reverbDelay, 0.0f, kMaxReverbDelay);
        n.diffusion = std::clamp(n.diffusion, 0.0f, 100.0f);
        n.density = std::clamp(n.density, 0.0f, 100.0f);
        n.hfReference = std::clamp(n.hfReference, 20.0f, 20000.0f);
        return true;
    }
    void reset() override {
        input_.clear();
        late_.clear();
        hfState_ = 0.0f;
    }

    void process(float* x, uint32_t frames, uint32_t chans) override {
        if (chans != chans_ || chans == 0) return;
        DenormalGuard guard;
        // hfState_ is a one-pole low-pass whose two coefficients sum to 1, so a steady input c
        // settles at c: DC passes at unity.
        AddReverb(x, frames, chans, [&](float in, float& l, float& r) {
            // Room HF: a gentle low-pass on what enters the room.
            hfState_ = hfA_ * in + hfB_ * hfState_;
            // Read before writing: a delay of d samples is exactly d.
            float earlyL = 0.0f, earlyR = 0.0f;
            for (int t = 0; t < kTaps; ++t) {
                earlyL += input_.read(tapL_[t]) * kTapGain[t];
                earlyR += input_.read(tapR_[t]) * kTapGain[t];
            }
            float lateL = 0.0f, lateR = 0.0f;
            // The late part reads the same line at lateDelay_, so it begins the reverb delay after
            // the first reflections tap.
            late_.process(input_.read(lateDelay_), lateL, lateR);
            input_.write(hfState_);
            const float room = room_.next();
            // Only the room level glides; reflections_ and reverb_ take their new values from the
            // next sample after apply.
            l += (earlyL * reflections_ + lateL * reverb_) * room;
            r += (earlyR * reflections_ + lateR * reverb_) * room;
        });
    }

    void apply(bool immediate) {
        room_.setTarget(MilliBel(p_.room), immediate ? 0 : RampFrames(rate_));
        reflections_ = MilliBel(p_.reflections);
        reverb_ = MilliBel(p_.reverb);
        const float hfGain = MilliBel(p_.roomHf);
        // MilliBel(-10000) is 0, so the gain is floored at 1e-4 before it reaches OnePoleForRatio.
        hfB_ = OnePoleForRatio(std::max(hfGain, 1e-4f), p_.hfReference, rate_);
        hfA_ = 1.0f - hfB_;
        const float reflections = p_.reflectionsDelay * rate_;
        for (int t = 0; t < kTaps; ++t) {
            // At 48 kHz the default 0.007 s gives 336 samples. Left tap 1 adds 148.8 and truncates
            // to 484, and right tap 0 gives 398. The floor of 1 catches left tap 0 when the delay
            // is zero.
            tapL_[t] = std::max<uint32_t>(1, static_cast<uint32_t>(reflections + kTapMsL[t] * 0.001f * rate_));
            tapR_[t] = std::max<uint32_t>(1, static_cast<uint32_t>(reflections + kTapMsR[t] * 0.001f * rate_));
        }
        // With the defaults this is (0.007 + 0.011) * 48000 = 864 samples.
        lateDelay_ = std::max<uint32_t>(1, static_cast<uint32_t>((p_.reflectionsDelay + p_.reverbDelay) * rate_));
        // Diffusion of 100 % sets 0.75, and density from 0 to 100 % maps to a length scale of 0.25
        // to 1.0.
        late_.setDiffusion(0.75f * p_.diffusion / 100.0f);
        late_.setLengthScale(0.25f + 0.75f * p_.density / 100.0f);
        // decayTime is already in seconds, unlike the Dx8 reverb's milliseconds.
        late_.setDecay(p_.decayTime, p_.decayHfRatio, p_.hfReference);
    }

private:
    float rate_;
    uint32_t chans_;
    TapLine input_;
    LateReverb late_;
    std::array<uint32_t, kTaps> tapL_{}, tapR_{};
    uint32_t lateDelay_ = 1;
    float reflections_ = 0.0f, reverb_ = 0.0f;
    float hfA_ = 1.0f, hfB_ = 0.0f, hfState_ = 0.0f;
    GainRamp room_;
};

}  // namespace

std::unique_ptr<engine::FxUnit> MakeI3dl2Reverb(float rate, uint32_t chans) {
    return std::make_unique<I3dl2Reverb>(rate, chans);
}

}  // namespace tav::dsp
