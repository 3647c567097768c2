#pragma once
// Where a long file was left, so it resumes there. Governed by the setting
// RememberPosMinutes: 0 turns it off; only media at least that long are
// remembered. Positions live in the database, keyed by the playlist entry.
#include <string>

namespace tav {

struct AppSettings;

// Seconds to resume location at, for media of this length (seconds); 0 =
// from the start (nothing stored, too short, or stored at or past the end).
double LoadResumePosition(const AppSettings& settings, const std::string& location, double length);
// Stores position for location when media of this length is long enough.
void SaveResumePosition(const AppSettings& settings, const std::string& location, double position, double length);

}  // namespace tav
