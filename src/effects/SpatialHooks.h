#pragma once
// The places in the chain where convolution reverb and 3D audio run.
// Preparing and starting happen on the UI thread (allocation, files); the
// process calls run on the mixing thread, allocate nothing and never wait.
#include <cstdint>
#include <string>

namespace tav {

// UI thread: readies the convolution for a stream rate (fresh delay lines);
// nothing is heard until an impulse response is loaded.
void PrepareConvolution(float rate);
// Mixing thread: in place, two-channel only; reads parameters 28 and 29.
void ProcessConvolution(float* interleaved, uint32_t frames, uint32_t chans);

// UI thread: reads the HRTF set for a stream rate and readies a fresh
// renderer; false with an error text when it cannot.
bool StartSpatial(float rate, std::string* error);
// The SOFA file in use: $TAVROLUNE_SOFA, else Debian's default set.
std::string SpatialHrtfPath();
// Mixing thread: in place, two-channel only; reads parameters 30 ... 37.
void ProcessSpatial(float* interleaved, uint32_t frames, uint32_t chans);

}  // namespace tav
