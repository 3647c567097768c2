#pragma once
// Windows authored in English, translated control by control when shown.
#include <vector>

#include "resources/MainMenu.h"

class wxMenu;
class wxWindow;

namespace tav {

// Every label of the window's controls (static texts, buttons, check boxes,
// notebook tabs, at any depth), then its title, through Translate. Text the
// user types or picks (edits, list contents) is left alone.
void TranslateDialog(wxWindow* window);

// Sets every label of menu from the resource entries it was built from, so
// it can be translated again into either language: items by their id,
// submenus in their order (items made at run time inside them are left alone).
void TranslateMenu(wxMenu* menu, const std::vector<MenuEntry>& entries);

}  // namespace tav
