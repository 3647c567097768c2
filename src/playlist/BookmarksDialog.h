#pragma once
// The Bookmarks dialog (Ctrl+M): the bookmarks of the current file or all of
// them; Enter jumps, Delete removes, Escape closes.

class wxWindow;

namespace tav {

// Modal over parent; closes after a jump.
struct Core;

void ShowBookmarksDialog(wxWindow* parent, Core& core);

}  // namespace tav
