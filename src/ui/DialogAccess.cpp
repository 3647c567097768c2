/*
 * Helpers that dialogs call while building their controls, working on the GTK widgets behind wx
 * controls. They name the inner button and entry of drop-down lists, read and move a list box's
 * cursor row through its tree view, and select a field's text after it takes the focus. They also
 * supply layout and key handling shared by dialogs: tab switching, Enter in drop-downs, and a
 * Close or OK/Cancel row. SelectAfterFocus turns off GTK's global select-on-focus setting while it
 * lives and restores the earlier value when destroyed. The callback given to WatchListCaret is
 * owned by its signal connection.
 */
#include "ui/DialogAccess.h"

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "i18n/Translate.h"

namespace tav {

namespace {

// Recursive gtk_container_forall callback; name is the caller's c_str and is used only during the
// walk.
void NameInnerButton(GtkWidget* widget, gpointer name) {
    if (GTK_IS_TOGGLE_BUTTON(widget))
        atk_object_set_name(gtk_widget_get_accessible(widget), static_cast<const char*>(name));
    else if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), &NameInnerButton, name);
}

// Same walk as NameInnerButton, but it takes focusability away so Tab skips the toggle button.
void KeepInnerButtonOutOfTabOrder(GtkWidget* widget, gpointer) {
    if (GTK_IS_TOGGLE_BUTTON(widget)) gtk_widget_set_can_focus(widget, FALSE);
    else if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), &KeepInnerButtonOutOfTabOrder, nullptr);
}

// Null when the list or wx's inner tree view is missing.
GtkTreeView* TreeOf(wxListBox* list) { return list && list->m_treeview ? GTK_TREE_VIEW(list->m_treeview) : nullptr; }

// data is the heap std::function that WatchListCaret connected.
void OnCursorChanged(GtkTreeView*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }

// GClosureNotify run when the connection goes, freeing that std::function.
void DeleteCallback(gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }

// The toolkit has the focus on the button inside a closed drop-down list
// (wx does not know it there): not in the text of an editable one.
bool DropDownHasFocus(wxWindow* window) {
    GtkWidget* top = window->GetHandle();
    GtkWidget* focus = top && GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
    // True on the button inside a combo box, false in its entry, so Enter typed into editable text
    // keeps its usual meaning.
    return focus && !GTK_IS_ENTRY(focus) && gtk_widget_get_ancestor(focus, GTK_TYPE_COMBO_BOX);
}

void SelectAllOf(wxWindow* field) {
    // Other control types are ignored.
    if (auto* text = dynamic_cast<wxTextCtrl*>(field)) text->SelectAll();
    else if (auto* combo = dynamic_cast<wxComboBox*>(field)) combo->SelectAll();
}

}  // namespace

void LetTheListTakeFocus(wxListBox* list) {
    // With the pane unfocusable, focus and label mnemonics reach the tree view inside it.
    if (GtkWidget* pane = list ? list->GetHandle() : nullptr) gtk_widget_set_can_focus(pane, FALSE);
}

void NameDropDown(wxWindow* control, const std::string& name) {
    GtkWidget* combo = control ? control->GetHandle() : nullptr;
    if (!combo || !GTK_IS_CONTAINER(combo)) return;
    // Names every toggle button in the combo, internal children included.
    gtk_container_forall(GTK_CONTAINER(combo), &NameInnerButton, const_cast<char*>(name.c_str()));
    if (GTK_IS_BIN(combo))
        if (GtkWidget* entry = gtk_bin_get_child(GTK_BIN(combo)); entry && GTK_IS_ENTRY(entry)) {
            // An editable list is otherwise named by the text typed in it; the
            // text is still read as the entry's value.
            atk_object_set_name(gtk_widget_get_accessible(entry), name.c_str());
            atk_object_set_name(gtk_widget_get_accessible(combo), name.c_str());
            // One Tab stop, in the text: the button beside it would be a
            // second stop with the same name. Alt+Down opens the list from
            // the text.
            gtk_container_forall(GTK_CONTAINER(combo), &KeepInnerButtonOutOfTabOrder, nullptr);
        }
}

