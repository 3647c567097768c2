#pragma once
// Where a long file was left, so it resumes there. Governed by the setting
// RememberPosMinutes: 0 turns it off; only media at least that long are
// remembered. Positions live in the database, keyed by the playlist entry.
#include <string>

namespace tav {

// Seconds to resume the loaded stream of location at; 0 = from the start
// (nothing stored, too short, or stored at or past the end).
double LoadResumePosition(const std::string& location);
// Stores the loaded stream's position for location when it is long enough.
void SaveResumePosition(const std::string& location);

}  // namespace tav
