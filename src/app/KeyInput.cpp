/*
 * Translates between the program's virtual-key codes, wxWidgets key codes and GTK key values for
 * the main window's keyboard. BuildMainAccelerators turns the shared accelerator table into a
 * wxWidgets table. VirtualKeyOf and AccelModifiersOf read a key event into the program's code
 * space. CommandForKeyHandler uses them to find commands that the wxWidgets table will not deliver
 * itself. MenuHasKeyboard and SendKeyToMenuBar pass keys on to an open GTK menu.
 */
#include "app/KeyInput.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <set>
#include <utility>
#include <vector>

#include <wx/menu.h>

#include "commands/KeyBindings.h"

namespace tav {

// Digits and capital letters have the same code on both sides, and other keys map one by one. An
// unlisted key gives 0, which callers treat as no key.
int WxKeyCodeOf(uint16_t vk) {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
    switch (vk) {
        case kVkBack: return WXK_BACK;
        case kVkEscape: return WXK_ESCAPE;
        case kVkSpace: return WXK_SPACE;
        case kVkEnd: return WXK_END;
        case kVkHome: return WXK_HOME;
        case kVkLeft: return WXK_LEFT;
        case kVkUp: return WXK_UP;
        case kVkRight: return WXK_RIGHT;
        case kVkDown: return WXK_DOWN;
        case kVkF11: return WXK_F11;
        case kVkOemPlus: return '=';
        case kVkOemComma: return ',';
        case kVkOemMinus: return '-';
        case kVkOemPeriod: return '.';
        case kVkOem4: return '[';
        case kVkOem6: return ']';
        default: return 0;
    }
}

namespace {

// wxACCEL_NORMAL is the base, so a zero modifier mask gives a plain key.
int WxFlagsOf(uint8_t mods) {
    int flags = wxACCEL_NORMAL;
    if (mods & kAccelShift) flags |= wxACCEL_SHIFT;
    if (mods & kAccelCtrl) flags |= wxACCEL_CTRL;
    if (mods & kAccelAlt) flags |= wxACCEL_ALT;
    return flags;
}

bool IsArrow(uint16_t vk) { return vk == kVkLeft || vk == kVkUp || vk == kVkRight || vk == kVkDown; }

// Lower-case and capital letters both give the capital's code: GDK_KEY_c and GDK_KEY_C both give
// 'C', so Shift does not change the key. Keypad navigation keys map like the main ones, and both =
// and + give kVkOemPlus.
uint16_t VirtualKeyOfKeyval(guint keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return static_cast<uint16_t>('A' + (keyval - GDK_KEY_a));
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return static_cast<uint16_t>('A' + (keyval - GDK_KEY_A));
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return static_cast<uint16_t>('0' + (keyval - GDK_KEY_0));
    switch (keyval) {
        case GDK_KEY_BackSpace: return kVkBack;
        case GDK_KEY_Escape: return kVkEscape;
        case GDK_KEY_space: return kVkSpace;
        case GDK_KEY_End:
        case GDK_KEY_KP_End: return kVkEnd;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home: return kVkHome;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left: return kVkLeft;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up: return kVkUp;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right: return kVkRight;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down: return kVkDown;
        case GDK_KEY_F11: return kVkF11;
        case GDK_KEY_equal:
        case GDK_KEY_plus: return kVkOemPlus;
        case GDK_KEY_comma: return kVkOemComma;
        case GDK_KEY_minus: return kVkOemMinus;
        case GDK_KEY_period: return kVkOemPeriod;
        case GDK_KEY_bracketleft: return kVkOem4;
        case GDK_KEY_bracketright: return kVkOem6;
        default: return 0;
    }
}

// A depth-first search through containers via gtk_container_forall for the first GtkMenuBar under
// widget. Once *found is set, every further call returns at once.
void FindMenuBar(GtkWidget* widget, gpointer found) {
    auto** out = static_cast<GtkWidget**>(found);
    if (*out) return;
    if (GTK_IS_MENU_BAR(widget)) *out = widget;
    else if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), &FindMenuBar, found);
}

}  // namespace

// Keys with no wxWidgets code are left out. Each entry's id is the command's number, so a pressed
// accelerator arrives as that command id.
wxAcceleratorTable BuildMainAccelerators() {
    std::vector<wxAcceleratorEntry> entries;
    std::set<std::pair<uint8_t, uint16_t>> seen;
    for (const AccelEntry& e : AcceleratorTable()) {
        // The first entry of a combination is the one that counts.
        if (!seen.insert({e.modifiers, e.key}).second) continue;
        const int code = WxKeyCodeOf(e.key);
        if (code == 0) continue;
        entries.emplace_back(WxFlagsOf(e.modifiers), code, Id(e.command));
    }
    return wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
}

