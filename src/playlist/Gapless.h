#pragma once
// Gapless track changes, the playlist's side: near the end of a local file
// the entry that would follow is handed to the player to prepare, and when
// the player has joined it the playlist moves on as a track change does
// (current entry, resume position, recent files, announcement). UI thread.
#include <string>

#include "playback/PlayerListener.h"

namespace tav {

struct Core;

class GaplessQueue final : public PlayerListener {
public:
    // Listens to core's player for as long as it lives.
    explicit GaplessQueue(Core& core);
    ~GaplessQueue() override;
    GaplessQueue(const GaplessQueue&) = delete;
    GaplessQueue& operator=(const GaplessQueue&) = delete;

    // Held, nothing is prepared and a prepared file is dropped: the track
    // ends as it did without gapless playback (the sleep timer's "end of
    // this track" waits for that end).
    void hold(bool held);
    bool held() const { return held_; }

    void playerNearEnd() override;
    void playerTrackJoined(const std::string& location, double previousLength) override;

private:
    Core& core_;
    int prepared_ = -1;  // the entry handed to the player
    bool held_ = false;
};

}  // namespace tav
