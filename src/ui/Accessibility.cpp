/*
 * Adjusts the accessibility tree that GTK builds under wx windows. Each public function reaches
 * the GTK widget behind a wx control through GetHandle, or through the wx internals m_treeview and
 * m_menu. It then sets an ATK name, role or description on that widget, or on the inner widget
 * that actually takes the focus. Message boxes are named by a process-wide emission hook on the
 * "map" signal, installed once. Menu shortcuts that GTK refuses are put on the item's accelerator
 * label for display only, or appended to the label text when wx cannot parse the key. Every
 * function returns quietly when the window or its GTK widget is null, so calls before the widget
 * exists do nothing.
 */
#include "ui/Accessibility.h"

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include "i18n/Translate.h"

namespace tav {

namespace {

// Null when the window or its GTK widget is missing, so callers need only one check.
AtkObject* AccessibleOf(wxWindow* window) {
    if (!window || !window->GetHandle()) return nullptr;
    return gtk_widget_get_accessible(window->GetHandle());
}

// Named keys come from the table, printable ASCII goes through its Unicode keyval, and anything
// else gives 0, which ShowRefusedShortcut takes as "no key" and leaves alone.
guint GdkKeyvalOf(int wxKey) {
    switch (wxKey) {
        case WXK_LEFT: return GDK_KEY_Left;
        case WXK_RIGHT: return GDK_KEY_Right;
        case WXK_UP: return GDK_KEY_Up;
        case WXK_DOWN: return GDK_KEY_Down;
        case WXK_HOME: return GDK_KEY_Home;
        case WXK_END: return GDK_KEY_End;
        case WXK_SPACE: return GDK_KEY_space;
        case WXK_BACK: return GDK_KEY_BackSpace;
        case WXK_F11: return GDK_KEY_F11;
        default: break;
    }
    // Lower-cased, so a letter gives the same keyval whatever case the label spells it in: 'A'
    // (65) and 'a' both give the keyval of 'a'.
    if (wxKey > 0 && wxKey < 0x80) return gdk_unicode_to_keyval(static_cast<guint32>(g_ascii_tolower(static_cast<gchar>(wxKey))));
    return 0;
}

// A key named by a word ("Ctrl+Comma": GTK would show "Ctrl+," and a screen
// reader read the comma as a pause) is no shortcut wx knows: the item's text
// shows it after a tab, and the window's own key table serves the key.
void ShowShortcutInText(wxMenuItem* item, const wxString& label) {
    const int tab = label.Find('\t');
    GtkWidget* widget = item->GetMenuItem();
    GtkWidget* child = widget ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
    // Nothing happens unless the label has a tab and the menu item's child is a GtkLabel.
    if (tab == wxNOT_FOUND || !child || !GTK_IS_LABEL(child)) return;
    std::string shown = gtk_label_get_label(GTK_LABEL(child));  // with its "_" marker
    // Any shortcut text appended earlier is cut off first, so a repeated call replaces it instead
    // of adding it twice.
    if (const size_t old = shown.find('\t'); old != std::string::npos) shown.erase(old);
    shown += "\t" + label.Mid(static_cast<size_t>(tab) + 1).utf8_string();
    // The mnemonic variant keeps the "_" as the access-key marker instead of showing it.
    gtk_label_set_text_with_mnemonic(GTK_LABEL(child), shown.c_str());
}

// For "Left" with no modifier, mods stays 0 and the keyval is GDK_KEY_Left, which GTK refuses, so
// the accel label shows "Left". A key GTK accepts is left alone, and no binding is ever made here.
void ShowRefusedShortcut(wxMenuItem* item, const wxString& label) {
    std::unique_ptr<wxAcceleratorEntry> accel(wxAcceleratorEntry::Create(label));
    // Text wx cannot parse, such as "Ctrl+Comma", falls back to appending the text itself.
    if (!accel) return ShowShortcutInText(item, label);
    int mods = 0;
    if (accel->GetFlags() & wxACCEL_SHIFT) mods |= GDK_SHIFT_MASK;
    if (accel->GetFlags() & wxACCEL_CTRL) mods |= GDK_CONTROL_MASK;
    if (accel->GetFlags() & wxACCEL_ALT) mods |= GDK_MOD1_MASK;
    const guint keyval = GdkKeyvalOf(accel->GetKeyCode());
    if (keyval == 0 || gtk_accelerator_valid(keyval, static_cast<GdkModifierType>(mods))) return;
    GtkWidget* widget = item->GetMenuItem();
    GtkWidget* child = widget ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
    if (child && GTK_IS_ACCEL_LABEL(child))
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), keyval, static_cast<GdkModifierType>(mods));
}

// Runs for every widget mapped in the process, and values[0] is the emitting widget. Only message
// dialogs with a non-empty title get renamed, and returning TRUE keeps the hook for later
// emissions.
gboolean NameBoxOnMap(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1) return TRUE;
    GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (object && GTK_IS_MESSAGE_DIALOG(object)) {
        const gchar* title = gtk_window_get_title(GTK_WINDOW(object));
        if (title && *title) atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(object)), title);
    }
    return TRUE;  // stay installed
}

