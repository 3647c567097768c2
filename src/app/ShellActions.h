#pragma once
// Small answers the shell's own commands need: the Open URL dialog's limits
// and where the readme is.
#include <cstddef>
#include <string>

namespace tav {

// The longest address the Open URL dialog keeps, in characters.
inline constexpr size_t kMaxUrlLength = 2048;
// True when clipboard text may prefill the Open URL dialog.
bool IsUrlPrefill(const std::string& text);

// <exe folder>/docs/readme.txt, or the installed copy in
// <prefix>/share/doc/tavrolune/ beside <prefix>/bin/; the first when neither
// exists (opening it then fails and says so).
std::string ReadmePath();

}  // namespace tav
