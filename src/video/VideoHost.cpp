/*
 * Keeps the one registered video host window, works out the main window's size once a video opens,
 * and decides whether GTK is asked for its X11 backend.
 */
#include "video/VideoHost.h"

#include <atomic>
#include <cstdlib>

namespace tav {

namespace {
std::atomic<VideoHostWindow*> gHost{nullptr};
}

void SetVideoHostWindow(VideoHostWindow* host) { gHost = host; }
VideoHostWindow* GetVideoHostWindow() { return gHost; }

WindowSize VideoWindowSizeFor(WindowSize current) {
    if (current.width < 640 || current.height < 400) return {854, 530};
    return current;
}

bool PreferX11DisplayForVideo() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (!set("WAYLAND_DISPLAY") || !set("DISPLAY") || set("GDK_BACKEND")) return false;
    // The 0 overwrite flag keeps any value set in the meantime; true only when setenv succeeds.
    return setenv("GDK_BACKEND", "x11", 0) == 0;
}

}  // namespace tav
