/*
 * Shows the Internet Radio dialog, a modal notebook with a Favorites tab and a Search tab. The
 * Favorites tab re-reads the list from the database into list_, whose rows match the list box one
 * for one. Its handlers call the Favorites operations for play, remove, edit, move, copy, add,
 * import and export. The Search tab runs a directory search or stream lookup through
 * RunNetworkWait, keeps the results in found_ beside the results list box, and closes the whole
 * dialog when that wait is cancelled. Every key passes through onKey first, and the country
 * choices are filled when the country list arrives.
 */
#include "radio/RadioDialog.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/Accessibility.h"
#include "platform/UiThread.h"
#include "i18n/Translate.h"
#include "ui/NetworkWait.h"
#include "platform/Paths.h"
#include "playlist/Core.h"
#include "playlist/Playlist.h"
#include "radio/CountryList.h"
#include "ui/DialogAccess.h"
#include "radio/Favorites.h"
#include "radio/StationDialog.h"
#include "ui/NothingFound.h"
#include "ui/WxText.h"
#include "radio/StationSearch.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Database.h"

namespace tav {

namespace {

// Fixed window ids, used to bind the buttons, the list double-clicks and the source choice to
// their handlers.
enum {
    kIdRadioDialog = 850,
    kIdNotebook = 851,
    kIdFavoritesList = 852,
    kIdAdd = 853,
    kIdImport = 854,
    kIdSearchEdit = 855,
    kIdSearch = 856,
    kIdResults = 857,
    kIdAddToFavorites = 858,
    kIdSource = 859,
    kIdExport = 863,
    kIdCountry = 864,
};

// The same cut is applied to the country box's text before it is searched for or kept across a
// refill.
constexpr size_t kMaxQueryChars = 255;
// Searching treats this text, translated or in English, as no country filter.
const char* const kAnyCountry = "(Any)";
// The directory names are names, not words to translate.
const char* const kSources[] = {"RadioBrowser", "TuneIn", "iHeartRadio"};

void Say(const char* english) { Speak(Translate(english)); }
// Only the first "%d" is replaced, and a translation without one is returned as it is. Example:
// "Found %d stations" with 12 gives "Found 12 stations".
std::string WithCount(const char* english, int count) {
    std::string text = Translate(english);
    const size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(count));
    return text;
}

void CopyToClipboard(const std::string& text) {
    // When the clipboard cannot be opened, nothing is copied and no error is raised.
    if (!wxTheClipboard->Open()) return;
    // The clipboard takes ownership of the data object, so it is not deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(Wx(text)));
    wxTheClipboard->Flush();  // stays after the program ends
    wxTheClipboard->Close();
}

// Each handler works on the selection of the list box that holds the focus and speaks its result.
class RadioDialog : public wxDialog {
public:
    RadioDialog(wxWindow* owner, Core& core)
        : wxDialog(owner, kIdRadioDialog, Tr("Internet Radio"), wxDefaultPosition, wxSize(560, 420),
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          core_(core) {
        build();
        MarkAsDialog(this);
        // The handler captures this, so the destructor stops the routing before the dialog goes
        // away.
        RouteToDialog<msg::CountryListReady>([this](const msg::CountryListReady&) { refillCountries(); });
        // When the names are already loaded, no message will come, so the box is filled at once.
        if (CountriesLoaded()) refillCountries();
        else StartCountryLoad();  // a failed start leaves it to the next opening
        // Selects the first station, or nothing when there are none.
        refillFavorites(0);
        favorites_->SetFocus();
        CentreOnParent();
        // Made last, once both controls exist.
        selecting_.emplace(std::initializer_list<wxWindow*>{query_, country_});
    }
    ~RadioDialog() override { StopRoutingToDialog<msg::CountryListReady>(); }

private:
    void build() {
        notebook_ = new wxNotebook(this, kIdNotebook);
        buildFavoritesPage();
        buildSearchPage();
        FinishTabbedDialog(this, notebook_, 400, 300);

        // A char hook sees keys before the focused control does, so Enter, Delete and Escape reach
        // onKey even inside the list boxes and the text field.
        Bind(wxEVT_CHAR_HOOK, &RadioDialog::onKey, this);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { addFavorite(); }, kIdAdd);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { importFavorites(); }, kIdImport);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { exportFavorites(); }, kIdExport);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { search(); }, kIdSearch);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { addResultToFavorites(); }, kIdAddToFavorites);
        Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { playFavorite(); }, kIdFavoritesList);
        Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { playResult(); }, kIdResults);
        Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { showCountryForSource(); }, kIdSource);
        // Changing tab re-checks whether the country row should show; Skip lets the notebook
        // finish its own handling.
        Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
            showCountryForSource();
            e.Skip();
        });
        // The names are set when the dialog is initialised, after all controls are built; Skip
        // keeps the default initialisation.
        Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
            nameDropDowns();
            e.Skip();
        });
    }

    void buildFavoritesPage() {
        auto* page = new wxPanel(notebook_);
        auto* label = new wxStaticText(page, wxID_ANY, Tr("Fa&vorite stations:"));
        favorites_ = new wxListBox(page, kIdFavoritesList, wxDefaultPosition, wxSize(-1, 200));
        LetTheListTakeFocus(favorites_);
        auto* add = new wxButton(page, kIdAdd, Tr("&Add..."));
        auto* import = new wxButton(page, kIdImport, Tr("&Import..."));
        auto* exportButton = new wxButton(page, kIdExport, Tr("&Export..."));
        // Made after the buttons, so it labels none of them: screen readers
        // read it once with the dialog, as they read the podcasts' keys.
        auto* hint = new wxStaticText(page, wxID_ANY, Tr("Enter = play, Delete = remove, Escape = close"));
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        // The stretch spacer pushes the three buttons to the right edge.
        buttons->AddStretchSpacer();
        for (wxButton* b : {add, import, exportButton}) buttons->Add(b, 0, wxLEFT, 6);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 7);
        sizer->Add(favorites_, 1, wxEXPAND | wxALL, 7);
        sizer->Add(hint, 0, wxLEFT | wxRIGHT | wxBOTTOM, 7);
        sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 7);
        page->SetSizer(sizer);
        // Added with select set to true, so the dialog opens on Favorites.
        notebook_->AddPage(page, Tr("Favorites"), true);
    }

    void buildSearchPage() {
        auto* page = new wxPanel(notebook_);
        auto* sourceLabel = new wxStaticText(page, wxID_ANY, Tr("So&urce:"));
        source_ = new wxChoice(page, kIdSource);
        // Item order matters: search maps index 1 to TuneIn, 2 to iHeartRadio and anything else to
        // Radio Browser.
        for (const char* s : kSources) source_->Append(s);
        source_->SetSelection(0);
        auto* queryLabel = new wxStaticText(page, wxID_ANY, Tr("&Keywords:"));
        query_ = new wxTextCtrl(page, kIdSearchEdit, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_PROCESS_ENTER);
        query_->SetMaxLength(kMaxQueryChars);
        auto* searchButton = new wxButton(page, kIdSearch, Tr("&Search"));
        countryLabel_ = new wxStaticText(page, wxID_ANY, Tr("Cou&ntry:"));
        // The box is sorted and editable, so a country can be typed as well as chosen.
        country_ = new wxComboBox(page, kIdCountry, wxEmptyString, wxDefaultPosition, wxSize(220, -1), 0, nullptr,
                                  wxCB_DROPDOWN | wxCB_SORT);
        country_->Append(Tr(kAnyCountry));
        country_->SetSelection(0);
        auto* resultsLabel = new wxStaticText(page, wxID_ANY, Tr("S&tations:"));
        results_ = new wxListBox(page, kIdResults, wxDefaultPosition, wxSize(-1, 160));
        LetTheListTakeFocus(results_);
        auto* addButton = new wxButton(page, kIdAddToFavorites, Tr("Add to &Favorites"));
        auto* hint = new wxStaticText(page, wxID_ANY, Tr("Enter = play, Escape = close"));

        auto* top = new wxBoxSizer(wxHORIZONTAL);
        top->Add(sourceLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        top->Add(source_, 0, wxRIGHT, 8);
        top->Add(queryLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        top->Add(query_, 1, wxRIGHT, 8);
        top->Add(searchButton, 0);
        // Kept as a member; showCountryForSource hides the row's two controls rather than the row
        // itself.
        countryRow_ = new wxBoxSizer(wxHORIZONTAL);
        countryRow_->Add(countryLabel_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        countryRow_->Add(country_, 0);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(top, 0, wxEXPAND | wxALL, 7);
        sizer->Add(countryRow_, 0, wxLEFT | wxRIGHT, 7);
        sizer->Add(resultsLabel, 0, wxLEFT | wxRIGHT | wxTOP, 7);
        sizer->Add(results_, 1, wxEXPAND | wxALL, 7);
        sizer->Add(hint, 0, wxLEFT | wxRIGHT | wxBOTTOM, 7);
        sizer->Add(addButton, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 7);
        page->SetSizer(sizer);
        searchPage_ = page;
        notebook_->AddPage(page, Tr("Search"));
    }

    void nameDropDowns() {
        NameDropDown(source_, LabelName(Translate("So&urce:")));
        NameDropDown(country_, LabelName(Translate("Cou&ntry:")));
    }

    bool searchTabActive() const { return notebook_->GetCurrentPage() == searchPage_; }
    // No selection (-1) counts as Radio Browser, like index 0, which matches the default case in
    // search.
    bool radioBrowser() const { return source_->GetSelection() <= 0; }

    // The country is a Radio Browser filter; the other sources have none.
    void showCountryForSource() {
        const bool show = radioBrowser();
        countryLabel_->Show(show);
        country_->Show(show);
        // Layout re-runs the page sizer, so the hidden row's space goes to the other controls.
        searchPage_->Layout();
    }

    // ---- Favorites tab ----
    void refillFavorites(int select) {
        // list_ and the list box are rebuilt together from the database, so row i of the one is
        // element i of the other.
        list_ = ListRadioFavorites();
        wxArrayString lines;
        for (const RadioFavorite& f : list_) lines.Add(Wx(f.name));
        favorites_->Set(lines);
        if (list_.empty()) return;
        // The index is clamped to the new size: after the last of five stations, at index 4, is
        // removed, index 4 becomes 3.
        select = std::clamp(select, 0, static_cast<int>(list_.size()) - 1);
        favorites_->SetSelection(select);
    }

    const RadioFavorite* selectedFavorite() const {
        const int i = favorites_->GetSelection();
        // The pointer points into list_ and stays valid only until the next refillFavorites.
        return i >= 0 && i < static_cast<int>(list_.size()) ? &list_[static_cast<size_t>(i)] : nullptr;
    }

    void playFavorite() {
        if (const RadioFavorite* f = selectedFavorite()) PlayStation(core_, f->url);
    }

    void removeFavorite() {
        const RadioFavorite* f = selectedFavorite();
        if (!f) return;
        // Taken before the delete, so the refill selects the station that moves into this place,
        // or the new last one.
        const int at = favorites_->GetSelection();
        if (!DeleteRadioFavorite(f->id)) return;
        Say("Station removed");
        refillFavorites(at);
    }

    void editFavorite() {
        const RadioFavorite* f = selectedFavorite();
        if (!f) return;
        // Id and index are copied first because f points into list_, which the refill after the
        // edit replaces.
        const int at = favorites_->GetSelection();
        const int id = f->id;
        StationDialogResult r = ShowStationDialog(this, StationDialogMode::Edit, f->name, f->url);
        if (r.ok && EditFavorite(id, r.name, r.url)) {
            Say("Station updated");
            refillFavorites(at);
        }
        // Focus returns to the list whether or not the edit went through.
        favorites_->SetFocus();
    }

    void moveFavorite(int delta) {
        // MoveFavorite swaps within list_ and saves the order; a bad selection, or a move past
        // either end, returns nothing and changes nothing.
        auto moved = MoveFavorite(list_, favorites_->GetSelection(), delta);
        if (!moved) return;
        // Re-reads the saved order and selects the station at its new place before that place is
        // spoken.
        refillFavorites(moved->index);
        Speak(moved->spoken);
    }

    void copyFavorite() {
        if (const RadioFavorite* f = selectedFavorite()) {
            CopyToClipboard(f->url);
            Say("URL copied");
        }
    }

    void addFavorite() {
        std::string url;
        const Playlist& pl = core_.playlist;
        // The add dialog is offered the playing entry's address when that entry is a URL, and an
        // empty address otherwise.
        if (pl.validIndex(pl.current) && IsUrl(pl.entries[static_cast<size_t>(pl.current)]))
            url = pl.entries[static_cast<size_t>(pl.current)];
        // Only the ok flag is used here; on ok the list is re-read from the database.
        if (!ShowStationDialog(this, StationDialogMode::Add, "", url).ok) return;
        refillFavorites(favorites_->GetSelection());
        Say("Station added");
    }

    void importFavorites() {
        // The wildcard holds pairs of a description and its patterns, separated by '|'.
        wxFileDialog open(this, Tr("Import"), wxEmptyString, wxEmptyString,
                          Tr("Playlist Files") + "|*.m3u;*.m3u8;*.pls|" + Tr("M3U Playlists") + "|*.m3u;*.m3u8|" +
                              Tr("PLS Playlists") + "|*.pls|" + Tr("All Files (*.*)") + "|*",
                          wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (open.ShowModal() != wxID_OK) return;
        const std::string path = open.GetPath().utf8_string();
        // A big file takes a while: it is read and stored on a worker, and
        // Escape ends it with nothing added.
        Say("Importing stations");
        StationImport result;
        // The worker only fills result; CurrentCancelToken lets Escape during the wait stop the
        // import.
        const WaitResult waited = RunNetworkWait([&] { result = ImportStationsFile(path, CurrentCancelToken()); });
        // The outcome is spoken before a cancelled wait closes the dialog.
        if (result.cancelled) Say("Import cancelled");
        else if (result.added == 0) Say("No stations found to import");
        else Speak(WithCount("Imported %d stations", result.added));
        if (waited == WaitResult::Cancelled) {
            EndModal(wxID_CLOSE);
            return;
        }
        // The list is re-read only when something was added.
        if (result.added > 0) refillFavorites(favorites_->GetSelection());
    }

    void exportFavorites() {
        // list_ is what the list shows, so the export writes exactly the stations on screen, in
        // that order.
        if (list_.empty()) {
            Say("No favorites to export");
            return;
        }
        wxFileDialog save(this, Tr("Export"), wxEmptyString, "radio_favorites.m3u",
                          Tr("M3U Playlist") + "|*.m3u|" + Tr("All Files (*.*)") + "|*",
                          wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (save.ShowModal() != wxID_OK) return;
        std::string path = save.GetPath().utf8_string();
        // A name chosen without an extension gets ".m3u": "radio" becomes "radio.m3u".
        if (LowerExtension(path).empty()) path += ".m3u";
        if (!ExportFavorites(path, list_)) {
            Say("Failed to write file");
            return;
        }
        Speak(WithCount("Exported %d stations", static_cast<int>(list_.size())));
    }

    // ---- Search tab ----
    void refillCountries() {
        // Clear also empties the typed text, so the text is kept first and put back after the
        // names are appended.
        const wxString current = country_->GetValue().Left(kMaxQueryChars);
        country_->Clear();
        country_->Append(Tr(kAnyCountry));
        for (const std::string& name : CountryNames()) country_->Append(Wx(name));
        if (!current.empty()) country_->SetValue(current);
        else country_->SetSelection(0);
    }

    void search() {
        // Brings the country row in line with the source before the country is read.
        showCountryForSource();
        // The controls are read here on the UI thread; the worker lambda uses only these locals
        // and found.
        const std::string query = query_->GetValue().Left(kMaxQueryChars).utf8_string();
        std::string country;
        const int sourceIndex = source_->GetSelection();
        if (radioBrowser()) {
            country = country_->GetValue().Left(kMaxQueryChars).utf8_string();
            // Whether the box shows the translated "(Any)" or the English one, no country is sent.
            if (country == Translate(kAnyCountry) || country == kAnyCountry) country.clear();
        }
        if (query.empty() && country.empty()) {
            Say("Enter a search term");
            return;
        }
        // Old results are cleared first, so a stale list is not shown while the search runs.
        results_->Clear();
        found_.clear();
        Say("Searching");
        std::vector<StationResult> found;
        HttpFailure failure;
        const WaitResult waited = RunNetworkWait([&] {
            // The index picks the directory in the order of kSources.
            switch (sourceIndex) {
                case 1: SearchTuneIn(query, found, &failure); break;
                case 2: SearchIHeart(query, found, &failure); break;
                default: SearchRadioBrowser(query, country, found, &failure); break;
            }
        });
        // A cancelled wait closes the dialog, and whatever was found is dropped.
        if (waited == WaitResult::Cancelled) {
            EndModal(wxID_CLOSE);
            return;
        }
        found_ = std::move(found);
        // NothingFoundText gets failure, so an unreachable directory is told apart from a search
        // with no matches.
        if (found_.empty()) {
            Speak(NothingFoundText(Translate("No stations found"), Translate("Could not reach the station directory:"),
                                   failure));
            return;
        }
        wxArrayString lines;
        for (const StationResult& r : found_) lines.Add(Wx(StationLine(r)));
        results_->Set(lines);
        Speak(WithCount("Found %d stations", static_cast<int>(found_.size())));
        // The first result is selected and focused, so Enter plays it.
        results_->SetSelection(0);
        results_->SetFocus();
    }

    const StationResult* selectedResult() const {
        const int i = results_->GetSelection();
        return i >= 0 && i < static_cast<int>(found_.size()) ? &found_[static_cast<size_t>(i)] : nullptr;
    }

    // The address to play, copy or keep; "no streams" and a dismissed menu
    // are told apart, since only the first is reported.
    enum class UrlOutcome { Got, NoStreams, Dismissed, Closed };
    UrlOutcome resultUrl(const StationResult& r, std::string& url) {
        std::vector<StationStream> streams;
        // TuneIn and iHeartRadio results give a list of streams; other kinds resolve to a single
        // address.
        const bool list = r.kind == kStationTuneIn || r.kind == kStationIHeart;
        const WaitResult waited = RunNetworkWait([&] {
            if (list) streams = ListStationStreams(r);
            else url = ResolveStationUrl(r);
        });
        if (waited == WaitResult::Cancelled) {
            EndModal(wxID_CLOSE);
            return UrlOutcome::Closed;
        }
        // For a single address, an empty result means no stream. For a list, an empty list means
        // no stream, and an empty choice means the menu was dismissed.
        if (!list) return url.empty() ? UrlOutcome::NoStreams : UrlOutcome::Got;
        if (streams.empty()) return UrlOutcome::NoStreams;
        url = chooseStream(streams);
        return url.empty() ? UrlOutcome::Dismissed : UrlOutcome::Got;
    }

    // One stream plays at once; several are offered in a menu at the pointer.
    std::string chooseStream(const std::vector<StationStream>& streams) {
        if (streams.size() == 1) return streams[0].url;
        wxMenu menu;
        // Menu ids start at 1, so item i has id i+1, and any other reply counts as no choice.
        for (size_t i = 0; i < streams.size(); ++i) menu.Append(static_cast<int>(i + 1), Wx(streams[i].label));
        const int chosen = GetPopupMenuSelectionFromUser(menu);
        // Example: with three streams, picking the third item gives 3 and returns streams[2].url.
        // A dismissed menu gives wxID_NONE, which is outside 1 to 3, and an empty string.
        if (chosen < 1 || chosen > static_cast<int>(streams.size())) return {};
        return streams[static_cast<size_t>(chosen - 1)].url;
    }

    void playResult() {
        const StationResult* r = selectedResult();
        if (!r) return;
        // The handler works on a copy of the result rather than on the element of found_.
        const StationResult result = *r;
        std::string url;
        switch (resultUrl(result, url)) {
            case UrlOutcome::Got: PlayStation(core_, url); break;
            // Dismissed and Closed say nothing: the user chose to stop, or the dialog is ending.
            case UrlOutcome::NoStreams: Say("Could not get stream URL"); break;
            default: break;
        }
    }

    void copyResult() {
        const StationResult* r = selectedResult();
        if (!r) return;
        const StationResult result = *r;
        std::string url;
        const UrlOutcome outcome = resultUrl(result, url);
        // A closed dialog gets no message; every outcome other than Got is reported.
        if (outcome == UrlOutcome::Closed) return;
        if (outcome != UrlOutcome::Got) {
            Say("Could not get stream URL");
            return;
        }
        CopyToClipboard(url);
        Say("URL copied");
    }

    void addResultToFavorites() {
        const StationResult* r = selectedResult();
        if (!r) {
            Say("Select a station first");
            return;
        }
        const StationResult result = *r;
        std::string url;
        switch (resultUrl(result, url)) {
            case UrlOutcome::Got:
                // A negative id from AddRadioFavorite means the station was not stored.
                if (AddRadioFavorite(result.name, url) < 0) {
                    Say("Failed to add station");
                } else {
                    // The Favorites tab is refilled now, so the new station shows when the user
                    // switches tabs.
                    refillFavorites(favorites_->GetSelection());
                    Say("Added to favorites");
                }
                break;
            case UrlOutcome::NoStreams: Say("Could not get stream URL"); break;
            default: break;
        }
    }

    // Two tabs: the next one either way. The first control of the new tab
    // takes the focus, as a click on the tab would leave it.
    void switchTab() {
        // With two tabs, either direction lands on the other one.
        notebook_->SetSelection(notebook_->GetSelection() == 0 ? 1 : 0);
        showCountryForSource();
        // Focus goes to the first control of the new tab.
        if (searchTabActive()) source_->SetFocus();
        else favorites_->SetFocus();
    }

    // ---- Keys ----
    void onKey(wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        const int mods = e.GetModifiers();
        // Enter counts only without modifiers, from either Enter key.
        const bool enter = (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && mods == wxMOD_NONE;
        wxWindow* focus = FindFocus();
        // Tab switching is checked before the focus, so it works from any control.
        if (TabSwitchDirection(key, mods) != 0) return switchTab();
        // Each key applies only in the control holding the focus; unmatched keys fall through to
        // the Escape check.
        if (focus == favorites_) {
            if (enter) return playFavorite();
            if (key == WXK_DELETE && mods == wxMOD_NONE) return removeFavorite();
            if (key == WXK_F2 && mods == wxMOD_NONE) return editFavorite();
            if (key == WXK_UP && mods == wxMOD_CONTROL) return moveFavorite(-1);
            if (key == WXK_DOWN && mods == wxMOD_CONTROL) return moveFavorite(+1);
            if (key == 'C' && mods == wxMOD_CONTROL) return copyFavorite();
        } else if (focus == results_) {
            if (enter) return playResult();
            if (key == 'C' && mods == wxMOD_CONTROL) return copyResult();
        } else if (focus == query_ && enter) {
            return search();
        }
        // Escape closes the dialog from anywhere, unless a branch above has already returned.
        if (key == WXK_ESCAPE && mods == wxMOD_NONE) {
            EndModal(wxID_CLOSE);
            return;
        }
        // Other keys go on to normal processing, so Tab, the arrows and typing still work.
        e.Skip();
    }

    // The dialog lives only inside ShowRadioDialog, so core must outlive that call.
    Core& core_;
    wxNotebook* notebook_ = nullptr;
    wxListBox* favorites_ = nullptr;
    wxWindow* searchPage_ = nullptr;
    wxChoice* source_ = nullptr;
    wxTextCtrl* query_ = nullptr;
    wxStaticText* countryLabel_ = nullptr;
    wxComboBox* country_ = nullptr;
    wxBoxSizer* countryRow_ = nullptr;
    wxListBox* results_ = nullptr;
    // Matches favorites_ row for row after each refillFavorites.
    std::vector<RadioFavorite> list_;
    // Matches results_ row for row, and is cleared at the start of each search.
    std::vector<StationResult> found_;
    std::optional<SelectAfterFocus> selecting_;
};

}  // namespace

void ShowRadioDialog(wxWindow* owner, Core& core) {
    // The dialog lives on the stack and is destroyed on return, which stops the country routing.
    RadioDialog dialog(owner, core);
    dialog.ShowModal();
}

}  // namespace tav
