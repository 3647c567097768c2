#pragma once
// Recording what is heard: R starts and stops, the scheduler starts and stops
// through the same operations. UI thread only.
#include <ctime>
#include <string>

namespace tav {

// True while a recording runs (the status line shows "REC").
bool IsRecording();
// Command 820: stops a running recording, otherwise starts one of what plays.
void ToggleRecording();
// Stops a running recording; nothing when none runs.
void StopRecording();

// The Template setting expanded for the local time now, plus the extension
// of the Format setting.
std::string RecordingFileName();
// The same for a given local time.
std::string RecordingFileName(const std::tm& local);
// Template placeholders ("{year}", "{année}", ...) turned into strftime
// codes, then formatted for local. Empty when the result is longer than 255
// characters. A "/" (which would name a folder) becomes "-".
std::string ExpandRecordingTemplate(const std::string& pattern, const std::tm& local);
// Where recordings go: the Path setting, else the user's Music folder, else
// the working folder; always ends in "/" (or the "\" it was given with).
std::string RecordingFolder();
// The file being written while recording, else empty.
std::string CurrentRecordingPath();

}  // namespace tav
