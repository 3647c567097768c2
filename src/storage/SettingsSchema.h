#pragma once
// The keys of the settings file's sections Playback ... General as data: one
// row per key, with its section, key, type, default, accepted range, text
// cap, the member it fills (in the preferences or the player state) and what
// must follow when the Options dialog changes it. Reading, writing and
// clamping the file, and the Options dialog's controls, all work from these
// rows. The effect parameters (section DSPParams) and the DSP effects
// (DSPEffects) are rows of the effects' own tables; lists (recent files,
// hotkeys, the playlist, presets) have their own readers.
#include <climits>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include "storage/AppSettings.h"
#include "storage/PlayerState.h"

namespace tav {

class IniFile;

// The two records a row may fill.
struct SettingsRecords {
    AppSettings* settings = nullptr;
    PlayerState* state = nullptr;
};

// A row's member, as a function that returns it in given records.
template <class T>
using SettingAccess = T& (*)(SettingsRecords&);
using SettingField = std::variant<SettingAccess<bool>, SettingAccess<int>, SettingAccess<float>,
                                  SettingAccess<double>, SettingAccess<std::string>>;

// The AppSettings member that holds a section's struct.
template <class Section>
struct SectionOf;
template <> struct SectionOf<AppSettings::Playback> { static constexpr auto member = &AppSettings::playback; };
template <> struct SectionOf<AppSettings::Advanced> { static constexpr auto member = &AppSettings::advanced; };
template <> struct SectionOf<AppSettings::SoundTouch> { static constexpr auto member = &AppSettings::soundTouch; };
template <> struct SectionOf<AppSettings::Speedy> { static constexpr auto member = &AppSettings::speedy; };
template <> struct SectionOf<AppSettings::Signalsmith> { static constexpr auto member = &AppSettings::signalsmith; };
template <> struct SectionOf<AppSettings::Effects> { static constexpr auto member = &AppSettings::effects; };
template <> struct SectionOf<AppSettings::Movement> { static constexpr auto member = &AppSettings::movement; };
template <> struct SectionOf<AppSettings::Speech> { static constexpr auto member = &AppSettings::speech; };
template <> struct SectionOf<AppSettings::Recording> { static constexpr auto member = &AppSettings::recording; };
template <> struct SectionOf<AppSettings::Downloads> { static constexpr auto member = &AppSettings::downloads; };
template <> struct SectionOf<AppSettings::Midi> { static constexpr auto member = &AppSettings::midi; };
template <> struct SectionOf<AppSettings::Video> { static constexpr auto member = &AppSettings::video; };
template <> struct SectionOf<AppSettings::YouTube> { static constexpr auto member = &AppSettings::youtube; };
template <> struct SectionOf<AppSettings::General> { static constexpr auto member = &AppSettings::general; };

template <class>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using Class = C;
};

// The field of a member of a section of AppSettings, or of PlayerState:
// SettingFieldOf<&AppSettings::Playback::AllowAmplify>(). One function per
// member, so the same member always gives the same field.
template <auto Member>
struct SettingMember {
    using Class = typename MemberOf<decltype(Member)>::Class;
    static constexpr bool kState = std::is_same_v<Class, PlayerState>;
    static auto& get(SettingsRecords& r) {
        if constexpr (kState)
            return r.state->*Member;
        else
            return (r.settings->*SectionOf<Class>::member).*Member;
    }
};
template <auto Member>
SettingField SettingFieldOf() {
    return &SettingMember<Member>::get;
}

enum class SettingType {
    Bool,     // "1" or "0"; any non-zero integer reads as true
    Int,      // "%d"
    Percent,  // a fraction kept as whole percent: "%d" of (fraction x 100 + 0.5)
    Decimal,  // "%.<decimals>f", read with a full stop
    Text,     // as written, at most maxChars characters
};

// What loading makes of a number outside min ... max.
enum class OutOfRange {
    Clamp,    // the nearer end
    Default,  // the default
};

// What must follow when the Options dialog changes a key, beyond storing
// it; OK runs them in this order (options/OptionsApply.h).
enum class SettingChange {
    None,           // heard at the next open or attachment, or read where used
    Title,          // the window title shown again
    VolumeCap,      // without amplification, a volume above 100 % comes down through the volume operation
    SeekUnit,       // the current seek unit moves onto an enabled one
    FileTypes,      // the file types registered or removed
    CurrentEffect,  // the current stream effect moves onto an enabled one
    Reverb,         // the chosen reverb attached
    Output,         // the output's buffer and update period configured
    LegacyVolume,   // the chain made again with the volume where it now belongs
    Language,       // the translation tables switched
    Levelling,      // loudness levelling of what plays in the new mode
};

struct SettingRow {
    const char* section = "";
    const char* key = "";
    SettingType type = SettingType::Bool;
    SettingField field;
    bool inState = false;   // the member is the player state's
    double min = INT_MIN;   // numbers: what is accepted
    double max = INT_MAX;
    OutOfRange beyond = OutOfRange::Clamp;
    int decimals = 0;       // Decimal: written with
    size_t maxChars = 0;    // Text: characters read and kept (the Windows buffers without their terminator)
    SettingChange change = SettingChange::None;
    bool readBack = true;   // false: written for the user's information only, never read
    // The default, from a default record: numbers (Percent as the fraction).
    double def = 0;
    // The default of a text.
    std::string defText;

    // "Section/Key".
    std::string name() const { return std::string(section) + "/" + key; }
};

// Every row, in the order the keys are written to a new file.
std::span<const SettingRow> SettingsSchema();
// The row of a member (SettingFieldOf<&AppSettings::Midi::MaxVoices>()); nullptr when none has it.
const SettingRow* FindSetting(const SettingField& field);
template <auto Member>
const SettingRow* FindSetting() {
    return FindSetting(SettingFieldOf<Member>());
}

// A number within the row's range, as loading makes it (the nearer end, or
// the default).
double AcceptedValue(const SettingRow& row, double value);

// Reads every row's key (with its default when the key is missing), applies
// the ranges, then makes the state valid for the preferences
// (KeepPlayerStateValid).
void ReadSettingRows(const IniFile& ini, AppSettings& settings, PlayerState& state);
// Writes every row's key in its format.
void WriteSettingRows(IniFile& ini, const AppSettings& settings, const PlayerState& state);
// One row's key as it would be read from ini (the default when missing, the
// range applied), into records.
void ReadSettingRow(const IniFile& ini, const SettingRow& row, SettingsRecords records);
void WriteSettingRow(IniFile& ini, const SettingRow& row, SettingsRecords records);
// The row's member holds the same value in both records.
bool SameSetting(const SettingRow& row, SettingsRecords a, SettingsRecords b);

}  // namespace tav
