#pragma once
// The notification-area icon of the main window: hiding to it, restoring
// from it, and its small menu. Without a notification area on the desktop
// the window is never hidden where nobody can find it: it stays open, and the
// user hears why. UI thread only.
#include <wx/iconbndl.h>

class wxFrame;

namespace tav {

class MainWindow;

// Command 106 and Ctrl+H.
void HideToTray(MainWindow& window);
// A minimise while MinimizeToTray is on: hides when the desktop really shows
// the window minimised.
void HideMinimizedToTray(MainWindow& window);
// Command 700 and a double click on the icon.
void RestoreFromTray(MainWindow& window);
// Command 702.
void ToggleWindow(MainWindow& window);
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
