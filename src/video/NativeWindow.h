#pragma once
// The X11 window of a toolkit window, kept apart: the X11 headers define
// macros (None, Status, ...) that clash with ordinary names elsewhere.
#include <cstdint>

class wxWindow;

namespace tav {

// The window's own native X11 window, made native first; 0 when the display
// is not X11 (a Wayland display has no window ids).
int64_t NativeX11WindowOf(wxWindow* window);

}  // namespace tav
