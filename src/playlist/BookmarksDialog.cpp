#include "playlist/BookmarksDialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/Accessibility.h"
#include "i18n/Translate.h"
#include "playlist/Bookmarks.h"
#include "speech/AnnouncementQueue.h"

namespace tav {

namespace {

enum { kIdDialog = 810, kIdList = 811, kIdShow = 812 };
enum { kShowCurrentFile = 0, kShowAll = 1 };
enum { kResultJumped = 1, kResultClosed = 2 };

wxString Tr(const char* english) { return wxString::FromUTF8(Translate(english)); }

class BookmarksDialog : public wxDialog {
public:
    explicit BookmarksDialog(wxWindow* parent)
        : wxDialog(parent, kIdDialog, Tr("Bookmarks"), wxDefaultPosition, wxSize(420, 320),
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          chooser_(CurrentBookmarkFile(), ListBookmarks()) {
        // Made in this order: each label comes right before its own control,
        // and the hint, last, labels none.
        auto* showLabel = new wxStaticText(this, wxID_ANY, Tr("&Show:"));
        show_ = new wxChoice(this, kIdShow);
        show_->Append(Tr("Current file"));
        show_->Append(Tr("All bookmarks"));
        show_->SetSelection(chooser_.showsAll() ? kShowAll : kShowCurrentFile);
        list_ = new wxListBox(this, kIdList, wxDefaultPosition, wxSize(380, 200), 0, nullptr, wxLB_SINGLE);
        auto* close = new wxButton(this, wxID_CANCEL, Tr("Close"));
        const wxString hint = Tr("Enter = jump, Delete = remove, Escape = close");
        auto* hintText = new wxStaticText(this, wxID_ANY, hint);

        auto* top = new wxBoxSizer(wxHORIZONTAL);
        top->Add(showLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        top->Add(show_, 0, wxALIGN_CENTER_VERTICAL);
        auto* bottom = new wxBoxSizer(wxHORIZONTAL);
        bottom->Add(hintText, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
        bottom->Add(close, 0, wxALIGN_CENTER_VERTICAL);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(top, 0, wxALL, 7);
        sizer->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 7);
        sizer->Add(bottom, 0, wxEXPAND | wxALL, 7);
        SetSizer(sizer);
        SetMinSize(wxSize(300, 200));

        MarkAsDialog(this);
        NameChoice(show_, Translate("Show:"));
        NameListBox(list_, Translate("Bookmarks"), hint.utf8_string());

        show_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            chooser_.setShowAll(show_->GetSelection() == kShowAll);
            fill();
            list_->SetFocus();
        });
        list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { jump(); });
        Bind(wxEVT_CHAR_HOOK, &BookmarksDialog::onKey, this);
        Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
            list_->SetFocus();
            e.Skip();
        });

        fill();
        list_->SetFocus();
        CentreOnParent();
    }

private:
    void fill() {
        list_->Clear();
        for (const std::string& line : chooser_.lines()) list_->Append(wxString::FromUTF8(line));
        if (!list_->IsEmpty()) list_->SetSelection(0);
    }

    void jump() {
        const Bookmark* b = chooser_.at(list_->GetSelection());
        if (!b) return;
        const Bookmark chosen = *b;
        OpenBookmark(chosen);
        EndModal(kResultJumped);
    }

    void remove() {
        const int selection = list_->GetSelection();
        if (!chooser_.at(selection)) return;
        const std::optional<int> next = chooser_.remove(selection);
        if (!next) {
            Speak(Translate("Bookmark not removed"));
            return;
        }
        list_->Delete(static_cast<unsigned>(selection));
        if (*next >= 0) list_->SetSelection(*next);
        Speak(Translate("Bookmark removed"));
    }

    // Enter, Delete and Escape belong to the list while it has the focus.
    void onKey(wxKeyEvent& e) {
        if (wxWindow::FindFocus() != list_ || e.HasAnyModifiers()) {
            e.Skip();
            return;
        }
        switch (e.GetKeyCode()) {
            case WXK_RETURN:
            case WXK_NUMPAD_ENTER: jump(); break;
            case WXK_DELETE:
            case WXK_NUMPAD_DELETE: remove(); break;
            case WXK_ESCAPE: EndModal(kResultClosed); break;
            default: e.Skip(); break;
        }
    }

    BookmarkChooser chooser_;
    wxChoice* show_ = nullptr;
    wxListBox* list_ = nullptr;
};

}  // namespace

void ShowBookmarksDialog(wxWindow* parent) {
    BookmarksDialog dialog(parent);
    dialog.ShowModal();
}

}  // namespace tav
