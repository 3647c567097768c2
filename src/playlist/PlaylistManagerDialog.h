#pragma once
// The playlist manager (Ctrl+P): the playlist as a numbered list to play
// from, prune, reorder, paste into and save.
class wxWindow;

namespace tav {

struct Core;

// Modal; edits core's playlist as the keys are pressed (there is no cancel).
void ShowPlaylistManager(wxWindow* parent, Core& core);

}  // namespace tav
