// The Jump to Time text the user types.
#include <cmath>

#include "FuzzSupport.h"
#include "controls/Seeking.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const double t = tav::ParseJumpTime(tavfuzz::Text(data, size));
    tavfuzz::Require(!std::isnan(t), "a time or -1, never NaN");
    tavfuzz::Require(t == -1 || t >= 0, "no negative time");
    return 0;
}
