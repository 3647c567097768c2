#pragma once
// The effect units of this folder, made by the factories RegisterDspEffects
// hands to the engine. Each allocates its buffers here, on the thread that
// attaches it; process() then works in place without allocating.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "playback/engine/Engine.h"

namespace tav::dsp {

// What every unit does with its parameter record: copies it in, lets the
// unit's static Limit check it (false: refused, nothing changes) and bring it
// into range, keeps it, and has the unit apply it: at once the first time, as
// a change (ramped or glided) afterwards.
template <typename Params, typename Unit>
class FxUnitWith : public engine::FxUnit {
public:
    bool setParameters(const void* params) override {
        Params n;
        std::memcpy(&n, params, sizeof n);
        if (!Unit::Limit(n)) return false;
        p_ = n;
        static_cast<Unit*>(this)->apply(first_);
        first_ = false;
        return true;
    }
    bool getParameters(void* params) const override {
        std::memcpy(params, &p_, sizeof p_);
        return true;
    }

protected:
    Params p_;
    bool first_ = true;
};

inline bool AllFinite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

std::unique_ptr<engine::FxUnit> MakeFreeverb(float rate, uint32_t chans);
std::unique_ptr<engine::FxUnit> MakeDx8Reverb(float rate, uint32_t chans);
std::unique_ptr<engine::FxUnit> MakeI3dl2Reverb(float rate, uint32_t chans);
std::unique_ptr<engine::FxUnit> MakeEcho(float rate, uint32_t chans);
std::unique_ptr<engine::FxUnit> MakeVolume(float rate, uint32_t chans);
std::unique_ptr<engine::FxUnit> MakePeakEq(float rate, uint32_t chans);
std::unique_ptr<engine::FxUnit> MakeCompressor(float rate, uint32_t chans);

}  // namespace tav::dsp
