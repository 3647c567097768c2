/*
 * Stores stream titles the player reports into the song history and formats a stored entry as the
 * dialog's line.
 */
#include "history/SongHistory.h"

#include <ctime>

#include "playback/Player.h"
#include "playback/Tags.h"

namespace tav {

void SongHistoryRecorder::playerTagsChanged() {
    if (const engine::Handle ch = player_.audio().informationChannel()) {
        if (const std::string title = GetStreamTitle(ch); !title.empty()) AddSongTitle(title);
    }
}

std::string SongHistoryLine(const SongHistoryEntry& entry) {
    const std::time_t when = static_cast<std::time_t>(entry.timestamp);
    std::tm local{};
    char stamp[64] = "";
    // If localtime_r fails, the stamp stays empty and the line ends with the tab.
    if (localtime_r(&when, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    return entry.title + "\t" + stamp;
}

}  // namespace tav
