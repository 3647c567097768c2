#include "playlist/ResumePositions.h"

#include <cmath>

#include "playback/PlaybackSession.h"
#include "playback/tempo/TempoProcessor.h"
#include "storage/AppSettings.h"
#include "storage/Database.h"

namespace tav {

namespace {

// The processor of the loaded stream when resume positions are on; null
// otherwise. Fills the length (seconds) and the threshold it must reach.
TempoProcessor* LongEnoughStream(double& length) {
    const int minutes = Settings().playback.RememberPosMinutes;
    if (minutes <= 0 || Session().playStream == 0) return nullptr;
    TempoProcessor* tp = CurrentTempoProcessor();
    if (!tp || !tp->isActive()) return nullptr;
    length = tp->getLength();
    // Short files are never remembered; an unknown length (a live stream) is never long enough.
    if (!(std::isfinite(length) && length >= minutes * 60.0)) return nullptr;
    return tp;
}

}  // namespace

void SaveResumePosition(const std::string& location) {
    double length = 0;
    TempoProcessor* tp = LongEnoughStream(length);
    if (!tp) return;
    const double position = tp->getPosition();
    if (std::isfinite(position) && position >= 0) SavePosition(location, position);
}

double LoadResumePosition(const std::string& location) {
    double length = 0;
    if (!LongEnoughStream(length)) return 0.0;
    const double p = LoadPosition(location);
    // A place at or past the end starts the file from the beginning.
    return (p > 0 && p < length) ? p : 0.0;
}

}  // namespace tav
