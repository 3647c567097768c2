#pragma once
// The Options dialog as data: one row per control (id, tab, label, kind, the
// setting it edits). A control of a preference takes its key, range and text
// cap from that key's row of the settings schema. The rows drive the
// dialog's creation, what it shows and what OK stores; the dialog itself
// holds no per-control code.
//
// The values a dialog works on form one record, OptionsState: the settings,
// plus the state that lives outside them (the DSP effect flags, the output
// device). A row loads its control's value from a state and stores it into
// one. UI thread only.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "storage/AppSettings.h"
#include "storage/SettingsSchema.h"

namespace tav {

enum class OptionTab {
    Playback, Recording, Downloads, Speech, Movement, GlobalHotkeys, Effects, Advanced, YouTube,
    SoundTouch, Speedy, Signalsmith, Midi,
};
inline constexpr int kOptionTabCount = 13;
// "Playback", "Recording", ... "MIDI": the English tab names.
const char* OptionTabName(OptionTab tab);

enum class OptionKind {
    Check,      // check box: on
    Choice,     // drop-down list: choice (index into items)
    Device,     // drop-down list of the output devices, filled when shown: choice
    Number,     // edit of a whole number: text
    Decimal,    // edit of a decimal, shown "%.0f": text
    Text,       // edit of a text: text
    Password,   // edit of a text shown as dots: text
    ReadOnly,   // text the user cannot edit (the impulse-response file name)
    Button,     // a push button with an action (picker, order reset)
    Note,       // a static hint, last on its tab
    HotkeysPage,  // the Global Hotkeys tab's own page (its changes take effect at once)
};

struct OptionsState {
    AppSettings settings;
    std::array<bool, 8> dsp{};  // DSP effects 0 ... 7 (0: the reverb flag)
    int device = -1;            // output device index in use; -1 none chosen
    std::string convolutionIR;  // the impulse-response file
};

struct FormValue {
    bool on = false;
    int choice = -1;
    std::string text;
    bool operator==(const FormValue&) const = default;
};
using OptionsForm = std::map<int, FormValue>;

struct ChoiceItem {
    enum class Show {
        Translated,  // Translate(text)
        Number,      // Translate(text) with the value put in its "%d"
        Verbatim,    // as written (a language's own name)
    };
    const char* text;
    int value;
    Show show = Show::Translated;
};

// What a button does.
enum class ButtonAction {
    None,
    PickFolder,   // folder picker; the path goes into `target`
    PickFile,     // file picker (filter in `filter`); the path goes into `target`
    PickImpulse,  // file picker whose choice takes effect at once (`target` shows the name)
    ResetOrder,   // station and podcast order to alphabetical, at once
};

struct OptionRow {
    int id = 0;
    OptionTab tab = OptionTab::Playback;
    const char* label = "";   // English, with its "&" mnemonic
    OptionKind kind = OptionKind::Check;
    std::string setting;       // "Section/Key" of the settings file (a section for a page); "" for none
    const SettingRow* schema = nullptr;  // the settings schema's row of a preference's control
    std::vector<ChoiceItem> items;
    // Edits: what OK accepts, the schema row's range (others leave the
    // setting as it was).
    double min = 0, max = 0;
    // Buttons.
    ButtonAction action = ButtonAction::None;
    int target = 0;
    const char* title = "";   // picker title (English)
    const char* filter = "";  // file picker filter, "Name (*.a;*.b)|*.a;*.b"
    // Drop-down lists whose list depends on another control: enabled only
    // while that control's choice is one of these indexes.
    int enabledBy = 0;
    std::vector<int> enablingChoices;

    std::function<FormValue(const OptionsState&)> load;
    // Stores a value the user gave; returns false when it is refused (out of
    // range, not a number): the setting keeps its value.
    std::function<bool(const FormValue&, OptionsState&)> store;
};

// Every control, tab by tab, each tab's rows in their visual (and Tab) order.
const std::vector<OptionRow>& OptionRows();
const OptionRow* FindOptionRow(int id);

// The dialog's values for a state.
OptionsForm LoadOptionsForm(const OptionsState& state);
// Stores into state the values of `now` that differ from `shown` (what the
// dialog showed): a control the user left alone keeps its setting as it is,
// even one the list cannot show. A control stores only what its setting's
// range accepts. Returns the ids whose value was refused.
std::vector<int> StoreOptionsForm(const OptionsForm& shown, const OptionsForm& now, OptionsState& state);

// A text the user typed, fit for the settings file: no line breaks or other
// control characters (they would break the file), at most maxChars
// characters.
std::string CleanSettingText(const std::string& text, size_t maxChars);

}  // namespace tav