std::string LabelName(const std::string& label) { return NameOfLabel(label); }

SelectAfterFocus::SelectAfterFocus(std::initializer_list<wxWindow*> fields)
    : SelectAfterFocus(std::vector<wxWindow*>(fields)) {}

// The current value is read before being set to FALSE, so the destructor can restore it. With no
// GtkSettings, before_ stays TRUE and the destructor changes nothing.
SelectAfterFocus::SelectAfterFocus(const std::vector<wxWindow*>& fields) {
    GtkSettings* settings = gtk_settings_get_default();
    gboolean before = TRUE;
    if (settings) {
        g_object_get(settings, "gtk-entry-select-on-focus", &before, nullptr);
        g_object_set(settings, "gtk-entry-select-on-focus", FALSE, nullptr);
    }
    before_ = before;
    for (wxWindow* field : fields) {
        if (!field) continue;
        field->Bind(wxEVT_SET_FOCUS, [field](wxFocusEvent& e) {
            // CallAfter selects once the focus event has been handled, not during it; Skip lets
            // the default focus handling go on.
            field->CallAfter([field] { SelectAllOf(field); });
            e.Skip();
        });
    }
}

SelectAfterFocus::~SelectAfterFocus() {
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_set(settings, "gtk-entry-select-on-focus", static_cast<gboolean>(before_), nullptr);
}

// Returns the top-level index of the cursor row, which can differ from the selection: a cursor on
// the third row gives 2. Returns -1 without a tree view or a cursor.
int ListCaret(wxListBox* list) {
    GtkTreeView* tree = TreeOf(list);
    if (!tree) return -1;
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(tree, &path, nullptr);
    if (!path) return -1;
    const gint* indices = gtk_tree_path_get_indices(path);
    const int row = indices && gtk_tree_path_get_depth(path) > 0 ? indices[0] : -1;
    gtk_tree_path_free(path);
    return row;
}

void SetListCaret(wxListBox* list, int row) {
    GtkTreeView* tree = TreeOf(list);
    // Rows outside 0 ... count-1 are ignored.
    if (!tree || row < 0 || row >= static_cast<int>(list->GetCount())) return;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_set_cursor(tree, path, nullptr, FALSE);  // selects that row alone
    gtk_tree_path_free(path);
}

void WatchListCaret(wxListBox* list, std::function<void()> changed) {
    // The heap copy of changed lives as long as the connection; without a tree view nothing is
    // connected and changed is simply dropped.
    if (GtkTreeView* tree = TreeOf(list))
        g_signal_connect_data(tree, "cursor-changed", G_CALLBACK(&OnCursorChanged),
                              new std::function<void()>(std::move(changed)), &DeleteCallback, GConnectFlags(0));
}

bool ActivatedByKey() {
    // gtk_get_current_event returns a copy that must be freed, or null outside event handling,
    // which counts as not by key.
    GdkEvent* event = gtk_get_current_event();
    if (!event) return false;
    const bool key = event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE;
    gdk_event_free(event);
    return key;
}

void QuietTabsOnClose(wxDialog* dialog, wxNotebook* notebook) {
    // The dialog's destruction is reported before its children go.
    dialog->Bind(wxEVT_DESTROY, [dialog, notebook](wxWindowDestroyEvent& e) {
        // The window check limits this to the dialog's own destruction event.
        if (e.GetWindow() == dialog && notebook->GetHandle() && GTK_IS_NOTEBOOK(notebook->GetHandle()))
            gtk_notebook_set_show_tabs(GTK_NOTEBOOK(notebook->GetHandle()), FALSE);
        e.Skip();
    });
}

