#pragma once
// The menu bar is authored in English (resources/MainMenu) and translated item
// by item when built and again when the language changes. Dialogs translate
// their texts as they create their controls: a GTK check box relabelled
// after it was sized is allocated too little room for a longer text.
#include <vector>

#include "resources/MainMenu.h"

class wxMenu;

namespace tav {

// Sets every label of menu from the resource entries it was built from, so
// it can be translated again into either language: items by their id,
// submenus in their order (items made at run time inside them are left alone).
void TranslateMenu(wxMenu* menu, const std::vector<MenuEntry>& entries);

}  // namespace tav
