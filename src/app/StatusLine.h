#pragma once
// The status bar's three parts (time, volume, state) and the window caption,
// kept up to date by listening to the player.
#include <array>
#include <string>

#include "playback/PlayerListener.h"

namespace tav {

struct Core;
class WindowDisplay;

// The texts as they stand now: "1:05:03 / 2:00:00", "Vol: 80%",
// "Playing | 128 kbps".
std::array<std::string, 3> StatusTexts(const Core& core);
std::string WindowCaption(const Core& core);

class StatusLine final : public PlayerListener {
public:
    StatusLine(const Core& core, WindowDisplay& display) : core_(core), display_(display) {}

    // Shows the texts; the status bar is left alone while an open or a
    // track change is in progress.
    void update();
    void updateTitle();

    void playerStateChanged() override { refresh(); }
    void playerTrackChanged() override { refresh(); }
    void playerPositionJumped(double) override { update(); }
    void playerTagsChanged() override { updateTitle(); }
    void playerVolumeChanged() override { update(); }

private:
    void refresh() {
        updateTitle();
        update();
    }

    const Core& core_;
    WindowDisplay& display_;
};

}  // namespace tav
