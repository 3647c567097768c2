/*
 * Implements the list dialog base. The constructor sends every key through onKey and puts the
 * focus in the list when the dialog initialises. adoptList records and names the list, and finish
 * lays the dialog out and focuses the list. A subclass must call adoptList before finish, because
 * both focus steps do nothing while list_ is null.
 */
#include "ui/ListDialog.h"

#include <wx/listbox.h>
#include <wx/sizer.h>

#include "ui/Accessibility.h"

namespace tav {

ListDialog::ListDialog(wxWindow* parent, int id, const std::string& title, const wxSize& size)
    : wxDialog(parent, id, wxString::FromUTF8(title), wxDefaultPosition, size,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    Bind(wxEVT_CHAR_HOOK, &ListDialog::onKey, this);
    // Once shown as well: the toolkit gives the first control the focus.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
        if (list_) list_->SetFocus();
        e.Skip();
    });
}

void ListDialog::adoptList(wxListBox* list, const std::string& name, const std::string& description) {
    list_ = list;
    NameListBox(list, name, description);
}

void ListDialog::finish(wxSizer* sizer) {
    SetSizer(sizer);
    SetMinSize(wxSize(300, 200));
    MarkAsDialog(this);
    if (list_) list_->SetFocus();
    CentreOnParent();
}

void ListDialog::onKey(wxKeyEvent& key) {
    // Keys pressed while another control has the focus, or before any list is adopted, go on to
    // the dialog's normal handling.
    if (!list_ || wxWindow::FindFocus() != list_) {
        key.Skip();
        return;
    }
    if (listKey(key)) return;
    if (key.GetKeyCode() == WXK_ESCAPE && !key.HasAnyModifiers()) {
        EndModal(wxID_CANCEL);
        return;
    }
    key.Skip();
}

}  // namespace tav
