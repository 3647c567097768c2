#pragma once
// Help > Readme: the readme in the program's own read-only text window, which
// every screen reader reads line by line, whether or not the desktop has a
// text viewer. The desktop's viewer and the docs folder open only when asked
// for from there.
#include <string>

class wxWindow;

namespace tav {

// Modal over owner. A readme that cannot be read is reported in a warning box
// instead.
void ShowReadme(wxWindow* owner);

// The readme's text as the window shows it: UTF-8 (bytes that are not are
// replaced), line feeds only, at most maxBytes of the file. False when the
// file cannot be read.
bool ReadReadme(const std::string& path, std::string& text, size_t maxBytes = 4u << 20);

}  // namespace tav
