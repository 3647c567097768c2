#pragma once
// The Internet Radio dialog (Ctrl+R): the Favorites tab and the Search tab.
class wxWindow;

namespace tav {

void ShowRadioDialog(wxWindow* owner);

}  // namespace tav
