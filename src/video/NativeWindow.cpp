#include "video/NativeWindow.h"

#include <wx/window.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace tav {

int64_t NativeX11WindowOf(wxWindow* window) {
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    if (!widget) return 0;
    // GTK gives child widgets client-side windows unless asked; the player
    // needs a real X window to draw into.
    gtk_widget_realize(widget);
    GdkWindow* gdk = window->GTKGetDrawingWindow();
    if (!gdk) gdk = gtk_widget_get_window(widget);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk) || !gdk_window_ensure_native(gdk)) return 0;
    return static_cast<int64_t>(gdk_x11_window_get_xid(gdk));
}

}  // namespace tav
