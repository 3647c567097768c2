#include "playlist/PlaylistManagerDialog.h"

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <algorithm>

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "ui/Accessibility.h"
#include "ui/WxText.h"
#include "playlist/Core.h"
#include "playlist/Navigation.h"
#include "playlist/OpenEntries.h"
#include "platform/UiThread.h"
#include "i18n/Translate.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistCommands.h"
#include "playlist/PlaylistEdit.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"

namespace tav {

namespace {

enum { kIdManagerDialog = 930, kIdManagerList = 931, kIdSave = 932 };

// The rows are made from the playlist when the list shows or reads them, so
// filling the list costs nothing per entry and a playlist of any length
// stays quick.
class PlaylistRows : public wxDataViewVirtualListModel {
public:
    PlaylistRows(const Playlist& playlist, unsigned count) : wxDataViewVirtualListModel(count), playlist_(playlist) {}
    unsigned GetColumnCount() const override { return 1; }
    wxString GetColumnType(unsigned) const override { return "string"; }
    void GetValueByRow(wxVariant& value, unsigned row, unsigned) const override {
        value = wxString::FromUTF8(ManagerLine(playlist_, static_cast<int>(row)));
    }
    bool SetValueByRow(const wxVariant&, unsigned, unsigned) override { return false; }

private:
    const Playlist& playlist_;
};

class PlaylistManager : public wxDialog {
public:
    PlaylistManager(wxWindow* parent, Core& core)
        : wxDialog(parent, kIdManagerDialog, Tr("Playlist Manager"), wxDefaultPosition, wxSize(520, 420),
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          core_(core),
          playlist_(core.playlist) {
        list_ = new wxDataViewCtrl(this, kIdManagerList, wxDefaultPosition, wxDefaultSize, wxDV_MULTIPLE | wxDV_NO_HEADER);
        rows_ = new PlaylistRows(playlist_, static_cast<unsigned>(playlist_.size()));
        list_->AssociateModel(rows_);
        rows_->DecRef();  // the list holds it
        list_->AppendTextColumn(Tr("Playlist"), 0, wxDATAVIEW_CELL_INERT, 300, wxALIGN_LEFT);
        auto* save = new wxButton(this, kIdSave, Tr("&Save..."));
        // The hint comes last, so it labels no control.
        auto* hint = new wxStaticText(this, wxID_ANY,
                                      Tr("Alt+Up/Down: Move  |  Delete: Remove  |  Enter: Play  |  Ctrl+V: Paste  |  Esc: Close"));

        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list_, 1, wxEXPAND | wxALL, 7);
        sizer->Add(save, 0, wxLEFT | wxRIGHT | wxBOTTOM, 7);
        sizer->Add(hint, 0, wxLEFT | wxRIGHT | wxBOTTOM, 7);
        SetSizer(sizer);
        SetMinSize(wxSize(350, 200));
        MarkAsDialog(this);
        prepareList(hint->GetLabel().utf8_string());

        Bind(wxEVT_CHAR_HOOK, &PlaylistManager::onKey, this);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SavePlaylistFile(this, playlist_); }, kIdSave);
        list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& e) {
            if (e.GetItem().IsOk()) play(static_cast<int>(rows_->GetRow(e.GetItem())));
        });
        RouteToDialog<msg::PlaylistChanged>([this](const msg::PlaylistChanged&) { onTrackChanged(); });

        CentreOnParent();
        refill(playlist_.current);
        list_->SetFocus();
        // The tree view takes its caret line only once it is shown, and tells
        // the screen reader which line has it when it gets the focus: both
        // again once the dialog is up. A timer, unlike an idle call, runs
        // before the first key even while the screen reader keeps the
        // program busy.
        shown_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (!touched_ && playlist_.validIndex(playlist_.current)) selectOnly(playlist_.current);
            list_->SetFocus();
        });
        shown_.StartOnce(1);
    }

    ~PlaylistManager() override { StopRoutingToDialog<msg::PlaylistChanged>(); }

