/*
 * A modal podcasts dialog with two notebook tabs: subscriptions (the subscription list, the loaded
 * feed's episodes and a description box) and an iTunes search. Feed loads, searches, feed checks
 * and OPML imports run inside a network wait, and ending a wait early closes the dialog as Escape
 * does. The episodes and search results shown live in one function-local static state that the
 * constructor resets, and row i of each list is element i of its vector. A caret move in the
 * episode list posts an EpisodePreview message that is routed back to showEpisodePreview. All keys
 * go through a char hook, and Enter on a list arrives as its double-click, which ActivatedByKey
 * tells apart from the mouse.
 */
#include "podcasts/PodcastsDialog.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/Accessibility.h"
#include "ui/DialogAccess.h"
#include "playlist/Core.h"
#include "playlist/OpenEntries.h"
#include "platform/UiThread.h"
#include "i18n/Translate.h"
#include "ui/NetworkWait.h"
#include "platform/Paths.h"
#include "controls/TagDialog.h"
#include "podcasts/AddPodcastDialog.h"
#include "podcasts/Downloads.h"
#include "podcasts/Feed.h"
#include "podcasts/Search.h"
#include "podcasts/Subscriptions.h"
#include "ui/NothingFound.h"
#include "ui/WxText.h"
#include "speech/AnnouncementQueue.h"

