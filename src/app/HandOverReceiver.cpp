/*
 * Receives files handed over by later starts and decides whether they join the start-up playlist
 * or form a batch that replaces it. markStart sets the reference tick. receive either appends a
 * file at once or adds it to batch_ and restarts the timer through the hooks. applyBatch runs when
 * the timer fires, installs the batch and starts playing.
 */
#include "app/HandOverReceiver.h"

#include "app/Arguments.h"
#include "playlist/OpenEntries.h"
#include "platform/Paths.h"
#include "playlist/FolderScan.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "storage/AppSettings.h"

namespace tav {

HandOverReceiver::HandOverReceiver(Playlist& playlist, const AppSettings& settings, Hooks hooks)
    : playlist_(playlist), settings_(settings), hooks_(std::move(hooks)) {}

void HandOverReceiver::markStart() { startTick_ = hooks_.tick(); }

int HandOverReceiver::receive(uint32_t marker, const std::string& path) {
    if ((marker != 1 && marker != 2) || path.empty() || !PathExists(path)) return 1;
    // Unsigned subtraction stays right across a 32-bit wrap. For example, a start tick of
    // 0xFFFFFF00 and a current tick of 0x40 give 0x140, which is 320 ms.
    const uint32_t elapsed = hooks_.tick() - startTick_;
    const bool noDelay = settings_.advanced.DisableBatchDelay;
    Playlist& pl = playlist_;
    std::vector<std::string> entries = EntriesOfFile(path);
    if (entries.empty() && IsPlaylistFile(path)) SayNoPlayableEntries();
    // A file joins directly only within 300 ms of markStart and only when the command line already
    // filled the playlist. With an empty playlist the file goes to the batch, so it gets played.
    if (!noDelay && elapsed < kBatchWindowMs && !pl.entries.empty()) {
        // Still part of the start: the files join the command line's playlist.
        pl.entries.insert(pl.entries.end(), entries.begin(), entries.end());
        return 1;
    }
    batch_.insert(batch_.end(), entries.begin(), entries.end());
    // Each file restarts the timer, so the batch is applied 300 ms after the last file arrives.
    // DisableBatchDelay makes the wait 0.
    hooks_.startBatchTimer(noDelay ? 0 : static_cast<int>(kBatchWindowMs));
    return 1;
}

void HandOverReceiver::applyBatch() {
    hooks_.killBatchTimer();
    if (batch_.empty()) return;
    Playlist& pl = playlist_;
    int start = 0;
    if (settings_.playback.LoadFolder && batch_.size() == 1) {
        start = LoadFolderOfFile(batch_.front(), pl);
    } else {
        pl.entries = std::move(batch_);
        pl.current = -1;
    }
    batch_.clear();
    hooks_.startTrack(start);
    if (settings_.playback.BringToFront) hooks_.bringToFront();
}

}  // namespace tav
