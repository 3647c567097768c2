#pragma once
// What the video engine needs of the window it draws into. The main window
// implements it; without one (tools, tests) the engine draws nowhere.
#include <cstdint>

namespace tav {

class VideoHostWindow {
public:
    virtual ~VideoHostWindow() = default;
    // The native (X11) window the picture goes into; 0 when there is none.
    virtual int64_t nativeWindowId() = 0;
    // Shows the picture area; a main window smaller than a useful picture
    // grows (VideoWindowSizeFor).
    virtual void showForVideo() = 0;
};

void SetVideoHostWindow(VideoHostWindow* host);
VideoHostWindow* GetVideoHostWindow();

struct WindowSize {
    int width = 0;
    int height = 0;
};
// The main window's size once a video opens: narrower than 640 or lower than
// 400 pixels becomes 854 x 530; a larger window keeps its size.
WindowSize VideoWindowSizeFor(WindowSize current);

// The picture is embedded by X11 window id, which a Wayland display does not
// have: in a Wayland session with XWayland the program asks GTK for its X11
// backend (unless the user chose a backend with GDK_BACKEND). Call before the
// toolkit starts. True when it made that choice.
bool PreferX11DisplayForVideo();

}  // namespace tav
