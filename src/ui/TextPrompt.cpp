/*
 * Builds and runs a one-field text dialog: label, edit field and the OK/Cancel row, fitted to its
 * content and shown modally. The field's text comes back as UTF-8 only when the dialog ends with
 * wxID_OK.
 */
#include "ui/TextPrompt.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/Accessibility.h"
#include "ui/DialogAccess.h"
#include "i18n/Translate.h"
#include "ui/WxText.h"

namespace tav {

std::optional<std::string> AskForText(wxWindow* parent, const TextPrompt& p) {
    wxDialog dialog(parent, p.dialogId, Tr(p.caption));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The label comes right before its field, so it names the field.
    auto* label = new wxStaticText(&dialog, wxID_ANY, Tr(p.label));
    auto* edit = new wxTextCtrl(&dialog, p.editId, wxEmptyString, wxDefaultPosition, wxSize(p.width, -1));
    if (p.maxLength) edit->SetMaxLength(p.maxLength);
    wxSizer* buttons = OkCancelRow(&dialog);
    sizer->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 12);
    sizer->Add(edit, 0, wxEXPAND | wxALL, 12);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    dialog.SetSizerAndFit(sizer);
    MarkAsDialog(&dialog);
    MarkAsFiller(edit);
    dialog.CentreOnParent();

    if (!p.initial.empty()) {
        edit->ChangeValue(wxString::FromUTF8(p.initial));
        // Selecting after ChangeValue, which sends no text event, marks the whole initial text, so
        // typing replaces it.
        edit->SelectAll();
    }
    edit->SetFocus();

    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    wxString text = edit->GetValue();
    // Cut again so the result never holds more than maxLength characters, whatever the field took
    // in.
    if (p.maxLength) text = text.Left(p.maxLength);
    return text.utf8_string();
}

}  // namespace tav
