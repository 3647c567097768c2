#pragma once
// The records a test reads and changes: those of the current OfflinePlayer's
// core, or records of the test's own when no player exists. The program has
// no such accessors: its entry point owns one Core and hands it on.
#include "playlist/Playlist.h"
#include "effects/StoredDsp.h"
#include "storage/AppSettings.h"
#include "storage/PlayerState.h"
#include "storage/Settings.h"

namespace tav {
AppSettings& Settings();
PlayerState& ThePlayerState();
Playlist& ThePlaylist();
RecentFiles& TheRecentFiles();
HotkeyList& TheHotkeys();
}  // namespace tav
