#pragma once
// The places in the chain where convolution reverb and 3D audio run. Their
// engines (impulse responses, HRTF rendering) are not written yet: until
// they are, preparing succeeds and processing leaves the sound as it is, so
// the toggles, parameters and chain slots already behave as they will.
#include <cstdint>
#include <string>

namespace tav {

// UI thread: readies the convolution for a stream rate (a no-op without an
// impulse response).
void PrepareConvolution(float rate);
// Mixing thread: in place, two-channel only.
void ProcessConvolution(float* interleaved, uint32_t frames, uint32_t chans);

// UI thread: starts the 3D renderer for a stream rate; false with an error
// text when it cannot.
bool StartSpatial(float rate, std::string* error);
void SetSpatialSurround(bool surround);
void SetSpatialRearSpeaker(bool on);
// Mixing thread: in place, two-channel only.
void ProcessSpatial(float* interleaved, uint32_t frames, uint32_t chans);

}  // namespace tav
