/*
 * A single modeless YouTube dialog, held in gDialog, whose text field either searches, lists a
 * pasted playlist address or plays a pasted video address. The result list mirrors the shared
 * SearchState(), not a member of the dialog, and the constructor clears that state so each opening
 * starts empty. Searches, pages and listings run as background jobs through startListJob. Their
 * answers come back on the UI thread and reach listAnswered only while gDialog exists and
 * gListGeneration still holds the number taken at the start. endListJob bumps that number and
 * cancels the job, so a new search, or closing the dialog, voids every older answer.
 */
#include "youtube/YoutubeDialog.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/Accessibility.h"
#include "platform/UiThread.h"
#include "i18n/Translate.h"
#include "platform/Paths.h"
#include "platform/Ui.h"
#include "ui/DialogAccess.h"
#include "ui/WxText.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"
#include "youtube/Downloads.h"
#include "youtube/Jobs.h"
#include "youtube/Search.h"
#include "playback/Player.h"
#include "youtube/YoutubePlayback.h"
#include "youtube/Ytdlp.h"

namespace tav {

namespace {

// Window ids used to bind the buttons and the list; kIdDialog is the dialog's own id.
enum { kIdDialog = 750, kIdQuery = 751, kIdResults = 752, kIdLoadMore = 753, kIdDownload = 754 };
// Applied both as the field's maximum length and again when searchOrOpen reads the field.
constexpr size_t kMaxQueryChars = 512;

void Say(const char* english) { Speak(Translate(english)); }
// Puts count in place of the first "%d" of the translation: "%d results" with 12 gives "12
// results". A translation without "%d" is spoken without the number.
std::string WithCount(const char* english, size_t count) {
    std::string text = Translate(english);
    if (const size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(count));
    return text;
}

class YoutubeDialog;
// Set by ShowYouTubeDialog and cleared by the destructor; background answers check it before they
// touch the dialog.
YoutubeDialog* gDialog = nullptr;
// Each search, page and listing has a number; an answer whose number is no
// longer the latest (the user searched again, or closed the dialog) is dropped.
unsigned gListGeneration = 0;

class YoutubeDialog : public wxDialog {
public:
    YoutubeDialog(wxWindow* owner, Player& player)
        : wxDialog(owner, kIdDialog, Tr("YouTube"), wxDefaultPosition, wxSize(560, 420),
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          player_(player) {
        build();
        MarkAsDialog(this);
        // The results are shared state: clearing them here gives a reopened dialog an empty list
        // with Load More disabled.
        YoutubeSearchState& st = SearchState();
        st.results.clear();
        st.nextPageToken.clear();
        refill(-1);
        CentreOnParent();
        query_->SetFocus();
    }

    ~YoutubeDialog() override {
        // Bumping the generation first means an answer still on its way finds an old number, or a
        // null gDialog, and is dropped.
        endListJob();
        if (gDialog == this) gDialog = nullptr;
    }

    void bringToFront() {
        if (IsIconized()) Iconize(false);
        Show();
        Raise();
        query_->SetFocus();
    }

    // An answer for the list, on the UI thread.
    void listAnswered(bool ok, std::vector<VideoEntry> entries, std::string nextPageToken, bool more, bool playlist) {
        // The job has answered, so there is nothing left to cancel on the next start.
        listJob_.reset();
        YoutubeSearchState& st = SearchState();
        // A Load More answer is appended after the existing results and the user's selection is
        // kept; its token replaces the old one, and an empty token turns Load More off in refill.
        if (more) {
            const size_t added = entries.size();
            const int keep = list_->GetSelection();
            for (VideoEntry& e : entries) st.results.push_back(std::move(e));
            st.nextPageToken = nextPageToken;
            refill(keep);
            Speak(WithCount("%d more loaded", added));
            return;
        }
        // A playlist listing replaces the results whatever ok says; nextPageToken stays as
        // searchOrOpen cleared it, so Load More stays off.
        if (playlist) {
            st.results = std::move(entries);
            refill(0);
            Say("Playlist loaded");
            return;
        }
        // A failed search leaves the list that searchOrOpen already emptied.
        if (!ok) {
            Say("No results or search failed");
            return;
        }
        st.results = std::move(entries);
        st.nextPageToken = nextPageToken;
        refill(0);
        Speak(WithCount("%d results", st.results.size()));
    }

private:
    void build() {
        auto* queryLabel = new wxStaticText(this, wxID_ANY, Tr("&Search or paste URL:"));
        query_ = new wxTextCtrl(this, kIdQuery, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
        query_->SetMaxLength(kMaxQueryChars);
        auto* resultsLabel = new wxStaticText(this, wxID_ANY, Tr("&Results:"));
        list_ = new wxListBox(this, kIdResults, wxDefaultPosition, wxSize(-1, 220), 0, nullptr, wxLB_SINGLE);
        LetTheListTakeFocus(list_);
        loadMore_ = new wxButton(this, kIdLoadMore, Tr("&Load More"));
        auto* download = new wxButton(this, kIdDownload, Tr("&Download"));
        auto* close = new wxButton(this, wxID_CLOSE, Tr("Close"));
        SetEscapeId(wxID_CLOSE);

        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->Add(loadMore_, 0, wxRIGHT, 6);
        buttons->Add(download, 0);
        buttons->AddStretchSpacer();
        buttons->Add(close, 0);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(queryLabel, 0, wxLEFT | wxRIGHT | wxTOP, 7);
        sizer->Add(query_, 0, wxEXPAND | wxALL, 7);
        sizer->Add(resultsLabel, 0, wxLEFT | wxRIGHT, 7);
        sizer->Add(list_, 1, wxEXPAND | wxALL, 7);
        sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 7);
        SetSizer(sizer);
        SetMinSize(wxSize(400, 300));
        Layout();

        Bind(wxEVT_CHAR_HOOK, &YoutubeDialog::onKey, this);
        // Destroyed rather than hidden: each opening builds a new dialog, and the destructor
        // clears gDialog.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_CLOSE);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { loadMore(); }, kIdLoadMore);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { downloadSelected(); }, kIdDownload);
        Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { playSelected(); }, kIdResults);
    }

