#pragma once
// Add Folder (Ctrl+Shift+O): the audio files below a chosen folder replace
// the playlist. The scan runs on a thread of its own, so a large or slow
// folder never holds up the window.
#include <atomic>
#include <string>
#include <vector>

namespace tav {

struct Core;

// The audio files below folder in scan order (natural order within each
// folder). Stops early, with what it has, when cancel becomes true.
std::vector<std::string> CollectFolder(const std::string& folder, const std::atomic<bool>* cancel = nullptr);

// UI thread, with the scan's result: "No audio files found" and the playlist
// stays; otherwise the files replace the playlist, the first one starts and
// the count is spoken ("12 files loaded").
void FinishAddFolder(Core& core, std::vector<std::string> files);

// Scans folder on a worker thread and finishes on the UI thread. A newer
// scan replaces one still running.
void StartAddFolderScan(Core& core, const std::string& folder);
// Cancels and waits for a running scan (the main window's destruction).
void StopFolderScan();

}  // namespace tav
