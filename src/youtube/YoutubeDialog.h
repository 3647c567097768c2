#pragma once
// The YouTube dialog (Ctrl+Y): a search field that also takes a pasted
// address, the result list, Load More, Download and Close. It is modeless:
// playback and the main window go on while it is open, and its searches and
// downloads run beside the user interface, so it never freezes.
class wxWindow;

namespace tav {

class Player;

// Opens the dialog, or brings the open one to the front; what it plays goes
// to player.
void ShowYouTubeDialog(wxWindow* owner, Player& player);
// The open dialog, or nullptr.
wxWindow* YouTubeDialogWindow();
// True while the dialog has the keyboard: the main window's keys are off then.
bool YoutubeDialogHasFocus();

}  // namespace tav