    // The list from the results; Load More only while a next page exists.
    void refill(int select) {
        const YoutubeSearchState& st = SearchState();
        wxArrayString lines;
        for (const VideoEntry& e : st.results) lines.Add(Wx(ResultLine(e)));
        list_->Set(lines);
        // The selection is clamped into range: -1 selects the first line, and 7 with 5 results
        // selects the last (4). With no results nothing is selected.
        if (!st.results.empty()) list_->SetSelection(std::clamp(select, 0, static_cast<int>(st.results.size()) - 1));
        loadMore_->Enable(!st.nextPageToken.empty());
    }

    const VideoEntry* selected() const {
        const int i = list_->GetSelection();
        const auto& results = SearchState().results;
        // nullptr when nothing is selected or the index lies beyond the shared results.
        return i >= 0 && i < static_cast<int>(results.size()) ? &results[static_cast<size_t>(i)] : nullptr;
    }

    void endListJob() {
        ++gListGeneration;
        if (listJob_) listJob_->cancel();
        listJob_.reset();
    }

    // Runs the search, page or listing beside the user interface; its answer
    // comes back to listAnswered unless a newer one was asked for meanwhile.
    void startListJob(bool more, bool playlist, std::string text, std::string pageToken) {
        endListJob();
        // Taken after endListJob has bumped the counter, so this job's answer matches only until
        // the next start or end.
        const unsigned generation = gListGeneration;
        // The key is read here on the UI thread, so the job does not touch the settings.
        const std::string apiKey = player_.settings().youtube.ApiKey;
        listJob_ = StartYoutubeJob([=] {
            std::vector<VideoEntry> entries;
            std::string next;
            const bool ok = playlist ? ListPlaylist(text, entries) : YouTubeSearch(text, apiKey, pageToken, entries, next);
            // The job captures text, pageToken and apiKey by value because it outlives this call;
            // the entries are moved into the UI callback.
            CallOnUi([=, entries = std::move(entries)]() mutable {
                // A closed dialog or a newer request makes the answer vanish without a word.
                if (gDialog && generation == gListGeneration) gDialog->listAnswered(ok, std::move(entries), next, more, playlist);
            });
        });
    }