private:
    // The tree view inside the list is what the screen reader meets; it gets
    // the list's name and the hint as its description. Its rows all have one
    // height, so GTK measures none of them: without that it measures every
    // row after each change, seconds of work for 100 000 entries that hold
    // up everything else the window does, speech included.
    void prepareList(const std::string& hint) {
        GtkWidget* view = list_->GtkGetTreeView();
        if (!view) return;
        if (GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(view), 0)) {
            gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
            gtk_tree_view_column_set_expand(column, TRUE);
            gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view), TRUE);
        }
        AtkObject* acc = gtk_widget_get_accessible(view);
        atk_object_set_name(acc, Translate("Playlist").c_str());
        atk_object_set_description(acc, hint.c_str());
        // Tab moves between the list and the button, not onto the scroller.
        if (GtkWidget* scroller = gtk_widget_get_parent(view)) gtk_widget_set_can_focus(scroller, FALSE);
    }

    wxDataViewItem item(int row) const { return rows_->GetItem(static_cast<unsigned>(row)); }

    int caret() const {
        const wxDataViewItem current = list_->GetCurrentItem();
        if (!current.IsOk()) return -1;
        const int row = static_cast<int>(rows_->GetRow(current));
        return playlist_.validIndex(row) ? row : -1;
    }

    std::vector<int> selection() const {
        wxDataViewItemArray items;
        list_->GetSelections(items);
        std::vector<int> rows;
        rows.reserve(items.size());
        for (const wxDataViewItem& i : items) rows.push_back(static_cast<int>(rows_->GetRow(i)));
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // The lines again from the playlist; index becomes the selected line and
    // the caret line.
    void refill(int index) {
        rows_->Reset(static_cast<unsigned>(playlist_.size()));
        if (playlist_.validIndex(index)) selectOnly(index);
    }

    void selectOnly(int index) {
        const wxDataViewItem it = item(index);
        list_->UnselectAll();
        list_->SetCurrentItem(it);
        list_->Select(it);
        list_->EnsureVisible(it);
    }

    void play(int index) {
        if (!playlist_.validIndex(index)) return;
        StartTrackFromShell(core_, index);
        EndModal(wxID_OK);
    }

    void remove() {
        const std::vector<int> selected = selection();
        const int next = RemoveEntries(playlist_, selected);
        refill(next);
        Speak(std::to_string(selected.size()) + " " + Translate("removed"));
    }

    void paste() {
        const std::vector<std::string> pasted = PasteMediaFromClipboard();
        if (pasted.empty()) return;
        const int at = InsertEntries(playlist_, caret(), pasted);
        refill(at);
        Speak(std::to_string(pasted.size()) + " " + Translate("files pasted"));
    }

    bool move(bool up) {
        const std::vector<int> selected = selection();
        const std::vector<int> moved = up ? MoveEntriesUp(playlist_, selected) : MoveEntriesDown(playlist_, selected);
        if (moved.empty()) return false;
        refill(moved.front());
        wxDataViewItemArray items;
        items.reserve(moved.size());
        for (int row : moved) items.push_back(item(row));
        list_->SetSelections(items);
        list_->SetCurrentItem(item(moved.front()));
        return true;
    }

    void onKey(wxKeyEvent& event) {
        touched_ = true;
        const int key = event.GetKeyCode();
        const int mods = event.GetModifiers();
        if (key == WXK_ESCAPE && mods == wxMOD_NONE) {
            EndModal(wxID_CANCEL);
            return;
        }
        if (!listHasFocus()) {
            event.Skip();
            return;
        }
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && mods == wxMOD_NONE) {
            if (caret() >= 0) play(caret());
            return;
        }
        if ((key == WXK_DELETE || key == WXK_NUMPAD_DELETE) && mods == wxMOD_NONE && list_->HasSelection()) {
            remove();
            return;
        }
        if (mods == wxMOD_CONTROL && key == 'A') {
            list_->SelectAll();
            return;
        }
        if (mods == wxMOD_CONTROL && key == 'V') {
            paste();
            return;
        }
        if (mods == wxMOD_ALT && (key == WXK_UP || key == WXK_NUMPAD_UP || key == WXK_DOWN || key == WXK_NUMPAD_DOWN) &&
            move(key == WXK_UP || key == WXK_NUMPAD_UP))
            return;
        event.Skip();
    }

    bool listHasFocus() const {
        for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
            if (w == list_) return true;
        return false;
    }

    // A track change (msg::PlaylistChanged): the list follows the playing entry when
    // the user wants it to. A playlist replaced meanwhile (a hand-over) is
    // shown afresh.
    void onTrackChanged() {
        const Playlist& pl = playlist_;
        if (rows_->GetCount() != static_cast<unsigned>(pl.size())) refill(caret());
        else list_->Refresh();
        if (core_.settings.playback.PlaylistFollow && pl.validIndex(pl.current)) selectOnly(pl.current);
    }

    Core& core_;
    Playlist& playlist_;
    wxDataViewCtrl* list_ = nullptr;
    PlaylistRows* rows_ = nullptr;
    wxTimer shown_;
    bool touched_ = false;  // a key was pressed
};

}  // namespace

void ShowPlaylistManager(wxWindow* parent, Core& core) {
    PlaylistManager dialog(parent, core);
    dialog.ShowModal();
}

}  // namespace tav
