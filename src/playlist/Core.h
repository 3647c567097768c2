#pragma once
// What a front end drives: the settings, the player, the playlist with the
// recent files, and the global hotkeys. The program's entry point makes one
// and hands it to what needs them.
#include "playback/Player.h"
#include "playlist/Playlist.h"
#include "storage/AppSettings.h"
#include "storage/Settings.h"

namespace tav {

struct Core {
    Core();
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    AppSettings settings;
    Player player;  // plays with `settings`: declared after it
    Playlist playlist;
    RecentFiles recent;
    HotkeyList hotkeys;
};

}  // namespace tav