namespace tav {

namespace {

// Posted when the episode caret moves, so the notes follow once the list has
// settled (-1: no episode).
struct EpisodePreview {
    // Any negative caret is posted as -1, and showEpisodePreview clears the box for any index
    // outside the current episodes.
    int index = -1;
};

// Window ids that the Bind calls in build() match events against, so each must stay distinct
// within the dialog.
enum {
    kIdPodcastsDialog = 950,
    kIdNotebook = 951,
    kIdSubscriptions = 952,
    kIdEpisodes = 953,
    kIdPreview = 955,
    kIdRefresh = 956,
    kIdSearchEdit = 960,
    kIdSearch = 961,
    kIdResults = 962,
    kIdSubscribe = 963,
    kIdAddUrl = 964,
    kIdDownload = 975,
    kIdImport = 976,
    kIdDownloadAll = 977,
    kIdExport = 978,
    kIdCancelDownloads = 979,
};

// Both the query box's typing limit and the cut that search() applies again with Left.
constexpr size_t kMaxSearchChars = 256;

// Translates an English literal before speaking it; Speak alone is used where the text is already
// built, such as counts and outcomes.
void Say(const char* english) { Speak(Translate(english)); }

// What outlives the dialog: the episodes and results shown last, and the
// subscription they came from (-1: none).
struct PodcastsState {
    // Row i of the episode list is episodes[i]; it is replaced only after a successful load.
    std::vector<Episode> episodes;
    // Row i of the results list is results[i].
    std::vector<PodcastSearchResult> results;
    // Read by currentFeedName to name downloads; set when a feed is opened from the list.
    int currentFeedId = -1;
};
// One instance for the process, built on first call; each new dialog resets it in its constructor.
PodcastsState& State() {
    static PodcastsState state;
    return state;
}

// The texts are made with CR LF line ends; a GTK text box wants LF alone.
std::string WithLineFeeds(std::string text) {
    // Erase-remove of every CR, e.g. "a\r\nb" becomes "a\nb".
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

void ShowReport(wxWindow* parent, const char* caption, const std::string& text) {
    // The unique_ptr destroys the report dialog once ShowModal returns.
    std::unique_ptr<wxDialog> report(CreateTagDialog(parent, Translate(caption), WithLineFeeds(text)));
    report->ShowModal();
}

class PodcastsDialog : public wxDialog {
public:
    // The steps run in order: state reset, then controls built, then the preview route, then the
    // subscription rows, and last selecting_, which needs the query_ that build() creates.
    PodcastsDialog(wxWindow* owner, Core& core, DownloadQueue& downloads)
        : wxDialog(owner, kIdPodcastsDialog, Tr("Podcasts"), wxDefaultPosition, wxSize(680, 500),
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          core_(core),
          downloads_(downloads) {
        // Drops the episodes and results of an earlier opening so the empty lists and the vectors
        // agree.
        State() = PodcastsState{};
        build();
        MarkAsDialog(this);
        // The handler captures this, so it is set up before anything can post and is removed in
        // the destructor.
        RouteToDialog<EpisodePreview>([this](const EpisodePreview& m) { showEpisodePreview(m.index); });
        ReloadSubscriptions();
        refillSubscriptions(0);
        subscriptions_->SetFocus();
        CentreOnParent();
        selecting_.emplace(std::initializer_list<wxWindow*>{query_});
    }
    ~PodcastsDialog() override { StopRoutingToDialog<EpisodePreview>(); }

private:
    // Both pages exist before FinishTabbedDialog runs; the buttons are bound on the dialog by id,
    // so a click on either page reaches these handlers.
    void build() {
        notebook_ = new wxNotebook(this, kIdNotebook);
        buildSubscriptionsPage();
        buildSearchPage();
        FinishTabbedDialog(this, notebook_, 400, 250);

        // The char hook sees keys before the focused control does; onKey skips what it does not
        // handle.
        Bind(wxEVT_CHAR_HOOK, &PodcastsDialog::onKey, this);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { refresh(); }, kIdRefresh);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { downloadSelected(); }, kIdDownload);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { downloadAll(); }, kIdDownloadAll);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Speak(CancelEpisodeDownloads(downloads_)); }, kIdCancelDownloads);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { exportOpml(); }, kIdExport);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { search(); }, kIdSearch);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { subscribeToResult(); }, kIdSubscribe);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { importOpml(); }, kIdImport);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { addByUrl(); }, kIdAddUrl);
        // A list reports Enter as a double-click; the two do different things.
        Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { openSelectedFeed(); }, kIdSubscriptions);
        // Enter plays every selected row, while a mouse double-click plays only the row under the
        // caret.
        Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
            if (ActivatedByKey()) playSelectedEpisodes();
            else playCaretEpisode();
        }, kIdEpisodes);
        // Enter plays the result's first episode without subscribing; a mouse double-click
        // subscribes.
        Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
            if (ActivatedByKey()) previewResult();
            else subscribeToResult();
        }, kIdResults);
    }

    void buildSubscriptionsPage() {
        auto* page = new wxPanel(notebook_);
        auto* subsLabel = new wxStaticText(page, wxID_ANY, Tr("&Subscriptions:"));
        subscriptions_ = new wxListBox(page, kIdSubscriptions, wxDefaultPosition, wxSize(-1, 200));
        LetTheListTakeFocus(subscriptions_);
        auto* episodesLabel = new wxStaticText(page, wxID_ANY, Tr("&Episodes:"));
        // wxLB_EXTENDED allows several rows to be selected, which selectedEpisodes and Download
        // read.
        episodes_ = new wxListBox(page, kIdEpisodes, wxDefaultPosition, wxSize(-1, 160), 0, nullptr, wxLB_EXTENDED);
        LetTheListTakeFocus(episodes_);
        // Every caret move ends in requestPreview, which posts only when the row has changed.
        WatchListCaret(episodes_, [this] { requestPreview(); });
        auto* previewLabel = new wxStaticText(page, wxID_ANY, Tr("Descri&ption:"));
        preview_ = new wxTextCtrl(page, kIdPreview, wxEmptyString, wxDefaultPosition, wxSize(-1, 100),
                                  wxTE_MULTILINE | wxTE_READONLY);
        // Whatever brought it here, reading starts at the top.
        preview_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
            // The caret is moved after this focus event has been handled rather than inside it;
            // Skip lets the normal focus handling go on.
            CallAfter([this] { caretToTop(); });
            e.Skip();
        });
        auto* download = new wxButton(page, kIdDownload, Tr("&Download"));
        auto* downloadAll = new wxButton(page, kIdDownloadAll, Tr("Download &All"));
        auto* exportButton = new wxButton(page, kIdExport, Tr("E&xport OPML..."));
        auto* refreshButton = new wxButton(page, kIdRefresh, Tr("&Refresh"));
        auto* cancelDownloads = new wxButton(page, kIdCancelDownloads, Tr("Cancel Do&wnloads"));
        auto* hint = new wxStaticText(page, wxID_ANY,
                                      Tr("Enter = load/play, Delete = unsubscribe, F5 = refresh, Escape = close"));

        auto* left = new wxBoxSizer(wxVERTICAL);
        left->Add(subsLabel, 0, wxBOTTOM, 4);
        left->Add(subscriptions_, 1, wxEXPAND);
        auto* right = new wxBoxSizer(wxVERTICAL);
        right->Add(episodesLabel, 0, wxBOTTOM, 4);
        // The episode list and the description share the column height 55 to 45.
        right->Add(episodes_, 55, wxEXPAND);
        right->Add(previewLabel, 0, wxTOP | wxBOTTOM, 4);
        right->Add(preview_, 45, wxEXPAND);
        auto* lists = new wxBoxSizer(wxHORIZONTAL);
        // The subscriptions column gets one third of the width and the episodes column two thirds.
        lists->Add(left, 1, wxEXPAND | wxRIGHT, 7);
        lists->Add(right, 2, wxEXPAND);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        for (wxButton* b : {download, downloadAll, exportButton, refreshButton, cancelDownloads})
            buttons->Add(b, 0, wxRIGHT, 6);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(lists, 1, wxEXPAND | wxALL, 7);
        sizer->Add(hint, 0, wxLEFT | wxRIGHT, 7);
        sizer->Add(buttons, 0, wxALL, 7);
        page->SetSizer(sizer);
        notebook_->AddPage(page, Tr("Subscriptions"), true);
    }

    void buildSearchPage() {
        auto* page = new wxPanel(notebook_);
        auto* queryLabel = new wxStaticText(page, wxID_ANY, Tr("Search i&Tunes:"));
        query_ = new wxTextCtrl(page, kIdSearchEdit, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_PROCESS_ENTER);
        // search() bounds the text again with Left, so the term never exceeds this many
        // characters.
        query_->SetMaxLength(kMaxSearchChars);
        auto* searchButton = new wxButton(page, kIdSearch, Tr("&Search"));
        auto* resultsLabel = new wxStaticText(page, wxID_ANY, Tr("&Results:"));
        results_ = new wxListBox(page, kIdResults, wxDefaultPosition, wxSize(-1, 200));
        LetTheListTakeFocus(results_);
        auto* subscribe = new wxButton(page, kIdSubscribe, Tr("S&ubscribe"));
        auto* import = new wxButton(page, kIdImport, Tr("&Import OPML..."));
        auto* addUrl = new wxButton(page, kIdAddUrl, Tr("&Add URL..."));
        auto* hint = new wxStaticText(page, wxID_ANY, Tr("Enter = preview, Escape = close"));

        auto* top = new wxBoxSizer(wxHORIZONTAL);
        top->Add(queryLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        top->Add(query_, 1, wxRIGHT, 8);
        top->Add(searchButton, 0);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        for (wxButton* b : {subscribe, import, addUrl}) buttons->Add(b, 0, wxRIGHT, 6);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(top, 0, wxEXPAND | wxALL, 7);
        sizer->Add(resultsLabel, 0, wxLEFT | wxRIGHT, 7);
        sizer->Add(results_, 1, wxEXPAND | wxALL, 7);
        sizer->Add(hint, 0, wxLEFT | wxRIGHT, 7);
        sizer->Add(buttons, 0, wxALL, 7);
        page->SetSizer(sizer);
        // Kept only so searchTabActive can compare page pointers.
        searchPage_ = page;
        notebook_->AddPage(page, Tr("Search"));
    }

    bool searchTabActive() const { return notebook_->GetCurrentPage() == searchPage_; }

    // The dialog closes as Escape would when the user ended a network wait.
    bool waitFor(const std::function<void()>& work) {
        // Only Done counts as finished; any other result ends the modal loop with wxID_CLOSE, so
        // callers must return at once on false.
        if (RunNetworkWait(work) == WaitResult::Done) return true;
        EndModal(wxID_CLOSE);
        return false;
    }

    // ---- Subscriptions ----
    void refillSubscriptions(int select) {
        wxArrayString lines;
        // Rows follow SubscriptionList order, which selectedSubscription and Unsubscribe(index)
        // rely on.
        for (const PodcastSubscription& s : SubscriptionList()) lines.Add(Wx(s.name));
        subscriptions_->Set(lines);
        if (lines.empty()) return;
        // The empty case returned above, so the upper bound is at least 0; e.g. select 5 with 3
        // rows gives row 2, and -1 gives row 0.
        subscriptions_->SetSelection(std::clamp(select, 0, static_cast<int>(lines.size()) - 1));
    }

    const PodcastSubscription* selectedSubscription() const {
        const int i = subscriptions_->GetSelection();
        const auto& list = SubscriptionList();
        // Null when no row is selected (GetSelection gives -1) or the row lies beyond the list.
        return i >= 0 && i < static_cast<int>(list.size()) ? &list[static_cast<size_t>(i)] : nullptr;
    }

    std::string currentFeedName() const {
        // Empty when no feed was opened (-1) or its subscription is gone.
        for (const PodcastSubscription& s : SubscriptionList())
            if (s.id == State().currentFeedId) return s.name;
        return {};
    }

    void openSelectedFeed() {
        const PodcastSubscription* s = selectedSubscription();
        if (!s) return;
        // The id is recorded before loading, so downloads are named after this feed even if the
        // load fails.
        State().currentFeedId = s->id;
        // s points into SubscriptionList's storage; the address is copied so the load works on its
        // own string.
        const std::string url = s->feedUrl;
        // Focus moves to the episodes after a failed load too, but not when the dialog is closing.
        if (loadEpisodes(url) != Load::Closed) episodes_->SetFocus();
    }

    // Refreshed is refreshed, whether or not the feed could be read.
    void refresh() {
        const PodcastSubscription* s = selectedSubscription();
        if (!s) return;
        const int id = s->id;
        const std::string url = s->feedUrl;
        // Both Loaded and Failed mark the subscription refreshed; only an ended wait does not.
        if (loadEpisodes(url) != Load::Closed) MarkRefreshed(id);
    }

    void unsubscribe() {
        // The row index is both what Unsubscribe takes and where the selection goes back, so the
        // next row, or the last by the clamp, ends up selected.
        const int index = subscriptions_->GetSelection();
        const PodcastSubscription* s = selectedSubscription();
        if (!s) return;
        wxMessageDialog box(this, Wx(UnsubscribeQuestion(s->name)), Tr("Unsubscribe"), wxYES_NO | wxICON_QUESTION);
        if (box.ShowModal() != wxID_YES) return;
        const bool removed = Unsubscribe(index);
        refillSubscriptions(index);
        Say(removed ? "Unsubscribed" : "Could not unsubscribe");
    }

    void moveSubscription(int delta) {
        // Nothing changes when MoveSubscription returns no move; otherwise the selection follows
        // the row to its new index.
        const std::optional<SubscriptionMove> moved = MoveSubscription(subscriptions_->GetSelection(), delta);
        if (!moved) return;
        refillSubscriptions(moved->index);
        Speak(moved->spoken);
    }

    void exportOpml() {
        if (SubscriptionList().empty()) {
            Say("No subscriptions to export");
            return;
        }
        wxFileDialog save(this, Tr("Export OPML"), wxEmptyString, "podcasts.opml",
                          Tr("OPML Files (*.opml)") + "|*.opml|" + Tr("All Files (*.*)") + "|*",
                          wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (save.ShowModal() != wxID_OK) return;
        std::string path = save.GetPath().utf8_string();
        // When LowerExtension yields nothing for the chosen path, ".opml" is appended, e.g. "feed"
        // becomes "feed.opml".
        if (LowerExtension(path).empty()) path += ".opml";
        if (!ExportOpml(path, SubscriptionList())) {
            Say("Failed to create file");
            return;
        }
        Speak(CountedText("Exported %d subscriptions", {static_cast<int>(SubscriptionList().size())}));
    }

    // ---- Episodes ----
    enum class Load { Loaded, Failed, Closed };
    // Clears the list, the stored episodes and the description first, so a failed or ended load
    // leaves nothing of the previous feed; ParseFeed runs with no credentials and its episodes
    // reach State only on success.
    Load loadEpisodes(const std::string& feedUrl) {
        episodes_->Clear();
        State().episodes.clear();
        preview_->Clear();
        // Forgets the last posted caret so the first row of the new list counts as a move.
        lastCaret_ = -1;
        Say("Loading episodes");
        std::string title;
        std::vector<Episode> episodes;
        FetchDiagnostics diagnostics;
        bool ok = false;
        if (!waitFor([&] { ok = ParseFeed(feedUrl, title, episodes, "", "", &diagnostics); })) return Load::Closed;
        if (!ok) {
            Say("Failed to load episodes");
            // The report is built from what ParseFeed wrote into diagnostics, the reason line
            // first.
            ShowReport(this, "Podcast Load Failed", FormatFetchReport(feedUrl, diagnostics));
            return Load::Failed;
        }
        State().episodes = std::move(episodes);
        wxArrayString lines;
        for (const Episode& e : State().episodes) lines.Add(Wx(EpisodeListLine(e)));
        episodes_->Set(lines);
        if (!lines.empty()) {
            // Reset just before the caret is placed so exactly one preview is posted for row 0: by
            // the caret signal from SetListCaret, or else by the call below, which returns early
            // when the signal already set lastCaret_ to 0.
            lastCaret_ = -1;
            SetListCaret(episodes_, 0);
            requestPreview();  // once: the caret's own signal may have asked already
        }
        Speak(CountedText("%d episodes", {static_cast<int>(State().episodes.size())}));
        return Load::Loaded;
    }

    // The caret moved (a key, the mouse, the list filled): the notes follow it.
    void requestPreview() {
        const int caret = ListCaret(episodes_);
        // Repeated signals for the same row post nothing, e.g. a click on the row that already
        // holds the caret.
        if (caret == lastCaret_) return;
        lastCaret_ = caret;
        Post(EpisodePreview{caret < 0 ? -1 : caret});
    }

    void showEpisodePreview(int index) {
        const auto& episodes = State().episodes;
        // The index was taken when the message was posted; a load since then may have emptied the
        // episodes, and an index out of range only clears the box.
        if (index < 0 || index >= static_cast<int>(episodes.size())) {
            preview_->Clear();
            return;
        }
        // ChangeValue replaces the text without sending a text-changed event; the CRs are removed
        // for GTK before display.
        preview_->ChangeValue(Wx(WithLineFeeds(DescriptionPreview(episodes[static_cast<size_t>(index)].description))));
        caretToTop();
    }

    // Insertion point, an empty selection and scrolling all go to position 0, so reading starts at
    // the first line.
    void caretToTop() {
        preview_->SetInsertionPoint(0);
        preview_->SetSelection(0, 0);
        preview_->ShowPosition(0);
    }

    std::vector<int> selectedEpisodes() const {
        wxArrayInt rows;
        episodes_->GetSelections(rows);
        std::vector<int> out(rows.begin(), rows.end());
        // Sorted so the playlist follows list order, e.g. selected rows 5 and 2 play as 2, then 5.
        std::sort(out.begin(), out.end());
        return out;
    }

    void playSelectedEpisodes() {
        std::vector<std::string> urls;
        for (const int i : selectedEpisodes())
            if (i >= 0 && i < static_cast<int>(State().episodes.size()))
                urls.push_back(State().episodes[static_cast<size_t>(i)].url);
        if (urls.empty()) return;
        // Counted before urls is moved into the playlist.
        const int count = static_cast<int>(urls.size());
        ReplacePlaylistAndStart(core_, std::move(urls), 0);
        if (count > 1) Speak(CountedText("Playing %d episodes", {count}));
        else Say("Playing");
    }

    void playCaretEpisode() {
        const int caret = ListCaret(episodes_);
        if (caret < 0 || caret >= static_cast<int>(State().episodes.size())) return;
        // A one-entry playlist of the caret's episode, started at its first entry.
        ReplacePlaylistAndStart(core_, {State().episodes[static_cast<size_t>(caret)].url}, 0);
        Say("Playing");
    }

    // currentFeedName may be empty when no subscription was opened or it was removed.
    void downloadSelected() { Speak(DownloadSelectedEpisodes(downloads_, core_.settings, State().episodes, selectedEpisodes(), currentFeedName())); }
    void downloadAll() { Speak(DownloadAllEpisodes(downloads_, core_.settings, State().episodes, currentFeedName())); }

    // ---- Search ----
    void search() {
        // Left counts characters of the wx string, then the term goes to UTF-8; an empty query
        // does nothing and says nothing.
        const std::string term = query_->GetValue().Left(kMaxSearchChars).utf8_string();
        if (term.empty()) return;
        Say("Searching");
        results_->Clear();
        State().results.clear();
        std::vector<PodcastSearchResult> found;
        HttpFailure failure;
        bool ok = false;
        // An ended wait means the dialog is closing, so nothing is spoken.
        if (!waitFor([&] { ok = SearchPodcasts(term, found, &failure); })) return;
        if (!ok) {
            Speak(NothingFoundText(Translate("No results"), Translate("Could not reach the podcast directory:"), failure));
            return;
        }
        // Results are kept only after a successful search; a failure leaves the list and State
        // empty.
        State().results = std::move(found);
        wxArrayString lines;
        for (const PodcastSearchResult& r : State().results) lines.Add(Wx(SearchResultLine(r)));
        results_->Set(lines);
        results_->SetSelection(0);
        results_->SetFocus();
        Speak(CountedText("%d results", {static_cast<int>(State().results.size())}));
    }

    const PodcastSearchResult* selectedResult() const {
        const int i = results_->GetSelection();
        const auto& results = State().results;
        return i >= 0 && i < static_cast<int>(results.size()) ? &results[static_cast<size_t>(i)] : nullptr;
    }

    // Plays the first episode of the result's feed without subscribing or touching the episode
    // list; ParseFeed's answer is ignored, and only an empty episode list counts as failure.
    void previewResult() {
        const PodcastSearchResult* r = selectedResult();
        if (!r) return;
        const std::string feedUrl = r->feedUrl;
        Say("Loading preview");
        std::string title;
        std::vector<Episode> episodes;
        if (!waitFor([&] { ParseFeed(feedUrl, title, episodes, "", "", nullptr); })) return;
        if (episodes.empty()) {
            Say("No episodes found");
            return;
        }
        ReplacePlaylistAndStart(core_, {episodes.front().url}, 0);
        Say("Playing");
    }

    void subscribeToResult() {
        const PodcastSearchResult* r = selectedResult();
        if (!r) {
            Say("Select a podcast first");
            return;
        }
        const SubscribeOutcome outcome = Subscribe(r->name, r->feedUrl);
        // The subscription rows are rebuilt only when a feed was added, keeping the selected row
        // where it was.
        if (outcome.added) refillSubscriptions(subscriptions_->GetSelection());
        Speak(outcome.spoken);
    }

    void addByUrl() {
        // Nothing is done when the address dialog gives no answer.
        const std::optional<AddPodcastAnswer> answer = AskForPodcast(this);
        if (!answer) return;
        Say("Fetching feed");
        FeedCheck check;
        // The credentials are used for this check only; the report below names the address as
        // typed.
        if (!waitFor([&] { check = CheckFeed(answer->url, answer->userName, answer->password); })) return;
        if (!check.ok) {
            Say("Failed to fetch feed");
            ShowReport(this, "Podcast Fetch Failed", FormatFetchReport(answer->url, check.diagnostics));
            return;
        }
        // The feed is added with the result of the check just made.
        const SubscribeOutcome outcome = AddCheckedFeed(answer->url, check);
        if (outcome.added) refillSubscriptions(subscriptions_->GetSelection());
        Speak(outcome.spoken);
    }

    void importOpml() {
        wxFileDialog open(this, Tr("Import OPML"), wxEmptyString, wxEmptyString,
                          Tr("OPML Files (*.opml;*.xml)") + "|*.opml;*.xml|" + Tr("All Files (*.*)") + "|*",
                          wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (open.ShowModal() != wxID_OK) return;
        const std::string path = open.GetPath().utf8_string();
        // Read, named and stored on a worker, in one transaction: a big list
        // neither freezes the dialog nor is half kept when Escape ends it.
        Say("Importing feeds");
        ImportOutcome outcome;
        // RunNetworkWait is called directly rather than through waitFor so that the import's
        // outcome is spoken even when the wait is ended; the cancel token lets the import see that
        // ending.
        const WaitResult waited = RunNetworkWait([&] { outcome = ImportOpmlFile(path, CurrentCancelToken()); });
        Speak(outcome.spoken);
        if (waited == WaitResult::Cancelled) {
            EndModal(wxID_CLOSE);
            return;
        }
        // As in the constructor, subscriptions are reloaded before the rows are rebuilt; nothing
        // is redone when no feed was imported.
        if (outcome.imported > 0) {
            ReloadSubscriptions();
            refillSubscriptions(subscriptions_->GetSelection());
        }
    }

    // Two tabs: the next one either way; its first control takes the focus.
    void switchTab() {
        // With two pages, toggling 0 and 1 covers both directions.
        notebook_->SetSelection(notebook_->GetSelection() == 0 ? 1 : 0);
        if (searchTabActive()) query_->SetFocus();
        else subscriptions_->SetFocus();
    }

    // ---- Keys ----
    void onKey(wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        const int mods = e.GetModifiers();
        // Enter counts only with no modifier held, from either Enter key.
        const bool enter = (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && mods == wxMOD_NONE;
        wxWindow* focus = FindFocus();
        // Any nonzero direction switches, since with two tabs both directions lead to the other
        // page.
        if (TabSwitchDirection(key, mods) != 0) return switchTab();
        // Enter on a list with a selection arrives as its double-click.
        if (focus == subscriptions_) {
            if (key == WXK_DELETE && mods == wxMOD_NONE) return unsubscribe();
            if (key == WXK_UP && mods == wxMOD_CONTROL) return moveSubscription(-1);
            if (key == WXK_DOWN && mods == wxMOD_CONTROL) return moveSubscription(+1);
        } else if (focus == query_ && enter) {
            return search();
        }
        // F5 on the subscriptions tab reloads the selected subscription, which may differ from the
        // feed whose episodes are shown.
        if (key == WXK_F5 && mods == wxMOD_NONE && !searchTabActive()) return refresh();
        if (key == WXK_ESCAPE && mods == wxMOD_NONE) {
            EndModal(wxID_CLOSE);
            return;
        }
        // Keys not handled here go on to the focused control, so Enter on a list still turns into
        // its double-click and Tab still moves the focus.
        e.Skip();
    }

    Core& core_;
    DownloadQueue& downloads_;
    wxNotebook* notebook_ = nullptr;
    wxListBox* subscriptions_ = nullptr;
    wxListBox* episodes_ = nullptr;
    wxTextCtrl* preview_ = nullptr;
    wxWindow* searchPage_ = nullptr;
    wxTextCtrl* query_ = nullptr;
    wxListBox* results_ = nullptr;
    // The caret row last posted for a preview; -1 when none was posted since the last reset.
    int lastCaret_ = -1;
    // Optional so it can be built in the constructor after build() has made query_.
    std::optional<SelectAfterFocus> selecting_;
};

}  // namespace

// The dialog lives on the stack for one modal run, while the static state it filled stays until
// the next opening resets it.
void ShowPodcastsDialog(wxWindow* owner, Core& core, DownloadQueue& downloads) {
    PodcastsDialog dialog(owner, core, downloads);
    dialog.ShowModal();
}

}  // namespace tav
