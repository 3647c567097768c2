#pragma once
// The preset popup menu and the "Save Effect Preset" dialog, shown by the
// main window.
#include "commands/Command.h"

class wxWindow;

namespace tav {

class Player;

// Shows the menu at the pointer when it is over the window, otherwise near
// the window's top-left corner. The command chosen (load, delete, save as
// new), or Command::Nothing; the caller runs it.
Command ShowPresetMenu(wxWindow* window);
// Asks for a name and saves the player's effect state under it.
void AskAndSavePreset(wxWindow* parent, const Player& player);

}  // namespace tav
