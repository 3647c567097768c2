/*
 * Builds the tempo processor for an engine type number.
 */
#include "playback/tempo/TempoProcessor.h"

#include "playback/tempo/SignalsmithProcessor.h"
#include "playback/tempo/SoundTouchProcessor.h"
#include "playback/tempo/SpeedyProcessor.h"

namespace tav {

std::unique_ptr<TempoProcessor> CreateTempoProcessor(int type, const AppSettings& settings) {
    // Any type other than 1 or 2, including a negative one, gets SoundTouch.
    switch (type) {
        case 1: return std::make_unique<SpeedyProcessor>(settings);
        case 2: return std::make_unique<SignalsmithProcessor>(settings);
        default: return std::make_unique<SoundTouchProcessor>(settings);
    }
}

}  // namespace tav
