#pragma once
#include <functional>
// The Options dialog (command 103, Ctrl+comma): every setting on thirteen
// tabs, built from the rows of OptionsTable.
class wxWindow;

namespace tav {

// Modal over owner; OK stores, applies and saves; Cancel keeps everything
// but the choices that take effect at once (hotkeys, the impulse-response
// file, the order reset).
struct Core;

// languageChanged runs after a new interface language is in force (the
// window translates its menus again).
void ShowOptionsDialog(wxWindow* owner, Core& core, std::function<void()> languageChanged);

}  // namespace tav
