/*
 * Shows the stored song history in a modal list and lets the user copy one title or clear them
 * all. The dialog keeps the entries it loaded next to the list box, so a row index picks the
 * matching entry's title. fill() reloads both after a clear. Ctrl+C in the list goes through the
 * listKey override to copySelected, the same path as the Copy button.
 */
#include "history/SongHistoryDialog.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/ListDialog.h"
#include "ui/WxText.h"
#include "history/SongHistory.h"
#include "i18n/Translate.h"
#include "platform/Ui.h"
#include "speech/AnnouncementQueue.h"

namespace tav {

namespace {

enum { kIdDialog = 991, kIdList = 992, kIdCopy = 993, kIdClear = 994 };

class SongHistoryDialog : public ListDialog {
public:
    explicit SongHistoryDialog(wxWindow* parent)
        : ListDialog(parent, kIdDialog, Translate("Song History"), wxSize(520, 360)) {
        const std::string label = Translate("Recent songs captured from stream metadata (Ctrl+C to copy):");
        auto* labelText = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(label));
        auto* list = new wxListBox(this, kIdList, wxDefaultPosition, wxSize(480, 240), 0, nullptr, wxLB_SINGLE);
        auto* copy = new wxButton(this, kIdCopy, Tr("&Copy"));
        auto* clear = new wxButton(this, kIdClear, Tr("C&lear"));
        auto* close = new wxButton(this, wxID_CANCEL, Tr("Close"));
        close->SetDefault();

        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->Add(copy, 0, wxRIGHT, 6);
        buttons->Add(clear, 0);
        buttons->AddStretchSpacer();
        buttons->Add(close, 0);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(labelText, 0, wxLEFT | wxRIGHT | wxTOP, 7);
        sizer->Add(list, 1, wxEXPAND | wxALL, 7);
        sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 7);

        adoptList(list, label);
        copy->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { copySelected(); });
        clear->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { clearAll(); });
        fill();
        finish(sizer);
    }

private:
    void fill() {
        entries_ = ListSongHistory();
        list_->Clear();
        for (const SongHistoryEntry& e : entries_) list_->Append(wxString::FromUTF8(SongHistoryLine(e)));
        // Selecting the first row lets Copy work at once. An empty history leaves no selection,
        // and copySelected then returns early.
        if (!list_->IsEmpty()) list_->SetSelection(0);
    }

    void copySelected() {
        const int selection = list_->GetSelection();
        // Index -1 means no selection; the upper bound keeps the lookup inside entries_.
        if (selection < 0 || selection >= static_cast<int>(entries_.size())) return;
        const std::string& title = entries_[static_cast<size_t>(selection)].title;
        if (title.empty()) return;
        // Clipboard failures say nothing.
        if (!wxTheClipboard->Open()) return;
        const bool copied = wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(title)));
        // The clipboard is closed before the result is checked, so a failed SetData does not leave
        // it open.
        wxTheClipboard->Close();
        if (!copied) return;
        // Kept by a clipboard manager, the title outlives the program.
        wxTheClipboard->Flush();
        // Only a successful copy is announced; each failure above returns silently.
        Speak(Translate("Song copied"));
    }

    void clearAll() {
        const int answer = ShowMessageBox(Translate("Clear all song history?"), BoxIcon::Question,
                                          Translate("Song History"), BoxButtons::YesNo);
        // Any answer but Yes leaves the history untouched.
        if (answer != kBoxYes) return;
        ClearSongHistory();
        // Reloading empties both entries_ and the list, then focus is put back on the list.
        fill();
        list_->SetFocus();
    }

    // Only Ctrl+C with no other modifier copies; returning false leaves every other key to the
    // base class.
    bool listKey(const wxKeyEvent& e) override {
        if (e.GetKeyCode() != 'C' || e.GetModifiers() != wxMOD_CONTROL) return false;
        copySelected();
        return true;
    }

    std::vector<SongHistoryEntry> entries_;
};

}  // namespace

// The dialog lives on the stack and ShowModal blocks until it closes, so it is destroyed on
// return.
void ShowSongHistoryDialog(wxWindow* parent) {
    SongHistoryDialog dialog(parent);
    dialog.ShowModal();
}

}  // namespace tav
