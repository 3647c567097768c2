#pragma once
// The notification-area icon of the main window: hiding to it, restoring
// from it, and its small menu. Without a notification area on the desktop
// the window is never hidden where nobody can find it: it stays open, and the
// user hears why. UI thread only.
#include <wx/iconbndl.h>

class wxFrame;

namespace tav {

// Command 106 and Ctrl+H.
void HideToTray();
// A minimise while MinimizeToTray is on: hides when the desktop really shows
// the window minimised.
void HideMinimizedToTray();
// Command 700 and a double click on the icon.
void RestoreFromTray();
// Command 702.
void ToggleWindow();
// The right-click menu.
void ShowTrayMenu();
// As the main window goes.
void RemoveTrayIcon();
// The window is hidden in the tray now.
bool IsHiddenInTray();
// A notification area exists on the desktop now.
bool TrayHostAvailable();

// The program's icon, in the sizes the toolkit picks from.
wxIconBundle AppIcons();

}  // namespace tav
