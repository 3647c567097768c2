/*
 * Shows the readme as read-only, unwrapped text in a resizable modal dialog, with buttons that
 * hand the file or its folder to the desktop's default program. ReadReadme loads at most 4 MiB,
 * drops carriage returns and NUL bytes, and repairs the UTF-8. When the file cannot be read, a
 * warning box appears instead of the dialog. The caret is put at the start with nothing selected,
 * both before ShowModal and again once the dialog initialises.
 */
#include "app/ReadmeWindow.h"

#include <algorithm>
#include <fstream>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "app/ShellActions.h"
#include "i18n/Translate.h"
#include "platform/Desktop.h"
#include "platform/Ui.h"
#include "platform/Utf8.h"
#include "speech/AnnouncementQueue.h"
#include "ui/Accessibility.h"
#include "ui/WxText.h"

namespace tav {

namespace {

void SayNoProgram() { Speak(Translate("No program could open it")); }

// Keeps the trailing slash: /opt/docs/readme.txt gives /opt/docs/. A bare name gives the current
// folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// The text as the window shows it: UTF-8 (bytes that are not are replaced),
// line feeds only, at most maxBytes of the file. False when it cannot be read.
bool ReadReadme(const std::string& path, std::string& text, size_t maxBytes = 4u << 20) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The buffer is sized to the cap and shrunk to what was read, so a larger file is cut at
    // 4194304 bytes. Only a hard read error fails, because stopping at end of file early sets eof
    // and fail but not bad.
    std::string bytes(maxBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(maxBytes));
    if (in.bad()) return false;
    bytes.resize(static_cast<size_t>(in.gcount()));
    // Removing carriage returns turns CRLF line ends into plain line feeds.
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    text = RepairUtf8(bytes);
    return true;
}

}  // namespace

void ShowReadme(wxWindow* owner) {
    const std::string path = ReadmePath();
    std::string text;
    if (!ReadReadme(path, text)) {
        ShowMessageBox(Translate("Could not open readme.txt. Make sure the docs folder is present alongside tavrolune."),
                       BoxIcon::Warning, Translate("Readme"));
        return;
    }
    wxDialog dialog(owner, wxID_ANY, Tr("Readme"), wxDefaultPosition, wxSize(680, 520),
                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* view = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(text), wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    auto* viewer = new wxButton(&dialog, wxID_ANY, Tr("&Open in a text viewer"));
    auto* folder = new wxButton(&dialog, wxID_ANY, Tr("Open the docs &folder"));
    auto* close = new wxButton(&dialog, wxID_CLOSE, Tr("&Close"));
    dialog.SetEscapeId(wxID_CLOSE);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(viewer, 0, wxRIGHT, 8);
    buttons->Add(folder, 0, wxRIGHT, 8);
    buttons->AddStretchSpacer();
    buttons->Add(close, 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND | wxALL, 8);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    dialog.SetSizer(sizer);
    dialog.SetMinSize(wxSize(400, 300));
    MarkAsDialog(&dialog);
    NameTextView(view, Translate("Readme"));

    // Both lambdas copy path, and each passes SayNoProgram to OpenWithDesktop as its callback.
    viewer->Bind(wxEVT_BUTTON, [path](wxCommandEvent&) { OpenWithDesktop(path, &SayNoProgram); });
    folder->Bind(wxEVT_BUTTON, [path](wxCommandEvent&) { OpenWithDesktop(FolderOf(path), &SayNoProgram); });
    // Capturing the dialog by reference holds because the dialog lives on this stack frame until
    // ShowModal returns.
    close->Bind(wxEVT_BUTTON, [&dialog](wxCommandEvent&) { dialog.EndModal(wxID_CLOSE); });
    // Reading starts at the first line, with nothing selected.
    const auto toTop = [view] {
        view->SetInsertionPoint(0);
        view->SetSelection(0, 0);
        view->ShowPosition(0);
    };
    // At initialisation the view takes focus again, and toTop is queued through CallAfter to run
    // after this event. Skip lets the default initialisation continue.
    dialog.Bind(wxEVT_INIT_DIALOG, [view, toTop](wxInitDialogEvent& e) {
        view->SetFocus();
        view->CallAfter(toTop);
        e.Skip();
    });
    view->SetFocus();
    toTop();
    dialog.CentreOnParent();
    dialog.ShowModal();
}

}  // namespace tav