    void searchOrOpen() {
        std::string text = query_->GetValue().Left(kMaxQueryChars).utf8_string();
        // A query of only spaces and tabs does nothing.
        if (text.find_first_not_of(" \t") == std::string::npos) return;
        // The old job is cancelled before the list is emptied, so its answer cannot refill the
        // fresh list.
        endListJob();
        YoutubeSearchState& st = SearchState();
        st.lastQuery = text;
        st.results.clear();
        st.nextPageToken.clear();
        st.playlistMode = false;
        refill(-1);  // the old lines no longer belong to anything
        std::string id;
        bool isPlaylist = false, isChannel = false;
        // A playlist address is listed instead of searched, and a video address is played at once
        // with the list left empty. A channel address, or one that does not parse, falls through
        // to a plain search of the text.
        if (IsYoutubeAddress(text) && ParseYoutubeUrl(text, id, isPlaylist, isChannel)) {
            if (isPlaylist) {
                st.playlistMode = true;
                st.playlistId = id;
                startListJob(false, true, id, {});
                return;
            }
            if (!isChannel) {
                PlayYoutube(player_, id);
                return;
            }
        }
        Say("Searching");
        startListJob(false, false, text, {});
    }

    void loadMore() {
        const YoutubeSearchState& st = SearchState();
        // Also inert in playlist mode, whose listing never sets a token.
        if (st.nextPageToken.empty() || st.playlistMode) return;
        Say("Loading more");
        startListJob(true, false, st.lastQuery, st.nextPageToken);
    }

    void playSelected() {
        if (const VideoEntry* e = selected()) PlayYoutube(player_, e->videoId);
    }

    void downloadSelected() {
        const VideoEntry* e = selected();
        if (!e) return;
        if (e->videoId.empty()) {
            Say("Cannot download this item");
            return;
        }
        Say("Downloading");
        // The download belongs to the user, not to the dialog: it goes on
        // when the dialog closes and says how it ended.
        StartYoutubeJob([id = e->videoId, title = e->title] {
            std::string path;
            const bool ok = DownloadVideo(id, title, path);
            CallOnUi([ok, path] {
                if (ok) Speak(Translate("Downloaded: ") + FileNameOf(path));
                else Say("Download failed");
            });
        });
    }

    void onKey(wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        const bool plain = e.GetModifiers() == wxMOD_NONE;
        // Enter with a modifier, or on any control other than the field and the list, goes on
        // through Skip to its usual handling.
        const bool enter = (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && plain;
        wxWindow* focus = FindFocus();
        if (enter && focus == query_) return searchOrOpen();
        if (enter && focus == list_) return playSelected();
        if (key == WXK_ESCAPE && plain) {
            Close();
            return;
        }
        e.Skip();
    }

    Player& player_;
    wxTextCtrl* query_ = nullptr;
    wxListBox* list_ = nullptr;
    wxButton* loadMore_ = nullptr;
    std::shared_ptr<CancelToken> listJob_;
};

}  // namespace

void ShowYouTubeDialog(wxWindow* owner, Player& player) {
    // Only one dialog exists: a second request brings it to the front.
    if (gDialog) {
        gDialog->bringToFront();
        return;
    }
    // Without yt-dlp no dialog is created; a warning points to the options instead.
    if (!IsYtdlpAvailable()) {
        ShowMessageBox(Translate("yt-dlp is not configured. Please set the yt-dlp path in Options > YouTube tab."),
                       BoxIcon::Warning, Translate("YouTube"));
        return;
    }
    gDialog = new YoutubeDialog(owner, player);
    gDialog->Show();
}

wxWindow* YouTubeDialogWindow() { return gDialog; }

bool YoutubeDialogHasFocus() {
    if (!gDialog) return false;
    wxWindow* focus = wxWindow::FindFocus();
    // Also true when focus sits in a control whose top-level parent is the dialog.
    return gDialog->IsActive() || (focus && wxGetTopLevelParent(focus) == gDialog);
}

}  // namespace tav
