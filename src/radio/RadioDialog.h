#pragma once
// The Internet Radio dialog (Ctrl+R): the Favorites tab and the Search tab.
class wxWindow;

namespace tav {

struct Core;

// The radio dialog plays through core.
void ShowRadioDialog(wxWindow* owner, Core& core);

}  // namespace tav
