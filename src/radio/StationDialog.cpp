/*
 * Builds the modal dialog for adding or editing a radio station, and the spoken Ctrl+D path that
 * adds the playing stream to the favourites. ShowStationDialog lays out two labelled fields, fills
 * them from its arguments and handles OK in one bound handler. In add mode that handler checks
 * both fields and stores the station before closing, so a failed store leaves the dialog open; in
 * edit mode it only hands the values back. AddCurrentStreamToFavorites first checks the current
 * stream, speaking why when there is nothing to add, then opens the dialog in add mode with the
 * address filled in.
 */
#include "radio/StationDialog.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/Accessibility.h"
#include "i18n/Translate.h"
#include "ui/DialogAccess.h"
#include "ui/WxText.h"
#include "platform/Url.h"
#include "radio/Favorites.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Database.h"

namespace tav {

namespace {

enum { kIdStationDialog = 860, kIdName = 861, kIdUrl = 862 };

// Every warning is titled "Add Station"; it is only called from the add branch of the OK handler.
void Warn(wxWindow* parent, const char* text, long icon) {
    wxMessageDialog box(parent, Tr(text), Tr("Add Station"), wxOK | icon);
    box.ShowModal();
}

}  // namespace

StationDialogResult ShowStationDialog(wxWindow* owner, StationDialogMode mode, const std::string& name,
                                      const std::string& url) {
    const bool add = mode == StationDialogMode::Add;
    wxDialog dialog(owner, kIdStationDialog, Tr(add ? "Add Radio Station" : "Edit Station"));
    // Each label is made right before its field, so it names the field and
    // its letter reaches it.
    auto* nameLabel = new wxStaticText(&dialog, wxID_ANY, Tr("Station &name:"));
    auto* nameEdit = new wxTextCtrl(&dialog, kIdName, wxEmptyString, wxDefaultPosition, wxSize(360, -1));
    auto* urlLabel = new wxStaticText(&dialog, wxID_ANY, Tr("Stream &URL:"));
    auto* urlEdit = new wxTextCtrl(&dialog, kIdUrl, wxEmptyString, wxDefaultPosition, wxSize(360, -1));
    wxSizer* buttons = OkCancelRow(&dialog);
    // Made after the buttons: a text before a button would become its label.
    auto* example = new wxStaticText(&dialog, wxID_ANY, Tr("Example: http://stream.example.com:8000/live"));
    // The example is read with the empty address field, not left unread.
    HintForField(urlEdit, example, Translate("Example: http://stream.example.com:8000/live"));
    // The same limits are applied again with Left when OK is pressed, so the values handed on are
    // cut to them as well.
    nameEdit->SetMaxLength(add ? kAddNameChars : kEditNameChars);
    urlEdit->SetMaxLength(add ? kAddUrlChars : kEditUrlChars);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(nameLabel, 0, wxLEFT | wxRIGHT | wxTOP, 12);
    sizer->Add(nameEdit, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    sizer->Add(urlLabel, 0, wxLEFT | wxRIGHT | wxTOP, 12);
    sizer->Add(urlEdit, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    sizer->Add(example, 0, wxALL, 12);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    dialog.SetSizerAndFit(sizer);
    MarkAsDialog(&dialog);
    dialog.CentreOnParent();

    // In add mode the name argument is ignored and the field starts empty; the address is filled
    // in either mode when given, as Ctrl+D does with the playing stream.
    if (!add) nameEdit->ChangeValue(wxString::FromUTF8(name));
    if (!url.empty()) urlEdit->ChangeValue(wxString::FromUTF8(url));
    nameEdit->SetFocus();
    // Edit mode selects the old name so that typing replaces it.
    if (!add) nameEdit->SelectAll();

    SelectAfterFocus selecting{nameEdit, urlEdit};
    StationDialogResult result;
    // Bound to wxID_OK only, so Cancel keeps its default handling, ShowModal returns another id
    // and result.ok stays false.
    dialog.Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        const std::string n = nameEdit->GetValue().Left(add ? kAddNameChars : kEditNameChars).utf8_string();
        // "HTTP://" typed is kept as "http://", the form every player takes.
        const std::string u =
            WithLowerScheme(urlEdit->GetValue().Left(add ? kAddUrlChars : kEditUrlChars).utf8_string());
        if (add) {
            if (n.empty()) {
                Warn(&dialog, "Please enter a station name.", wxICON_WARNING);
                nameEdit->SetFocus();
                return;
            }
            if (u.empty()) {
                Warn(&dialog, "Please enter a stream URL.", wxICON_WARNING);
                urlEdit->SetFocus();
                return;
            }
            // The station is stored here, before EndModal; returning keeps the dialog open so the
            // user can correct the fields or cancel.
            if (AddRadioFavorite(n, u) < 0) {
                Warn(&dialog, "Failed to add station.", wxICON_ERROR);
                return;
            }
        }
        // In edit mode the values come back even when empty; checking them is the caller's part.
        result.name = n;
        result.url = u;
        dialog.EndModal(wxID_OK);
    }, wxID_OK);

    // result is filled by the handler through its reference capture, and only on the path that
    // ends with EndModal(wxID_OK).
    result.ok = dialog.ShowModal() == wxID_OK;
    return result;
}

void AddCurrentStreamToFavorites(wxWindow* owner, const Playlist& playlist) {
    std::string url;
    switch (CheckCurrentStream(playlist, &url)) {
        case CurrentStream::None: Speak(Translate("No stream playing")); return;
        case CurrentStream::NotAStream: Speak(Translate("Not a stream")); return;
        case CurrentStream::AlreadyKept: Speak(Translate("Stream already in favorites")); return;
        case CurrentStream::Ready: break;
    }
    // Only a confirmed add is announced; a cancelled dialog says nothing.
    if (ShowStationDialog(owner, StationDialogMode::Add, "", url).ok) Speak(Translate("Station added"));
}

}  // namespace tav