// The button a combo box takes the focus with sits in a box inside it.
void NameToggleButtonsIn(GtkWidget* widget, const char* name) {
    // The walk stops at the first toggle button in each branch; gtk_container_forall also visits
    // internal children, which is where the combo's button sits.
    if (GTK_IS_TOGGLE_BUTTON(widget)) {
        atk_object_set_name(gtk_widget_get_accessible(widget), name);
        return;
    }
    if (!GTK_IS_CONTAINER(widget)) return;
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) { NameToggleButtonsIn(child, static_cast<const char*>(data)); },
        const_cast<char*>(name));
}

}  // namespace

void NameMessageBoxesByCaption() {
    // The static flag keeps repeated calls from adding a second hook.
    static bool installed = false;
    if (installed) return;
    installed = true;
    const guint signal = g_signal_lookup("map", GTK_TYPE_WIDGET);
    if (signal) g_signal_add_emission_hook(signal, 0, &NameBoxOnMap, nullptr, nullptr);
}

void SetAccessibleName(wxWindow* window, const std::string& name) {
    if (AtkObject* acc = AccessibleOf(window)) atk_object_set_name(acc, name.c_str());
}

void MarkAsFiller(wxWindow* window) {
    // The role goes on the parent of the window's widget, not on the widget itself.
    GtkWidget* client = window && window->GetHandle() ? gtk_widget_get_parent(window->GetHandle()) : nullptr;
    if (client) atk_object_set_role(gtk_widget_get_accessible(client), ATK_ROLE_FILLER);
}

void MarkAsDialog(wxWindow* dialog) {
    if (AtkObject* acc = AccessibleOf(dialog)) atk_object_set_role(acc, ATK_ROLE_DIALOG);
}

void KeepFocusAway(wxWindow* window) {
    if (window && window->GetHandle()) gtk_widget_set_can_focus(window->GetHandle(), FALSE);
}

void NameListBox(wxListBox* list, const std::string& name, const std::string& description) {
    GtkWidget* pane = list ? list->GetHandle() : nullptr;
    if (!pane) return;
    // When wx's inner tree view exists it is the widget that gets the focus and the name;
    // otherwise the pane is named.
    GtkWidget* view = GTK_WIDGET(list->m_treeview);
    AtkObject* acc = gtk_widget_get_accessible(view ? view : pane);
    // Named from its label's text, without the label's colon.
    atk_object_set_name(acc, NameOfLabel(name).c_str());
    if (!description.empty()) atk_object_set_description(acc, description.c_str());
    if (view) {
        // The pane becomes a filler only when a view exists to carry the name.
        atk_object_set_role(gtk_widget_get_accessible(pane), ATK_ROLE_FILLER);
        // A label's mnemonic then reaches the view itself.
        gtk_widget_set_can_focus(pane, FALSE);
    }
}

void NameTextView(wxTextCtrl* text, const std::string& name) {
    GtkWidget* pane = text ? text->GetHandle() : nullptr;
    if (!pane) return;
    // When the widget is no bin or has no child, the widget itself carries the name.
    GtkWidget* view = GTK_IS_BIN(pane) ? gtk_bin_get_child(GTK_BIN(pane)) : nullptr;
    if (view) {
        atk_object_set_name(gtk_widget_get_accessible(view), name.c_str());
        atk_object_set_role(gtk_widget_get_accessible(pane), ATK_ROLE_FILLER);
    } else {
        atk_object_set_name(gtk_widget_get_accessible(pane), name.c_str());
    }
}

void NamePopupMenu(wxMenu* menu, const std::string& name) {
    // Does nothing while wx has not yet built the GtkMenu.
    if (menu && menu->m_menu) atk_object_set_name(gtk_widget_get_accessible(menu->m_menu), name.c_str());
}

void NameChoice(wxChoice* choice, const std::string& name) {
    // The combo itself keeps its name: it is the selected item.
    GtkWidget* combo = choice ? choice->GetHandle() : nullptr;
    // Every toggle button inside the combo gets the name.
    if (combo) NameToggleButtonsIn(combo, name.c_str());
}

void MakeStatusBarAccessible(wxStatusBar* bar) {
    if (AtkObject* acc = AccessibleOf(bar)) atk_object_set_role(acc, ATK_ROLE_STATUSBAR);
}

void SetStatusBarAccessibleText(wxStatusBar* bar, const std::string& text) {
    // Each call replaces the whole name, which is the only way the bar's text reaches AT-SPI.
    if (AtkObject* acc = AccessibleOf(bar)) atk_object_set_name(acc, text.c_str());
}

void ShowRefusedMenuShortcuts(wxMenuBar* menuBar, const std::vector<std::pair<int, std::string>>& labels) {
    if (!menuBar) return;
    // Ids the menu bar lacks are skipped, and the full label is passed so the part after its tab
    // can be parsed.
    for (const auto& [id, label] : labels)
        if (wxMenuItem* item = menuBar->FindItem(id)) ShowRefusedShortcut(item, wxString::FromUTF8(label));
}

}  // namespace tav