// Works from the hardware keycode, so bindings follow the key's position across layouts. Only
// group 0 is read: the level-0 value is the base, and the first digit found on any level is also
// kept. A letter base wins; otherwise the digit wins. For example, a top-row key whose level 0
// gives a symbol or 0 and whose Shift level gives '1' yields '1'. If the lookup gives 0, the
// event's raw key value is tried.
uint16_t VirtualKeyOf(const wxKeyEvent& event) {
    const guint hardware = event.GetRawKeyFlags();
    GdkDisplay* display = gdk_display_get_default();
    GdkKeymap* keymap = display ? gdk_keymap_get_for_display(display) : nullptr;
    GdkKeymapKey* keys = nullptr;
    guint* keyvals = nullptr;
    gint n = 0;
    uint16_t vk = 0;
    if (keymap && hardware && gdk_keymap_get_entries_for_keycode(keymap, hardware, &keys, &keyvals, &n)) {
        uint16_t base = 0, digit = 0;
        for (gint i = 0; i < n; ++i) {
            if (keys[i].group != 0) continue;
            const uint16_t v = VirtualKeyOfKeyval(keyvals[i]);
            if (keys[i].level == 0) base = v;
            if (v >= '0' && v <= '9' && !digit) digit = v;
        }
        // The digit row is the digit keys whatever the layout puts on level 0.
        vk = (digit && !(base >= 'A' && base <= 'Z')) ? digit : base;
        // gdk_keymap_get_entries_for_keycode allocates both arrays, which are freed only inside
        // the branch where it succeeded.
        g_free(keys);
        g_free(keyvals);
    }
    if (vk == 0) vk = VirtualKeyOfKeyval(event.GetRawKeyCode());
    return vk;
}

uint8_t AccelModifiersOf(const wxKeyEvent& event) {
    uint8_t mods = 0;
    if (event.ShiftDown()) mods |= kAccelShift;
    if (event.ControlDown()) mods |= kAccelCtrl;
    if (event.AltDown()) mods |= kAccelAlt;
    return mods;
}

// Returns a command only for keys the wxWidgets accelerator table would miss, so no command runs
// twice. Meta combinations, keys with no code and unbound keys give Nothing. The table is taken to
// see a key when the event's key code equals the mapped wx code, except unmodified arrows, which
// are always returned here. For example, Ctrl+1 on a layout whose event code is not '1' returns
// its command here.
Command CommandForKeyHandler(const wxKeyEvent& event) {
    if (event.MetaDown()) return Command::Nothing;
    const uint16_t vk = VirtualKeyOf(event);
    if (vk == 0) return Command::Nothing;
    const uint8_t mods = AccelModifiersOf(event);
    const Command command = LookupAccelerator(mods, vk);
    if (command == Command::Nothing) return Command::Nothing;
    const bool tableSeesIt = !(mods == 0 && IsArrow(vk)) && event.GetKeyCode() == WxKeyCodeOf(vk);
    return tableSeesIt ? Command::Nothing : command;
}

// True while a GTK menu shell holds the current grab.
bool MenuHasKeyboard() {
    GtkWidget* grab = gtk_grab_get_current();
    return grab && GTK_IS_MENU_SHELL(grab);
}

// Replays the current GTK key event into the menu bar's class key handler, so an open menu can be
// driven by keys the window caught. Without a current event nothing happens. If no menu bar is
// found, the event is only freed. gtk_get_current_event returns a copy, which is why it is freed
// at the end.
void SendKeyToMenuBar(wxMenuBar* bar) {
    GtkWidget* shell = nullptr;
    if (bar && bar->GetHandle()) FindMenuBar(bar->GetHandle(), &shell);
    GdkEvent* event = gtk_get_current_event();
    if (!event) return;
    // The class handler, not the signal: the signal would bring the key back here.
    if (shell && (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE)) {
        GtkWidgetClass* cls = GTK_WIDGET_GET_CLASS(shell);
        if (event->type == GDK_KEY_PRESS && cls->key_press_event) cls->key_press_event(shell, &event->key);
        else if (event->type == GDK_KEY_RELEASE && cls->key_release_event) cls->key_release_event(shell, &event->key);
    }
    gdk_event_free(event);
}

}  // namespace tav
