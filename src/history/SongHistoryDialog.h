#pragma once
// The Song History dialog (Ctrl+Shift+H): the last titles stations
// announced, newest first; copy one, or clear them all.

class wxWindow;

namespace tav {

void ShowSongHistoryDialog(wxWindow* parent);

}  // namespace tav
