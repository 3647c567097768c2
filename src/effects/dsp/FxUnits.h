#pragma once
// The effect units of this folder, made by the factories RegisterDspEffects
// hands to the engine. Each allocates its buffers here, on the thread that
// attaches it; process() then works in place without allocating.
#include <cstdint>
#include <memory>

#include "playback/engine/Engine.h"

namespace tav::dsp {

std::unique_ptr<engine::FxUnit> MakeFreeverb(float rate, uint32_t chans);
std::unique_ptr<engine::FxUnit> MakeDx8Reverb(float rate, uint32_t chans);
std::unique_ptr<engine::FxUnit> MakeI3dl2Reverb(float rate, uint32_t chans);
std::unique_ptr<engine::FxUnit> MakeEcho(float rate, uint32_t chans);
std::unique_ptr<engine::FxUnit> MakeVolume(float rate, uint32_t chans);
std::unique_ptr<engine::FxUnit> MakePeakEq(float rate, uint32_t chans);
std::unique_ptr<engine::FxUnit> MakeCompressor(float rate, uint32_t chans);

}  // namespace tav::dsp
