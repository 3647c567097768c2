#pragma once
// The titles internet radio stations announce, kept in the database: the
// recorder below listens to the player and stores each with AddSongTitle.
#include <string>

#include "playback/PlayerListener.h"
#include "storage/Database.h"

namespace tav {

class Player;

// Stores every new stream title the player reports.
class SongHistoryRecorder final : public PlayerListener {
public:
    explicit SongHistoryRecorder(const Player& player) : player_(player) {}
    void playerTagsChanged() override;

private:
    const Player& player_;
};

// The dialog's line: the title, a tab, and the local time it was seen
// ("%Y-%m-%d %H:%M:%S").
std::string SongHistoryLine(const SongHistoryEntry& entry);

}  // namespace tav
