#pragma once
// The playlist manager (Ctrl+P): the playlist as a numbered list to play
// from, prune, reorder, paste into and save.
class wxWindow;

namespace tav {

// Modal; edits the shared playlist as the keys are pressed (there is no
// cancel).
void ShowPlaylistManager(wxWindow* parent);

}  // namespace tav
