#pragma once
// The preset popup menu (command 238) and the "Save Effect Preset" dialog
// (command 7200), shown by the main window.
class wxWindow;

namespace tav {

// Shows the menu at the pointer when it is over the window, otherwise near
// the window's top-left corner, and runs the command chosen.
void ShowPresetMenu(wxWindow* window);
// Asks for a name and saves the current effect state under it.
void AskAndSavePreset(wxWindow* parent);

}  // namespace tav
