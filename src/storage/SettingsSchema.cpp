/*
 * Describes each stored preference and player-state value as one table row: its record member,
 * section, key, file format, range, text cap and change tag. Build makes the table once and takes
 * each default from freshly constructed records. SettingsSchema hands the table out. Reads and
 * writes go row by row: std::visit turns the row's field into a reference of the member's own
 * type, and Read and Write pick their conversion from that type and the row's type. A whole-file
 * read ends by fitting the player state to the preferences just read.
 */
#include "storage/SettingsSchema.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "storage/IniFile.h"
#include "storage/Settings.h"

namespace tav {

namespace {

using A = AppSettings;
using P = PlayerState;
using T = SettingType;
using C = SettingChange;

// Read limits of the text values, in characters (the buffers of the Windows
// profile functions, without their terminator).
constexpr size_t kDeviceNameChars = 255;
constexpr size_t kPathChars = 511;
constexpr size_t kSoundFontChars = 259;
constexpr size_t kVideoOutputChars = 63;
constexpr size_t kLanguageChars = 7;

// One row, said in a line: the member, section, key and type, then what
// differs from the plain row (a range, decimals, a text cap, a change).
struct RowMaker {
    SettingRow row;
    // Accepted casts both ends to the member's type before comparing. For example, VolumeStep
    // compares its float against 0.01f and 0.25f.
    RowMaker& range(double lo, double hi) {
        row.min = lo;
        row.max = hi;
        return *this;
    }
    // Outside the range: the default rather than the nearer end.
    RowMaker& orDefault() {
        // Example: RepeatMode reads 5 from the file and becomes its default 0, not 2.
        row.beyond = OutOfRange::Default;
        return *this;
    }
    RowMaker& decimals(int n) {
        // Only Write uses this, for Decimal rows. Rate with 2 writes 1.25 as "1.25".
        row.decimals = n;
        return *this;
    }
    RowMaker& chars(size_t n) {
        // Only reading applies this cap; Write stores the member's full text.
        row.maxChars = n;
        return *this;
    }
    RowMaker& then(SettingChange change) {
        row.change = change;
        return *this;
    }
    RowMaker& writtenOnly() {
        // ReadSettingRow skips such a row, so the member keeps whatever it held before the read.
        // Writing still stores it.
        row.readBack = false;
        return *this;
    }
    // Lets the initializer list in Build take a RowMaker wherever a SettingRow is expected.
    operator SettingRow() const { return row; }
};

template <auto Member>
RowMaker Key(const char* section, const char* key, SettingType type) {
    RowMaker m;
    m.row.section = section;
    m.row.key = key;
    m.row.type = type;
    m.row.field = SettingFieldOf<Member>();
    m.row.inState = SettingMember<Member>::kState;
    return m;
}

std::vector<SettingRow> Build() {
    std::vector<SettingRow> rows = {
        Key<&A::Playback::DeviceName>("Playback", "DeviceName", T::Text).chars(kDeviceNameChars),
        Key<&A::Playback::RewindOnPauseMs>("Playback", "RewindOnPauseMs", T::Int).range(0, INT_MAX),
        Key<&A::Playback::AllowAmplify>("Playback", "AllowAmplify", T::Bool).then(C::VolumeCap),
        Key<&A::Playback::RememberState>("Playback", "RememberState", T::Bool),
        Key<&A::Playback::RememberPosMinutes>("Playback", "RememberPosMinutes", T::Int),
        Key<&A::Playback::BringToFront>("Playback", "BringToFront", T::Bool),
        Key<&A::Playback::MinimizeToTray>("Playback", "MinimizeToTray", T::Bool),
        Key<&A::Playback::LoadFolder>("Playback", "LoadFolder", T::Bool),
        Key<&A::Playback::RegisterFileTypes>("Playback", "RegisterFileTypes", T::Bool).then(C::FileTypes),
        Key<&A::Playback::VolumeStep>("Playback", "VolumeStep", T::Percent).range(0.01, 0.25),
        Key<&A::Playback::ShowTitleInWindow>("Playback", "ShowTitleInWindow", T::Bool).then(C::Title),
        Key<&P::Volume>("Playback", "Volume", T::Percent).range(0, 4),
        Key<&P::Pitch>("Playback", "Pitch", T::Decimal).decimals(1).range(-12, 12),
        Key<&P::Tempo>("Playback", "Tempo", T::Decimal).decimals(1).range(-75, 200),
        Key<&P::Rate>("Playback", "Rate", T::Decimal).decimals(2).range(0.25, 4),
        Key<&P::Shuffle>("Playback", "Shuffle", T::Bool),
        Key<&A::Playback::AutoAdvance>("Playback", "AutoAdvance", T::Bool),
        Key<&P::RepeatMode>("Playback", "RepeatMode", T::Int).range(0, 2).orDefault(),
        Key<&A::Playback::PlaylistFollow>("Playback", "PlaylistFollow", T::Bool),
        Key<&A::Playback::CheckForUpdates>("Playback", "CheckForUpdates", T::Bool),
        Key<&A::Playback::AllowMultipleInstances>("Playback", "AllowMultipleInstances", T::Bool),
        Key<&A::Playback::Gapless>("Playback", "Gapless", T::Bool),
        Key<&A::Playback::Levelling>("Playback", "Levelling", T::Int).range(0, 3).orDefault().then(C::Levelling),

        Key<&A::Advanced::BufferSize>("Advanced", "BufferSize", T::Int).range(100, 5000).then(C::Output),
        Key<&A::Advanced::UpdatePeriod>("Advanced", "UpdatePeriod", T::Int).range(5, 500).then(C::Output),
        Key<&A::Advanced::TempoAlgorithm>("Advanced", "TempoAlgorithm", T::Int).range(0, 2).orDefault(),
        Key<&A::Advanced::LegacyVolume>("Advanced", "LegacyVolume", T::Bool).then(C::LegacyVolume),
        Key<&A::Advanced::DisableBatchDelay>("Advanced", "DisableBatchDelay", T::Bool),
        Key<&A::Advanced::EQBassFreq>("Advanced", "EQBassFreq", T::Decimal).decimals(1).range(20, 500),
        Key<&A::Advanced::EQMidFreq>("Advanced", "EQMidFreq", T::Decimal).decimals(1).range(200, 5000),
        Key<&A::Advanced::EQTrebleFreq>("Advanced", "EQTrebleFreq", T::Decimal).decimals(1).range(2000, 20000),

        Key<&A::SoundTouch::AntiAliasFilter>("SoundTouch", "AntiAliasFilter", T::Bool),
        Key<&A::SoundTouch::AAFilterLength>("SoundTouch", "AAFilterLength", T::Int).range(8, 128),
        Key<&A::SoundTouch::QuickAlgorithm>("SoundTouch", "QuickAlgorithm", T::Bool),
        Key<&A::SoundTouch::SequenceMs>("SoundTouch", "SequenceMs", T::Int).range(0, 200),
        Key<&A::SoundTouch::SeekWindowMs>("SoundTouch", "SeekWindowMs", T::Int).range(0, 100),
        Key<&A::SoundTouch::OverlapMs>("SoundTouch", "OverlapMs", T::Int).range(0, 50),
        Key<&A::SoundTouch::PreventClick>("SoundTouch", "PreventClick", T::Bool),
        Key<&A::SoundTouch::Algorithm>("SoundTouch", "Algorithm", T::Int).range(0, 2),

        Key<&A::Speedy::NonlinearSpeedup>("Speedy", "NonlinearSpeedup", T::Bool),
        Key<&A::Signalsmith::Preset>("Signalsmith", "Preset", T::Int).range(0, 1),
        Key<&A::Signalsmith::TonalityLimit>("Signalsmith", "TonalityLimit", T::Int).range(0, 20000),

        Key<&A::Effects::ReverbAlgorithm>("Effects", "ReverbAlgorithm", T::Int).range(0, 3).then(C::Reverb),
        Key<&A::Effects::Volume>("Effects", "Volume", T::Bool).then(C::CurrentEffect),
        Key<&A::Effects::Pitch>("Effects", "Pitch", T::Bool).then(C::CurrentEffect),
        Key<&A::Effects::Tempo>("Effects", "Tempo", T::Bool).then(C::CurrentEffect),
        Key<&A::Effects::Rate>("Effects", "Rate", T::Bool).then(C::CurrentEffect),
        Key<&P::CurrentEffect>("Effects", "CurrentEffect", T::Int).range(0, kStreamEffectCount - 1).orDefault(),
        Key<&A::Effects::RateStepMode>("Effects", "RateStepMode", T::Int).range(0, 1).orDefault(),

        Key<&A::Midi::SoundFont>("MIDI", "SoundFont", T::Text).chars(kSoundFontChars),
        Key<&A::Midi::MaxVoices>("MIDI", "MaxVoices", T::Int).range(1, 1000),
        Key<&A::Midi::SincInterp>("MIDI", "SincInterp", T::Bool),

        // The executable is located afresh at every start; the path in use is
        // written for the user's information.
        Key<&A::YouTube::YtdlpPath>("YouTube", "YtdlpPath", T::Text).chars(kPathChars).writtenOnly(),
        Key<&A::YouTube::ApiKey>("YouTube", "ApiKey", T::Text).chars(kPathChars),
        Key<&A::YouTube::VideoMode>("YouTube", "VideoMode", T::Bool),

        Key<&A::Downloads::Path>("Downloads", "Path", T::Text).chars(kPathChars),
        Key<&A::Downloads::OrganizeByFeed>("Downloads", "OrganizeByFeed", T::Bool),

        Key<&A::Recording::Path>("Recording", "Path", T::Text).chars(kPathChars),
        Key<&A::Recording::Template>("Recording", "Template", T::Text).chars(kPathChars),
        Key<&A::Recording::Format>("Recording", "Format", T::Int).range(0, 3),
        Key<&A::Recording::Bitrate>("Recording", "Bitrate", T::Int),

        Key<&A::Speech::TrackChange>("Speech", "TrackChange", T::Bool),
        Key<&A::Speech::Volume>("Speech", "Volume", T::Bool),
        Key<&A::Speech::Effect>("Speech", "Effect", T::Bool),
        Key<&A::Speech::ConsoleSpeech>("Speech", "ConsoleSpeech", T::Bool),

        Key<&A::Movement::Seek1s>("Movement", "Seek1s", T::Bool).then(C::SeekUnit),
        Key<&A::Movement::Seek5s>("Movement", "Seek5s", T::Bool).then(C::SeekUnit),
        Key<&A::Movement::Seek10s>("Movement", "Seek10s", T::Bool).then(C::SeekUnit),
        Key<&A::Movement::Seek30s>("Movement", "Seek30s", T::Bool).then(C::SeekUnit),
        Key<&A::Movement::Seek1m>("Movement", "Seek1m", T::Bool).then(C::SeekUnit),
        Key<&A::Movement::Seek5m>("Movement", "Seek5m", T::Bool).then(C::SeekUnit),
        Key<&A::Movement::Seek10m>("Movement", "Seek10m", T::Bool).then(C::SeekUnit),
        Key<&A::Movement::Seek30m>("Movement", "Seek30m", T::Bool).then(C::SeekUnit),
        Key<&A::Movement::Seek1h>("Movement", "Seek1h", T::Bool).then(C::SeekUnit),
        Key<&A::Movement::Seek1t>("Movement", "Seek1t", T::Bool).then(C::SeekUnit),
        Key<&A::Movement::Seek5t>("Movement", "Seek5t", T::Bool).then(C::SeekUnit),
        Key<&A::Movement::Seek10t>("Movement", "Seek10t", T::Bool).then(C::SeekUnit),
        Key<&A::Movement::ChapterSeek>("Movement", "ChapterSeek", T::Bool).then(C::SeekUnit),
        Key<&P::CurrentSeek>("Movement", "CurrentSeek", T::Int).range(0, kChapterSeekUnit).orDefault(),

        Key<&A::Video::HardwareDecoding>("Video", "HardwareDecoding", T::Bool),
        Key<&A::Video::VideoOutput>("Video", "VideoOutput", T::Text).chars(kVideoOutputChars),

        Key<&A::General::Language>("General", "Language", T::Text).chars(kLanguageChars).then(C::Language),
    };

    // The defaults are the records' own (their member initializers).
    AppSettings settings;
    // Default-constructed records. Each row's accessor reads its member here, so the defaults are
    // the member initializers.
    PlayerState state;
    SettingsRecords defaults{&settings, &state};
    for (SettingRow& row : rows)
        std::visit(
            [&](auto access) {
                const auto& v = access(defaults);
                // Text defaults are copied into defText. Numbers and bools go to def as a double,
                // with false as 0 and true as 1.
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                    row.defText = v;
                else
                    row.def = static_cast<double>(v);
            },
            row.field);
    return rows;
}

// Returns v unchanged when it lies within min ... max. Otherwise it returns the nearer end, or the
// row's default for orDefault rows. Example: AAFilterLength 200 becomes 128; Levelling 7 becomes
// its default.
template <class V>
V Accepted(const SettingRow& row, V v) {
    const V lo = static_cast<V>(row.min), hi = static_cast<V>(row.max);
    if (row.beyond == OutOfRange::Default) return v < lo || v > hi ? static_cast<V>(row.def) : v;
    return std::clamp(v, lo, hi);
}

template <class V>
void Read(const IniFile& ini, const SettingRow& row, V& v) {
    // Dispatches first on the member's C++ type, then on the row's file format for numbers. Any
    // nonzero integer reads as true. Int keys follow getInt's leading-digits rule.
    const char* s = row.section;
    const char* k = row.key;
    if constexpr (std::is_same_v<V, std::string>) {
        v = ReadText(ini, s, k, row.defText.c_str(), row.maxChars);
    } else if constexpr (std::is_same_v<V, bool>) {
        v = ReadBool(ini, s, k, row.def != 0);
    } else {
        switch (row.type) {
            case T::Int: v = static_cast<V>(ReadInt(ini, s, k, static_cast<int>(row.def))); break;
            case T::Percent: {
                const V def = static_cast<V>(row.def);
                // The file holds whole percent. The default becomes percent by adding 0.5 before
                // truncation, so 0.05f, whose product may land just under 5, still gives 5.
                // Example: "150" for Volume reads as 1.5.
                v = static_cast<V>(ReadInt(ini, s, k, static_cast<int>(def * 100 + V(0.5)))) / V(100);
                break;
            }
            case T::Decimal: {
                // Missing: the default; present: the text as a number (0 when it is none).
                double d = ini.hasKey(s, k) ? ProfileDouble(ReadText(ini, s, k, "", kDecimalChars)) : row.def;
                // A float field cannot take a double beyond its range.
                if constexpr (std::is_same_v<V, float>) d = std::clamp(d, -double(FLT_MAX), double(FLT_MAX));
                // A float member gets the clamped value, so a text such as "1e300" becomes FLT_MAX
                // before the range check.
                v = static_cast<V>(d);
                break;
            }
            default: break;
        }
        // Only numeric members pass through the range; strings and bools are taken as read.
        v = Accepted(row, v);
    }
}

template <class V>
void Write(IniFile& ini, const SettingRow& row, const V& v) {
    const char* s = row.section;
    const char* k = row.key;
    if constexpr (std::is_same_v<V, std::string>) {
        ini.setString(s, k, v);
    } else if constexpr (std::is_same_v<V, bool>) {
        ini.setString(s, k, v ? "1" : "0");
    } else {
        switch (row.type) {
            // Truncation after adding 0.5: Volume 0.25 gives 25.5, written as 25; 1.0 gives 100.
            case T::Percent: ini.setInt(s, k, static_cast<int>(v * V(100) + V(0.5))); break;
            // FormatFixed uses the "C" locale, so ProfileDouble reads the text back under any
            // process locale.
            case T::Decimal: ini.setString(s, k, FormatFixed(static_cast<double>(v), row.decimals)); break;
            default: ini.setInt(s, k, static_cast<int>(v)); break;
        }
    }
}

}  // namespace

std::span<const SettingRow> SettingsSchema() {
    // Built on the first call only. The span and the row pointers from FindSetting point into this
    // static vector and stay valid for the rest of the run.
    static const std::vector<SettingRow> rows = Build();
    return rows;
}

const SettingRow* FindSetting(const SettingField& field) {
    // Linear search comparing field variants. It gives the first row with that member, or nullptr
    // when no row has it.
    for (const SettingRow& row : SettingsSchema())
        if (row.field == field) return &row;
    return nullptr;
}

// Uses Accepted with double, so a fractional value inside an integer row's range comes back
// unrounded.
double AcceptedValue(const SettingRow& row, double value) { return Accepted(row, value); }

void ReadSettingRow(const IniFile& ini, const SettingRow& row, SettingsRecords records) {
    if (!row.readBack) return;
    // access(records) yields a reference to the member itself, so Read stores straight into the
    // record.
    std::visit([&](auto access) { Read(ini, row, access(records)); }, row.field);
}

void WriteSettingRow(IniFile& ini, const SettingRow& row, SettingsRecords records) {
    std::visit([&](auto access) { Write(ini, row, access(records)); }, row.field);
}

bool SameSetting(const SettingRow& row, SettingsRecords a, SettingsRecords b) {
    // Compares only this row's member between the two record pairs, with the member type's own ==.
    return std::visit([&](auto access) { return access(a) == access(b); }, row.field);
}

void ReadSettingRows(const IniFile& ini, AppSettings& settings, PlayerState& state) {
    for (const SettingRow& row : SettingsSchema()) ReadSettingRow(ini, row, {&settings, &state});
    // Runs after every row, since it needs AllowAmplify and all the Movement and Effects flags.
    // The Volume row allows up to 4, but this cuts it to 1 when AllowAmplify is off. A CurrentSeek
    // of 12 with ChapterSeek off moves to the first enabled unit.
    KeepPlayerStateValid(state, settings);
}

void WriteSettingRows(IniFile& ini, const AppSettings& settings, const PlayerState& state) {
    // The accessors hand out references; writing only reads through them.
    const SettingsRecords records{const_cast<AppSettings*>(&settings), const_cast<PlayerState*>(&state)};
    for (const SettingRow& row : SettingsSchema()) WriteSettingRow(ini, row, records);
}

void ClampAppSettings(AppSettings& s) {
    // Only completes the records pair; rows that point into it are skipped below.
    PlayerState unused;
    SettingsRecords records{&s, &unused};
    for (const SettingRow& row : SettingsSchema()) {
        // Player-state rows are left alone here; KeepPlayerStateValid is what fits them to the
        // preferences.
        if (row.inState) continue;
        std::visit(
            [&](auto access) {
                auto& v = access(records);
                using V = std::decay_t<decltype(v)>;
                // Text and switch preferences are never changed; only numeric ones are brought
                // into their row's range.
                if constexpr (!std::is_same_v<V, std::string> && !std::is_same_v<V, bool>) v = Accepted(row, v);
            },
            row.field);
    }
}

}  // namespace tav
