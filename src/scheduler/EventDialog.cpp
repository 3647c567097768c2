/*
 * Shows a modal dialog that adds a new scheduled event or edits an existing one. The constructor
 * calls build to create and bind the controls, then fill to load them from the edited event or
 * from defaults. fill must come after build because it writes into those controls. The OK button
 * runs save, which checks the fields, puts a ScheduledEvent together and writes it through
 * UpdateScheduledEvent or AddScheduledEvent. Only when that write succeeds does it set saved_ and
 * end the dialog; ShowEventDialog returns saved_. The date and time are held as a WallTime,
 * converted to and from an instant with WallTimeOf and InstantOf, and the day field is limited to
 * the days of the chosen month.
 */
#include "scheduler/EventDialog.h"

#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/Accessibility.h"
#include "i18n/Translate.h"
#include "playlist/Playlist.h"
#include "ui/DialogAccess.h"
#include "ui/WxText.h"
#include "scheduler/LocalTime.h"
#include "scheduler/Scheduler.h"

namespace tav {

namespace {

// Each Bind call in build uses one of these ids to route an event from a single control to its
// handler.
enum {
    kIdEventDialog = 880,
    kIdName = 881,
    kIdAction = 882,
    kIdSource = 883,
    kIdFile = 884,
    kIdBrowse = 885,
    kIdRadio = 886,
    kIdDate = 887,   // the year; month and day follow
    kIdTime = 888,   // the hour; the minute follows
    kIdRepeat = 889,
    kIdEnabled = 890,
    kIdDuration = 891,
    kIdStop = 892,
    kIdMonth = 893,
    kIdDay = 894,
    kIdMinute = 895,
};

// Both limits are set on the text fields and applied again with Left in save.
constexpr size_t kNameChars = 255;
constexpr size_t kPathChars = 4095;

// A choice's index is the stored integer. In fill, the second argument of each Clamp equals the
// size of the matching array. "Radio" must stay at the index that equals kSourceRadio, because
// selections are compared with it.
const char* const kActions[] = {"Playback", "Recording", "Both"};
const char* const kSources[] = {"File", "Radio"};
// These indices are the repeat types that Scheduler compares against kRepeatOnce through
// kRepeatMonthly.
const char* const kRepeats[] = {"Once", "Daily", "Weekly", "Weekdays", "Weekends", "Monthly"};
const char* const kStops[] = {"Both", "Playback only", "Recording only"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
// The filter is framed by '|' so it slots between the translated "All Supported" description and
// the next pair, giving "All Supported|*.mp3;...|All Files (*.*)|*.*".
const char* const kAudioFilter =
    "|*.mp3;*.wav;*.ogg;*.oga;*.flac;*.m4a;*.m4b;*.wma;*.aac;*.opus;*.aiff;*.ape;*.wv;*.mid;*.midi|";

template <size_t N>
wxChoice* Choice(wxWindow* parent, int id, const char* const (&items)[N]) {
    auto* choice = new wxChoice(parent, id);
    for (const char* item : items) choice->Append(Tr(item));
    // Selecting the first item means a new event never reads a selection of -1 from these choices.
    choice->SetSelection(0);
    return choice;
}

// A stored value outside the list falls back to the first item: Clamp(7, 6) and Clamp(-1, 3) both
// give 0.
int Clamp(int value, int count) { return value >= 0 && value < count ? value : 0; }

class EventDialog : public wxDialog {
public:
    EventDialog(wxWindow* owner, const ScheduledEvent* edit, const Playlist& playlist)
        : wxDialog(owner, kIdEventDialog, Tr(edit ? "Edit Scheduled Event" : "Add Scheduled Event")),
          edit_(edit),
          playlist_(playlist) {
        build();
        fill();
        MarkAsDialog(this);
        PressDefaultOnEnterInDropDowns(this);
        CentreOnParent();
        name_->SetFocus();
        // This runs last, once every control exists and the focus has been placed.
        selecting_.emplace(std::initializer_list<wxWindow*>{name_, file_});
    }

    bool saved() const { return saved_; }

private:
    // Each label is made right before its control (a statement before it),
    // so the label names the control and its letter reaches it.
    wxStaticText* label(wxFlexGridSizer* grid, const char* text) {
        auto* made = new wxStaticText(this, wxID_ANY, Tr(text));
        grid->Add(made, 0, wxALIGN_CENTER_VERTICAL);
        return made;
    }
    template <typename T>
    static T* put(wxFlexGridSizer* grid, T* control, int flags = wxEXPAND) {
        grid->Add(control, 0, flags);
        return control;
    }
    wxSpinCtrl* spin(int id, int min, int max, long style = wxSP_ARROW_KEYS) {
        return new wxSpinCtrl(this, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style, min, max, min);
    }

    void build() {
        // Two columns, a label and then its control; only the control column stretches.
        auto* grid = new wxFlexGridSizer(2, 6, 8);
        grid->AddGrowableCol(1);
        label(grid, "&Name:");
        name_ = put(grid, new wxTextCtrl(this, kIdName, wxEmptyString, wxDefaultPosition, wxSize(300, -1)));
        name_->SetMaxLength(kNameChars);
        label(grid, "&Action:");
        action_ = put(grid, Choice(this, kIdAction, kActions));
        label(grid, "&Source:");
        source_ = put(grid, Choice(this, kIdSource, kSources));

        fileLabel_ = label(grid, "&File:");
        // The file field is not passed to put, because it shares one grid cell with the browse
        // button in a horizontal row.
        file_ = new wxTextCtrl(this, kIdFile);
        file_->SetMaxLength(kPathChars);
        browse_ = new wxButton(this, kIdBrowse, "...", wxDefaultPosition, wxSize(40, -1));
        // The button only shows "...", so it is given a spoken name separately.
        SetAccessibleName(browse_, Translate("Browse..."));
        auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
        fileRow->Add(file_, 1, wxRIGHT, 4);
        fileRow->Add(browse_, 0);
        grid->Add(fileRow, 0, wxEXPAND);
        radioLabel_ = label(grid, "Radio s&tation:");
        radio_ = put(grid, new wxChoice(this, kIdRadio));

        // The date and the time in labelled fields a screen reader reads one
        // by one; the arrow keys step them.
        label(grid, "&Year:");
        // A spin control starts at its minimum, 1970 here, until fill sets the real value.
        year_ = put(grid, spin(kIdDate, 1970, 2199), 0);
        label(grid, "&Month:");
        month_ = put(grid, Choice(this, kIdMonth, kMonths), 0);
        label(grid, "&Day:");
        day_ = put(grid, spin(kIdDay, 1, 31), 0);
        label(grid, "&Hour:");
        // With wrap, the arrow keys step the hour from 23 back to 0 and the minute from 59 back to
        // 0.
        hour_ = put(grid, spin(kIdTime, 0, 23, wxSP_ARROW_KEYS | wxSP_WRAP), 0);
        label(grid, "M&inute:");
        minute_ = put(grid, spin(kIdMinute, 0, 59, wxSP_ARROW_KEYS | wxSP_WRAP), 0);

        label(grid, "&Repeat:");
        repeat_ = put(grid, Choice(this, kIdRepeat, kRepeats));
        // The empty cell fills the label column, so the check box lands in the control column.
        grid->AddSpacer(0);
        enabled_ = put(grid, new wxCheckBox(this, kIdEnabled, Tr("&Enabled")), 0);
        label(grid, "D&uration (minutes, 0 = no limit):");
        // 0 is stored as is; fire arms the end timer only when the duration is above 0.
        duration_ = put(grid, spin(kIdDuration, 0, 99999), 0);
        label(grid, "Sto&p action:");
        stop_ = put(grid, Choice(this, kIdStop, kStops));

        wxSizer* buttons = OkCancelRow(this);

        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(grid, 1, wxEXPAND | wxALL, 12);
        sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
        SetSizer(sizer);

        Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { showSourceControls(); }, kIdSource);
        Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { limitDay(); }, kIdMonth);
        Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { limitDay(); }, kIdDate);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { browse(); }, kIdBrowse);
        // This handler does not skip the event, so pressing OK does not close the dialog by
        // itself. The dialog stays open after a warning or a failed write, and only save's
        // EndModal closes it.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save(); }, wxID_OK);
        // The drop-downs are named when the dialog initialises. Skip lets the dialog's own init
        // handling run as well.
        Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
            nameDropDowns();
            e.Skip();
        });
    }

    void nameDropDowns() {
        // The names come from the same label texts as the visible labels, so a screen reader
        // speaks the same words the user sees.
        const std::pair<wxWindow*, const char*> named[] = {
            {action_, "&Action:"}, {source_, "&Source:"}, {radio_, "Radio s&tation:"},
            {month_, "&Month:"},   {repeat_, "&Repeat:"}, {stop_, "Sto&p action:"}};
        for (const auto& [control, label] : named) NameDropDown(control, LabelName(Translate(label)));
    }

    void fill() {
        favorites_ = ListRadioFavorites();
        for (const RadioFavorite& f : favorites_) radio_->Append(Wx(f.name));
        // An empty list could not take the focus and would say nothing: it
        // says why it is empty. Saving with it is refused as with no station.
        if (favorites_.empty()) radio_->Append(Tr("No favorite stations"));
        // This selects either the first station or the "No favorite stations" placeholder.
        radio_->SetSelection(0);
        enabled_->SetValue(true);
        WallTime when;
        if (edit_) {
            name_->ChangeValue(Wx(edit_->name));
            action_->SetSelection(Clamp(edit_->action, 3));
            source_->SetSelection(Clamp(edit_->sourceType, 2));
            if (edit_->sourceType == kSourceRadio) {
                // A station that is no longer a favourite: none selected.
                if (!favorites_.empty()) radio_->SetSelection(wxNOT_FOUND);
                // If several favourites share the id, the last match wins; if none matches, the
                // list stays unselected.
                for (size_t i = 0; i < favorites_.size(); ++i)
                    if (favorites_[i].id == edit_->radioStationId) radio_->SetSelection(static_cast<int>(i));
            } else {
                file_->ChangeValue(Wx(edit_->sourcePath));
            }
            // Stored instants go through WallTimeOf, so a time in a skipped or repeated hour reads
            // back as the wall time that was entered.
            when = WallTimeOf(edit_->scheduledTime);
            repeat_->SetSelection(Clamp(edit_->repeatType, 6));
            enabled_->SetValue(edit_->enabled);
            duration_->SetValue(std::max(0, edit_->duration));
            stop_->SetSelection(Clamp(edit_->stopAction, 3));
        } else {
            // By default a new event is one hour after the scheduler's clock, which may be the
            // test clock.
            when = WallTimeOf(SchedulerNow() + 3600);
            const Playlist& pl = playlist_;
            // The current entry is used only when the playlist's index is valid; otherwise the
            // file field stays empty.
            if (pl.validIndex(pl.current)) file_->ChangeValue(Wx(pl.entries[static_cast<size_t>(pl.current)]));
        }
        year_->SetValue(when.year);
        month_->SetSelection(when.month - 1);
        // This sets the day range for the loaded year and month before the day is written, so a
        // February date gets a range of 1 to 28 or 29.
        limitDay();
        day_->SetValue(when.day);
        hour_->SetValue(when.hour);
        minute_->SetValue(when.minute);
        showSourceControls();
    }

    // The file controls while the source is a file, the station otherwise.
    void showSourceControls() {
        // The selection index is compared directly with the stored source type.
        const bool radio = source_->GetSelection() == kSourceRadio;
        for (wxWindow* w : {static_cast<wxWindow*>(fileLabel_), static_cast<wxWindow*>(file_),
                            static_cast<wxWindow*>(browse_)})
            w->Show(!radio);
        radioLabel_->Show(radio);
        radio_->Show(radio);
        // Layout and then Fit, so the dialog shrinks or grows with the hidden or shown row.
        Layout();
        Fit();
    }

    void limitDay() {
        // For example, DaysInMonth(2023, 2) is 28, so a day of 31 becomes 28 and the range becomes
        // 1 to 28.
        const int days = DaysInMonth(year_->GetValue(), month_->GetSelection() + 1);
        const int day = std::min(day_->GetValue(), days);
        day_->SetRange(1, days);
        day_->SetValue(day);
    }

    void browse() {
        wxFileDialog open(this, Tr("Select Audio File"), wxEmptyString, wxEmptyString,
                          Tr("All Supported") + kAudioFilter + Tr("All Files (*.*)") + "|*.*",
                          wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        // Cancelling keeps the current text. The focus goes back to the field either way.
        if (open.ShowModal() == wxID_OK) file_->ChangeValue(open.GetPath());
        file_->SetFocus();
    }

    // After the user dismisses the box, the focus moves to the control that needs fixing.
    void warn(const char* text, wxWindow* focus) {
        wxMessageDialog box(this, Tr(text), Tr("Add Schedule"), wxOK | wxICON_WARNING);
        box.ShowModal();
        focus->SetFocus();
    }

    void save() {
        ScheduledEvent e;
        // Keeping the id makes the update write the same event, and keeping lastRun stops an edit
        // from losing the time it last ran.
        if (edit_) {
            e.id = edit_->id;
            e.lastRun = edit_->lastRun;
        }
        e.name = name_->GetValue().Left(kNameChars).utf8_string();
        if (e.name.empty()) return warn("Please enter a name.", name_);
        e.action = action_->GetSelection();
        e.sourceType = source_->GetSelection();
        if (e.sourceType == kSourceRadio) {
            const int station = radio_->GetSelection();
            // With no favourites, the placeholder sits at index 0 while favorites_ is empty, so it
            // fails this check. An unselected list (wxNOT_FOUND, -1) fails it too.
            if (station < 0 || station >= static_cast<int>(favorites_.size()))
                return warn("Please select a radio station.", radio_);
            // The station's address now; later edits of the favourite leave the event alone.
            e.sourcePath = favorites_[static_cast<size_t>(station)].url;
            e.radioStationId = favorites_[static_cast<size_t>(station)].id;
        } else {
            e.sourcePath = file_->GetValue().Left(kPathChars).utf8_string();
            if (e.sourcePath.empty()) return warn("Please select a file.", file_);
            // A file event carries station id 0.
            e.radioStationId = 0;
        }
        // limitDay has already kept the day within the month. InstantOf resolves repeated or
        // skipped hours.
        e.scheduledTime = InstantOf(WallTime{year_->GetValue(), month_->GetSelection() + 1, day_->GetValue(),
                                             hour_->GetValue(), minute_->GetValue()});
        e.repeatType = repeat_->GetSelection();
        e.enabled = enabled_->GetValue();
        e.duration = std::max(0, duration_->GetValue());
        e.stopAction = stop_->GetSelection();
        // A negative result from AddScheduledEvent counts as a failure.
        const bool ok = edit_ ? UpdateScheduledEvent(e) : AddScheduledEvent(e) >= 0;
        if (!ok) {
            wxMessageDialog box(this, Tr(edit_ ? "Failed to update scheduled event." : "Failed to add scheduled event."),
                                Tr(edit_ ? "Edit Schedule" : "Add Schedule"), wxOK | wxICON_ERROR);
            box.ShowModal();
            return;
        }
        // saved_ is set before EndModal so that ShowEventDialog reads true once the modal loop
        // returns.
        saved_ = true;
        EndModal(wxID_OK);
    }

    const ScheduledEvent* edit_;
    const Playlist& playlist_;
    wxTextCtrl* name_ = nullptr;
    wxChoice* action_ = nullptr;
    wxChoice* source_ = nullptr;
    wxStaticText* fileLabel_ = nullptr;
    wxTextCtrl* file_ = nullptr;
    wxButton* browse_ = nullptr;
    wxStaticText* radioLabel_ = nullptr;
    wxChoice* radio_ = nullptr;
    wxSpinCtrl* year_ = nullptr;
    wxChoice* month_ = nullptr;
    wxSpinCtrl* day_ = nullptr;
    wxSpinCtrl* hour_ = nullptr;
    wxSpinCtrl* minute_ = nullptr;
    wxChoice* repeat_ = nullptr;
    wxCheckBox* enabled_ = nullptr;
    wxSpinCtrl* duration_ = nullptr;
    wxChoice* stop_ = nullptr;
    // While favourites exist, index i of radio_ is favorites_[i].
    std::vector<RadioFavorite> favorites_;
    std::optional<SelectAfterFocus> selecting_;
    bool saved_ = false;
};

}  // namespace

// Cancelling or closing the dialog leaves saved_ false, so the function returns false.
bool ShowEventDialog(wxWindow* owner, const ScheduledEvent* edit, const Playlist& playlist) {
    EventDialog dialog(owner, edit, playlist);
    dialog.ShowModal();
    return dialog.saved();
}

}  // namespace tav
