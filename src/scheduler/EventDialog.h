#pragma once
// The Add / Edit Scheduled Event dialog: name, action, source (a file or a
// favourite station), date and time, repeat, enabled, duration and stop
// action. OK saves the event in the database.
#include "storage/Database.h"

class wxWindow;

namespace tav {

// edit null: a new event. True when the event was saved.
struct Playlist;

// A new event starts from the playlist's current entry.
bool ShowEventDialog(wxWindow* owner, const ScheduledEvent* edit, const Playlist& playlist);

}  // namespace tav
