#pragma once
// The status bar's three parts (time, volume, state) and the window caption,
// kept up to date by listening to the player.
#include <array>
#include <string>

#include "playback/PlayerListener.h"

namespace tav {

struct Core;
class SleepTimer;
class WindowDisplay;

// The texts as they stand now: "1:05:03 / 2:00:00", "Vol: 80%",
// "Playing | 128 kbps" (with "| Sleep 12:30" while a sleep timer runs).
std::array<std::string, 3> StatusTexts(const Core& core, const SleepTimer* sleep = nullptr);
std::string WindowCaption(const Core& core);

class StatusLine final : public PlayerListener {
public:
    StatusLine(const Core& core, WindowDisplay& display, const SleepTimer* sleep = nullptr)
        : core_(core), display_(display), sleep_(sleep) {}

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
    const SleepTimer* sleep_;
};

}  // namespace tav
