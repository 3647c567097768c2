/*
 * Builds and runs the Add Podcast dialog and returns the typed feed address with optional
 * credentials. The controls are created in reading order, with the hint texts after the buttons.
 * They are then laid out in one vertical sizer with a two-column grid for the credentials. An OK
 * handler bound on the dialog checks the address and fills the answer before ending the modal
 * loop. Cancel takes the dialog's default path and leaves the answer empty.
 */
#include "podcasts/AddPodcastDialog.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/Accessibility.h"
#include "ui/DialogAccess.h"
#include "ui/WxText.h"
#include "i18n/Translate.h"
#include "platform/Scanners.h"

namespace tav {

namespace {

enum { kIdAddPodcast = 970, kIdUrl = 972, kIdUser = 973, kIdPassword = 974 };
// Character limits set on the controls and applied again with Left when the values are read, so
// the answer never holds more.
constexpr int kUrlChars = 511;
constexpr int kCredentialChars = 127;

}  // namespace

std::optional<AddPodcastAnswer> AskForPodcast(wxWindow* owner) {
    wxDialog dialog(owner, kIdAddPodcast, Tr("Add Podcast"));
    // Each label right before its field, so it names the field and its
    // letter reaches it; the hints come after the buttons for the same reason.
    auto* urlLabel = new wxStaticText(&dialog, wxID_ANY, Tr("Feed &URL:"));
    auto* url = new wxTextCtrl(&dialog, kIdUrl, wxEmptyString, wxDefaultPosition, wxSize(380, -1));
    auto* userLabel = new wxStaticText(&dialog, wxID_ANY, Tr("User &name:"));
    auto* user = new wxTextCtrl(&dialog, kIdUser);
    auto* passwordLabel = new wxStaticText(&dialog, wxID_ANY, Tr("&Password:"));
    auto* password = new wxTextCtrl(&dialog, kIdPassword, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxTE_PASSWORD);
    // Created after the password field, so the buttons follow it in tab order, which in wxWidgets
    // follows creation order among siblings.
    wxSizer* buttons = OkCancelRow(&dialog);
    auto* example = new wxStaticText(&dialog, wxID_ANY, Tr("Example: https://example.com/podcast/feed.xml"));
    auto* blank = new wxStaticText(&dialog, wxID_ANY, Tr("(Leave blank if feed doesn't require authentication)"));
    // The hints belong to their fields: read with them (shown in them while
    // empty), not as loose text when the dialog opens.
    HintForField(url, example, Translate("Example: https://example.com/podcast/feed.xml"));
    HintForField(user, blank, Translate("(Leave blank if feed doesn't require authentication)"));
    // The password shares the user name's hint control and is given no text of its own to show.
    HintForField(password, blank);
    url->SetMaxLength(kUrlChars);
    user->SetMaxLength(kCredentialChars);
    password->SetMaxLength(kCredentialChars);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(urlLabel, 0, wxLEFT | wxRIGHT | wxTOP, 12);
    sizer->Add(url, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    sizer->Add(example, 0, wxLEFT | wxRIGHT | wxTOP, 12);
    auto* grid = new wxFlexGridSizer(2, 8, 8);
    // Column 1 holds the fields and takes the spare width; the labels keep their natural size in
    // column 0.
    grid->AddGrowableCol(1);
    grid->Add(userLabel, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(user, 1, wxEXPAND);
    grid->Add(passwordLabel, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(password, 1, wxEXPAND);
    sizer->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    sizer->Add(blank, 0, wxLEFT | wxRIGHT | wxTOP, 12);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 12);
    dialog.SetSizerAndFit(sizer);
    MarkAsDialog(&dialog);
    dialog.CentreOnParent();
    // Focus starts in the address, the only field that must be filled.
    url->SetFocus();

    // A local declared before the modal run, so it lives for the whole of ShowModal.
    SelectAfterFocus selecting{url, user, password};
    std::optional<AddPodcastAnswer> answer;
    // Bound only for wxID_OK and never skipped, so the default OK handling that would close the
    // dialog does not run. Returning early therefore keeps the dialog open.
    dialog.Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        // Only spaces and tabs are trimmed, and only from the address; the user name and password
        // are kept exactly as typed.
        const std::string address(TrimText(url->GetValue().Left(kUrlChars).utf8_string(), " \t"));
        if (address.empty()) {
            wxMessageDialog box(&dialog, Tr("Please enter a feed URL."), Tr("Add Podcast"), wxOK | wxICON_WARNING);
            box.ShowModal();
            url->SetFocus();
            return;
        }
        answer = AddPodcastAnswer{address, user->GetValue().Left(kCredentialChars).utf8_string(),
                                  password->GetValue().Left(kCredentialChars).utf8_string()};
        dialog.EndModal(wxID_OK);
    }, wxID_OK);

    // answer is set only by a valid OK, so a value comes back only when the handler ended the
    // dialog.
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return answer;
}

}  // namespace tav
