#pragma once
// The playlist's commands that need a window: Add Folder's chooser, saving
// the playlist, the clipboard, and the Open dialog's filters.
#include <string>
#include <vector>

#include <wx/string.h>

class wxWindow;

namespace tav {

struct Core;
struct Playlist;

// Add Folder (Ctrl+Shift+O): a folder chooser; the chosen folder is scanned
// and replaces the playlist. Cancel does nothing.
void AddFolderCommand(wxWindow* owner, Core& core);

// The playlist manager's Save: asks for a file and writes the playlist as
// M3U; says "Playlist saved", or shows why not.
void SavePlaylistFile(wxWindow* owner, const Playlist& playlist);

// The files, folders or addresses on the clipboard as media locations;
// empty when it holds none.
std::vector<std::string> PasteMediaFromClipboard();

// The Open dialog's filters, names translated, "All Supported" first.
wxString OpenDialogWildcard();

}  // namespace tav
