#pragma once
// What a front end drives: the settings, the player, and the playlist with
// the recent files. The program's entry point makes one and hands it to what
// needs them.
#include "playback/Player.h"
#include "playlist/Playlist.h"
#include "storage/AppSettings.h"

namespace tav {

struct Core {
    // Migration: the records are still the process-wide ones.
    Core();
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    AppSettings& settings;
    Player player;
    Playlist& playlist;
    RecentFiles& recent;
};

}  // namespace tav
