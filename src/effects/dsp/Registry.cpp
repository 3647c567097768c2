/*
 * Registers one factory, Make, for each of the seven effect types. Make builds the unit that
 * matches a type code and returns null for any code it does not handle.
 */
#include "effects/dsp/FxTypes.h"
#include "effects/dsp/FxUnits.h"

namespace tav::dsp {

namespace {

std::unique_ptr<engine::FxUnit> Make(uint32_t type, float rate, uint32_t chans) {
    switch (type) {
        case kFxFreeverb: return MakeFreeverb(rate, chans);
        case kFxDx8Reverb: return MakeDx8Reverb(rate, chans);
        case kFxI3dl2Reverb: return MakeI3dl2Reverb(rate, chans);
        case kFxEcho: return MakeEcho(rate, chans);
        case kFxVolume: return MakeVolume(rate, chans);
        case kFxPeakEq: return MakePeakEq(rate, chans);
        case kFxCompressor: return MakeCompressor(rate, chans);
        default: return nullptr;
    }
}

}  // namespace

void RegisterDspEffects() {
    // Every type maps to the same Make, which switches on the type code it is passed.
    for (uint32_t type : {kFxFreeverb, kFxDx8Reverb, kFxI3dl2Reverb, kFxEcho, kFxVolume, kFxPeakEq, kFxCompressor})
        engine::RegisterFxType(type, &Make);
}

}  // namespace tav::dsp
