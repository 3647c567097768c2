#include "playback/ResumePositions.h"

#include <cmath>

#include "storage/AppSettings.h"
#include "storage/Database.h"

namespace tav {

namespace {

// Short files are never remembered; an unknown length (a live stream) is
// never long enough.
bool LongEnough(const AppSettings& settings, double length) {
    const int minutes = settings.playback.RememberPosMinutes;
    return minutes > 0 && std::isfinite(length) && length >= minutes * 60.0;
}

}  // namespace

void SaveResumePosition(const AppSettings& settings, const std::string& location, double position, double length) {
    if (!LongEnough(settings, length)) return;
    if (std::isfinite(position) && position >= 0) SavePosition(location, position);
}

double LoadResumePosition(const AppSettings& settings, const std::string& location, double length) {
    if (!LongEnough(settings, length)) return 0.0;
    const double p = LoadPosition(location);
    // A place at or past the end starts the file from the beginning.
    return (p > 0 && p < length) ? p : 0.0;
}

}  // namespace tav