void FinishTabbedDialog(wxDialog* dialog, wxNotebook* notebook, int minWidth, int minHeight) {
    // Close gets the escape id, so Escape takes the same path, and its handler calls EndModal, so
    // this suits dialogs shown with ShowModal. The notebook stretches, with 7-pixel margins.
    QuietTabsOnClose(dialog, notebook);
    auto* close = new wxButton(dialog, wxID_CLOSE, wxString::FromUTF8(Translate("&Close")));
    dialog->SetEscapeId(wxID_CLOSE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook, 1, wxEXPAND | wxALL, 7);
    sizer->Add(close, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 7);
    dialog->SetSizer(sizer);
    dialog->SetMinSize(wxSize(minWidth, minHeight));
    dialog->Layout();
    dialog->Bind(wxEVT_BUTTON, [dialog](wxCommandEvent&) { dialog->EndModal(wxID_CLOSE); }, wxID_CLOSE);
}

void PressDefaultOnEnterInDropDowns(wxDialog* dialog) {
    // The char hook sees keys before the focused control. Plain Enter on a closed drop-down clicks
    // the enabled default button and is not skipped, so the list does not open; every other key
    // goes on.
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& e) {
        const bool enter = (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) &&
                           e.GetModifiers() == wxMOD_NONE;
        // A default item that is no wxButton leaves Enter to the control.
        auto* button = dynamic_cast<wxButton*>(dialog->GetDefaultItem());
        if (enter && button && button->IsEnabled() && DropDownHasFocus(dialog)) {
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            // The click goes through the button's own event handling as if it were pressed.
            button->ProcessWindowEvent(click);
            return;
        }
        e.Skip();
    });
}

// With a placeholder, the field shows it and the label is only marked as describing the field.
// Without one, the field also takes the label's text as its description and a described-by link.
void HintForField(wxTextCtrl* field, wxStaticText* hint, const std::string& placeholder) {
    if (!field) return;
    if (!placeholder.empty()) field->SetHint(wxString::FromUTF8(placeholder));
    GtkWidget* widget = field->GetHandle();
    GtkWidget* label = hint ? hint->GetHandle() : nullptr;
    if (!widget || !label) return;
    AtkObject* fieldAcc = gtk_widget_get_accessible(widget);
    AtkObject* hintAcc = gtk_widget_get_accessible(label);
    // The hint describes the field (so it is no loose text of the dialog);
    // shown in the field, it is read with it already, and once is enough.
    atk_object_add_relationship(hintAcc, ATK_RELATION_DESCRIPTION_FOR, fieldAcc);
    if (!placeholder.empty()) return;
    atk_object_set_description(fieldAcc, hint->GetLabel().utf8_string().c_str());
    atk_object_add_relationship(fieldAcc, ATK_RELATION_DESCRIBED_BY, hintAcc);
}

int TabSwitchDirection(int key, int modifiers) {
    // Modifiers must match exactly: Ctrl+Tab or Ctrl+PageDown gives +1, Ctrl+Shift+Tab or
    // Ctrl+PageUp gives -1, and Ctrl+Alt+Tab gives 0.
    if (modifiers == wxMOD_CONTROL && (key == WXK_TAB || key == WXK_PAGEDOWN)) return +1;
    if ((modifiers == (wxMOD_CONTROL | wxMOD_SHIFT) && key == WXK_TAB) || (modifiers == wxMOD_CONTROL && key == WXK_PAGEUP))
        return -1;
    return 0;
}

wxSizer* OkCancelRow(wxWindow* dialog) {
    auto* ok = new wxButton(dialog, wxID_OK, wxString::FromUTF8(Translate("OK")));
    auto* cancel = new wxButton(dialog, wxID_CANCEL, wxString::FromUTF8(Translate("Cancel")));
    // OK becomes the default, so Enter presses it; the stretch spacer pushes both buttons right.
    // The caller adds the returned sizer, and the standard ids let wx's dialog handling end the
    // dialog.
    ok->SetDefault();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer();
    row->Add(ok, 0, wxRIGHT, 8);
    row->Add(cancel, 0);
    return row;
}

}  // namespace tav
