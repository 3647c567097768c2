/*
 * Shows the scheduled events from the database in a modal list and lets the user switch, remove,
 * add or edit them. Each change is written to the database first; only when that succeeds is the
 * whole list read again by refill and the result spoken. events_ holds the rows in the same order
 * as the list's lines, so a list index is also an index into events_.
 */
#include "scheduler/SchedulerDialog.h"

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/Accessibility.h"
#include "i18n/Translate.h"
#include "ui/DialogAccess.h"
#include "ui/WxText.h"
#include "scheduler/EventDialog.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Database.h"

namespace tav {

namespace {

enum { kIdSchedulerDialog = 870, kIdList = 871, kIdAdd = 872, kIdEdit = 873 };

// Translates the English text, then speaks it with interrupt through the announcement queue.
void Say(const char* english) { Speak(Translate(english)); }

class SchedulerDialog : public wxDialog {
public:
    SchedulerDialog(wxWindow* owner, const Playlist& playlist)
        : wxDialog(owner, kIdSchedulerDialog, Tr("Scheduler"), wxDefaultPosition, wxSize(480, 300),
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          playlist_(playlist) {
        auto* label = new wxStaticText(this, wxID_ANY, Tr("Scheduled events (Enter = toggle, Delete = remove, Escape = close):"));
        list_ = new wxListBox(this, kIdList, wxDefaultPosition, wxSize(-1, 160));
        LetTheListTakeFocus(list_);
        auto* add = new wxButton(this, kIdAdd, Tr("&Add..."));
        auto* edit = new wxButton(this, kIdEdit, Tr("&Edit..."));
        auto* close = new wxButton(this, wxID_CLOSE, Tr("Close"));
        SetEscapeId(wxID_CLOSE);

        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->Add(add, 0, wxRIGHT, 7);
        buttons->Add(edit, 0);
        buttons->AddStretchSpacer();
        buttons->Add(close, 0);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 7);
        sizer->Add(list_, 1, wxEXPAND | wxALL, 7);
        sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 7);
        SetSizer(sizer);
        SetMinSize(wxSize(300, 200));
        Layout();
        MarkAsDialog(this);

        // The char hook sees keys before the list box does, so Enter and Delete reach onKey first.
        Bind(wxEVT_CHAR_HOOK, &SchedulerDialog::onKey, this);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); }, wxID_CLOSE);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { addEvent(); }, kIdAdd);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { editEvent(); }, kIdEdit);
        Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { toggle(); }, kIdList);

        refill(0);
        list_->SetFocus();
        CentreOnParent();
    }

private:
    // Keeps the old index rather than the old event: after removing the last of three rows at
    // index 2, the index is clamped to 1. An empty list leaves nothing selected.
    void refill(int select) {
        events_ = ListScheduledEvents();
        wxArrayString lines;
        // The list's lines stay English, as the database writes them.
        for (const ScheduledEvent& e : events_) lines.Add(wxString::FromUTF8(e.display));
        list_->Set(lines);
        if (events_.empty()) return;
        list_->SetSelection(std::clamp(select, 0, static_cast<int>(events_.size()) - 1));
    }

    // The pointer points into events_ and goes stale at the next refill. Callers therefore read
    // the id and the index before calling refill.
    const ScheduledEvent* selected() const {
        const int i = list_->GetSelection();
        return i >= 0 && i < static_cast<int>(events_.size()) ? &events_[static_cast<size_t>(i)] : nullptr;
    }

    void toggle() {
        const ScheduledEvent* e = selected();
        if (!e) return;
        const int at = list_->GetSelection();
        const bool enable = !e->enabled;
        // When the database write fails, nothing is spoken and the list is not refreshed.
        if (!SetScheduledEventEnabled(e->id, enable)) return;
        Say(enable ? "Enabled" : "Disabled");
        // The list is in time order, which the switch does not change.
        refill(at);
    }

    void remove() {
        const ScheduledEvent* e = selected();
        if (!e) return;
        const int at = list_->GetSelection();
        if (!DeleteScheduledEvent(e->id)) return;
        Say("Schedule removed");
        refill(at);
    }

    void addEvent() {
        // GetSelection gives -1 when no row is selected; this clamps it to 0.
        const int at = std::max(0, list_->GetSelection());
        if (ShowEventDialog(this, nullptr, playlist_)) {
            refill(at);
            Say("Schedule added");
        }
        // Focus goes back to the list after the nested dialog closes, whether it was confirmed or
        // cancelled.
        list_->SetFocus();
    }

    void editEvent() {
        const ScheduledEvent* e = selected();
        if (!e) {
            Say("No schedule selected");
            return;
        }
        const int at = list_->GetSelection();
        // A copy is passed to ShowEventDialog so it works on a value that does not depend on
        // events_.
        const ScheduledEvent event = *e;
        if (ShowEventDialog(this, &event, playlist_)) {
            refill(at);
            Say("Schedule updated");
        }
        list_->SetFocus();
    }

    void onKey(wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        const bool plain = e.GetModifiers() == wxMOD_NONE;
        // The handler acts only when the list has focus and no modifier key is held, so Enter on a
        // focused button still presses that button.
        if (FindFocus() == list_ && plain) {
            if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) return toggle();
            if (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) return remove();
        }
        if (key == WXK_ESCAPE && plain) {
            EndModal(wxID_CLOSE);
            return;
        }
        // Every other key goes on to its normal handling.
        e.Skip();
    }

    const Playlist& playlist_;
    wxListBox* list_ = nullptr;
    std::vector<ScheduledEvent> events_;
};

}  // namespace

// The dialog lives on the stack; ShowModal returns when EndModal is called.
void ShowSchedulerDialog(wxWindow* owner, const Playlist& playlist) {
    SchedulerDialog dialog(owner, playlist);
    dialog.ShowModal();
}

}  // namespace tav
