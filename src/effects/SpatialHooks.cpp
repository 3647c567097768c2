#include "effects/SpatialHooks.h"

namespace tav {

// Pass-through until the convolution and 3D engines exist.
void PrepareConvolution(float) {}
void ProcessConvolution(float*, uint32_t, uint32_t) {}

bool StartSpatial(float, std::string*) { return true; }
void SetSpatialSurround(bool) {}
void SetSpatialRearSpeaker(bool) {}
void ProcessSpatial(float*, uint32_t, uint32_t) {}

}  // namespace tav
