#pragma once
// Help > Readme: the readme in the program's own read-only text window, which
// every screen reader reads line by line, whether or not the desktop has a
// text viewer. The desktop's viewer and the docs folder open only when asked
// for from there.
class wxWindow;

namespace tav {

// Modal over owner. A readme that cannot be read is reported in a warning box
// instead.
void ShowReadme(wxWindow* owner);

}  // namespace tav
