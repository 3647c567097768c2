#include "playback/tempo/TempoProcessor.h"

#include "playback/tempo/SignalsmithProcessor.h"
#include "playback/tempo/SoundTouchProcessor.h"
#include "playback/tempo/SpeedyProcessor.h"

namespace tav {

namespace {
std::unique_ptr<TempoProcessor> gCurrent;
int gType = 0;
}  // namespace

void SetTempoEngineType(int type) { gType = (type >= 0 && type <= 2) ? type : 0; }
int GetTempoEngineType() { return gType; }

std::unique_ptr<TempoProcessor> CreateTempoProcessor(int type) {
    switch (type) {
        case 1: return std::make_unique<SpeedyProcessor>();
        case 2: return std::make_unique<SignalsmithProcessor>();
        default: return std::make_unique<SoundTouchProcessor>();
    }
}

TempoProcessor* GetTempoProcessor() {
    if (!gCurrent) gCurrent = CreateTempoProcessor(gType);
    return gCurrent.get();
}

TempoProcessor* CurrentTempoProcessor() { return gCurrent.get(); }

void DestroyTempoProcessor() {
    if (!gCurrent) return;
    gCurrent->close();
    gCurrent.reset();
}

}  // namespace tav
