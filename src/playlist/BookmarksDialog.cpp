/*
 * Shows the Bookmarks dialog: a choice between the current file's bookmarks and all of them, above
 * a single-selection list, built on ListDialog. A BookmarkChooser, made from CurrentBookmarkFile
 * and ListBookmarks, holds the filter, the listed lines and the bookmark behind each row. fill
 * copies its lines into the list whenever the filter changes. Enter or a double click opens the
 * selected bookmark through OpenBookmark and ends the dialog with kResultJumped. Delete asks the
 * chooser to remove the bookmark and speaks whether it went. ShowBookmarksDialog runs the dialog
 * modally on the stack.
 */
#include "playlist/BookmarksDialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/Accessibility.h"
#include "ui/ListDialog.h"
#include "ui/WxText.h"
#include "i18n/Translate.h"
#include "playlist/Bookmarks.h"
#include "speech/AnnouncementQueue.h"

namespace tav {

namespace {

enum { kIdDialog = 810, kIdList = 811, kIdShow = 812 };
// Positions of the two items appended to the choice; the order of the Append calls below must
// match them.
enum { kShowCurrentFile = 0, kShowAll = 1 };
// The code EndModal returns after a jump; ShowBookmarksDialog does not look at ShowModal's result.
enum { kResultJumped = 1 };

class BookmarksDialog : public ListDialog {
public:
    // The chooser's own showsAll decides which choice item starts selected, so the dialog opens on
    // the filter the chooser was built with.
    BookmarksDialog(wxWindow* parent, Core& core)
        : ListDialog(parent, kIdDialog, Translate("Bookmarks"), wxSize(420, 320)),
          core_(core),
          chooser_(CurrentBookmarkFile(core), ListBookmarks()) {
        // Made in this order: each label comes right before its own control,
        // and the hint, last, labels none.
        auto* showLabel = new wxStaticText(this, wxID_ANY, Tr("&Show:"));
        show_ = new wxChoice(this, kIdShow);
        show_->Append(Tr("Current file"));
        show_->Append(Tr("All bookmarks"));
        show_->SetSelection(chooser_.showsAll() ? kShowAll : kShowCurrentFile);
        auto* list = new wxListBox(this, kIdList, wxDefaultPosition, wxSize(380, 200), 0, nullptr, wxLB_SINGLE);
        auto* close = new wxButton(this, wxID_CANCEL, Tr("Close"));
        const std::string hint = Translate("Enter = jump, Delete = remove, Escape = close");
        auto* hintText = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(hint));

        auto* top = new wxBoxSizer(wxHORIZONTAL);
        top->Add(showLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        top->Add(show_, 0, wxALIGN_CENTER_VERTICAL);
        auto* bottom = new wxBoxSizer(wxHORIZONTAL);
        bottom->Add(hintText, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
        bottom->Add(close, 0, wxALIGN_CENTER_VERTICAL);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(top, 0, wxALL, 7);
        sizer->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT, 7);
        sizer->Add(bottom, 0, wxEXPAND | wxALL, 7);

        NameChoice(show_, Translate("Show:"));
        // The binds and fill come after adoptList because they use list_, the base class's handle
        // to the list.
        adoptList(list, Translate("Bookmarks"), hint);
        show_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            // Changing the filter rebuilds the rows, because row i must always stand for the
            // chooser's line i. Focus then goes back to the list.
            chooser_.setShowAll(show_->GetSelection() == kShowAll);
            fill();
            list_->SetFocus();
        });
        list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { jump(); });
        fill();
        finish(sizer);
    }

private:
    // Replaces every row with the chooser's lines, keeping row and chooser indexes equal. It
    // selects the first row when there is one, so Enter works at once.
    void fill() {
        list_->Clear();
        for (const std::string& line : chooser_.lines()) list_->Append(wxString::FromUTF8(line));
        if (!list_->IsEmpty()) list_->SetSelection(0);
    }

    void jump() {
        // A null from at, meaning no usable row, leaves the dialog open and does nothing.
        const Bookmark* b = chooser_.at(list_->GetSelection());
        if (!b) return;
        // The bookmark is copied first, so OpenBookmark gets a value of its own rather than a
        // pointer into the chooser.
        const Bookmark chosen = *b;
        OpenBookmark(core_, chosen);
        EndModal(kResultJumped);
    }

    void remove() {
        const int selection = list_->GetSelection();
        if (!chooser_.at(selection)) return;
        // An empty result means the bookmark was not removed. Otherwise it holds the row to select
        // next, and a negative value means there is nothing left to select.
        const std::optional<int> next = chooser_.remove(selection);
        if (!next) {
            Speak(Translate("Bookmark not removed"));
            return;
        }
        // The row is deleted only after the chooser has dropped its entry, which keeps rows and
        // chooser lines in step.
        list_->Delete(static_cast<unsigned>(selection));
        if (*next >= 0) list_->SetSelection(*next);
        Speak(Translate("Bookmark removed"));
    }

    // Returning false leaves the key to the base class. Any key with a modifier is passed on, so
    // only plain Enter and Delete are taken here.
    bool listKey(const wxKeyEvent& e) override {
        if (e.HasAnyModifiers()) return false;
        switch (e.GetKeyCode()) {
            case WXK_RETURN:
            case WXK_NUMPAD_ENTER: jump(); return true;
            case WXK_DELETE:
            case WXK_NUMPAD_DELETE: remove(); return true;
            default: return false;
        }
    }

    Core& core_;
    BookmarkChooser chooser_;
    wxChoice* show_ = nullptr;
};

}  // namespace

// The dialog lives on the stack for the modal run and is destroyed when ShowModal returns, whether
// it was closed or ended by a jump.
void ShowBookmarksDialog(wxWindow* parent, Core& core) {
    BookmarksDialog dialog(parent, core);
    dialog.ShowModal();
}

}  // namespace tav
