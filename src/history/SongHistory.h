#pragma once
// The titles internet radio stations announce, kept in the database: the
// stream-title handling stores each with AddSongTitle.
#include <string>

#include "storage/Database.h"

namespace tav {

// The dialog's line: the title, a tab, and the local time it was seen
// ("%Y-%m-%d %H:%M:%S").
std::string SongHistoryLine(const SongHistoryEntry& entry);

}  // namespace tav
