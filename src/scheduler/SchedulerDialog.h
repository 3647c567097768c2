#pragma once
// The Scheduler dialog (Ctrl+S): the list of scheduled events with Enter to
// switch one on or off, Delete to remove it, Add and Edit.
class wxWindow;

namespace tav {

struct Playlist;

void ShowSchedulerDialog(wxWindow* owner, const Playlist& playlist);

}  // namespace tav
