#include "app/Tray.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <memory>

#include <wx/icon.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/taskbar.h>

#include "app/MainWindow.h"
#include "app/ShellMessages.h"
#include "platform/TestLog.h"
#include "i18n/Translate.h"
#include "commands/PostCommand.h"
#include "platform/Posting.h"
#include "resources/AppIconData.h"
#include "resources/MainMenu.h"
#include "speech/AnnouncementQueue.h"

namespace tav {

namespace {

// The menu's texts stay English, as the tray's always were.
wxMenu* BuildMenu() {
    auto* menu = new wxMenu;
    for (const MenuEntry& item : TrayMenu()) {
        if (item.kind == MenuEntry::Kind::Separator) menu->AppendSeparator();
        else menu->Append(item.id, wxString::FromUTF8(item.text));
    }
    return menu;
}

class TrayIcon : public wxTaskBarIcon {
public:
    TrayIcon() {
        // GTK reports a click that activates the icon as a double click when
        // the single click is not taken.
        Bind(wxEVT_TASKBAR_LEFT_DCLICK, [](wxTaskBarIconEvent&) {
            Post(msg::TrayIcon{msg::TrayIcon::Click::Double});
        });
        // Posted: Exit destroys this icon, which must not happen inside its own handler.
        Bind(wxEVT_MENU, [](wxCommandEvent& e) { PostCommand(CommandOf(e.GetId())); });
    }

protected:
    // GTK shows the menu from within its own right-click signal.
    wxMenu* CreatePopupMenu() override {
        if (TestLogEnabled()) TestLogLine("traymenu");
        return BuildMenu();
    }
};

std::unique_ptr<TrayIcon> gIcon;  // iconShown: the icon exists
bool gHidden = false;

// Whether the desktop shows the window minimised (_NET_WM_STATE_HIDDEN, or
// ICCCM's Iconic state). The toolkit also reports a minimise for a window
// mapped again after hiding, which is none.
bool DesktopShowsMinimized(wxWindow* w) {
    GtkWidget* widget = w->GetHandle();
    GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow)) return true;
    GdkDisplay* display = gdk_window_get_display(gdkWindow);
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const Atom netState = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE");
    const Atom hidden = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_HIDDEN");
    const Atom wmState = gdk_x11_get_xatom_by_name_for_display(display, "WM_STATE");
    bool minimized = false;
    gdk_x11_display_error_trap_push(display);
    for (const Atom property : {netState, wmState}) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom wanted = property == netState ? XA_ATOM : wmState;
        if (XGetWindowProperty(x, GDK_WINDOW_XID(gdkWindow), property, 0, 64, False, wanted, &type, &format, &count,
                               &after, &data) == Success &&
            data && format == 32) {
            const long* values = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                if (property == netState ? static_cast<Atom>(values[i]) == hidden : (i == 0 && values[0] == IconicState))
                    minimized = true;
        }
        if (data) XFree(data);
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return minimized;
}

void AddIcon() {
    if (gIcon) return;
    gIcon = std::make_unique<TrayIcon>();
    gIcon->SetIcon(wxBitmapBundle::FromIconBundle(AppIcons()), "Tavrolune");
}

}  // namespace

bool TrayHostAvailable() { return wxTaskBarIcon::IsAvailable(); }

bool IsHiddenInTray() { return gHidden; }

void HideToTray(MainWindow& window) {
    MainWindow* w = &window;
    if (!TrayHostAvailable()) {
        // Nowhere to hide it: a window hidden or minimised where the desktop
        // offers no way back would leave the user without it. It stays.
        Speak(Translate("No notification area; the window stays open"));
        if (TestLogEnabled()) TestLogLine("tray\tkept");
        return;
    }
    AddIcon();
    w->Hide();
    gHidden = true;
    if (TestLogEnabled()) TestLogLine("tray\thidden");
}

void HideMinimizedToTray(MainWindow& window) {
    // Without a notification area a minimise stays an ordinary minimise.
    if (window.IsShown() && TrayHostAvailable() && DesktopShowsMinimized(&window)) HideToTray(window);
}

void RestoreFromTray(MainWindow& window) {
    MainWindow* w = &window;
    // A window hidden while minimised would be mapped minimised again (and,
    // with MinimizeToTray, go straight back to the tray): the toolkit is told
    // it is not minimised, whatever it believes.
    if (GtkWidget* widget = w->GetHandle(); widget && GTK_IS_WINDOW(widget)) gtk_window_deiconify(GTK_WINDOW(widget));
    w->Show();
    if (w->IsIconized()) w->Iconize(false);
    w->Raise();
    w->focusClientArea();
    gHidden = false;
    if (TestLogEnabled()) TestLogLine("tray\trestored");
}

void ToggleWindow(MainWindow& window) {
    if (window.IsShown() && !window.IsIconized()) HideToTray(window);
    else RestoreFromTray(window);
}

void ShowTrayMenu() {
    if (!gIcon) return;
    std::unique_ptr<wxMenu> menu(BuildMenu());
    gIcon->PopupMenu(menu.get());
}

void RemoveTrayIcon() {
    if (!gIcon) return;
    gIcon->RemoveIcon();
    gIcon.release()->Destroy();
    gHidden = false;
}

wxIconBundle AppIcons() {
    static wxIconBundle bundle;
    if (bundle.IsEmpty()) {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        for (const EmbeddedIcon& e : EmbeddedIcons()) {
            wxMemoryInputStream in(e.png, e.length);
            wxImage image(in, wxBITMAP_TYPE_PNG);
            if (!image.IsOk()) continue;
            wxIcon icon;
            icon.CopyFromBitmap(wxBitmap(image));
            bundle.AddIcon(icon);
        }
    }
    return bundle;
}

}  // namespace tav
