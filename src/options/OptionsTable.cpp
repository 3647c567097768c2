/*
 * Turns a fixed list of option rows into the load and store closures the Options dialog runs, one
 * pair per control, each reading or writing one member of an OptionsState. The row makers take the
 * key and range from the preference's schema row, and the closures convert between that member and
 * a FormValue. Build creates the table on the first OptionRows call. LoadOptionsForm asks every
 * row for its shown value. StoreOptionsForm writes back only values that differ from what was
 * shown, collecting the ids whose text or choice the parsers or ranges refused.
 */
#include "options/OptionsTable.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "effects/EffectChain.h"
#include "i18n/Translate.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"

namespace tav {

namespace {

using T = OptionTab;
using K = OptionKind;
using S = OptionsState;
using Show = ChoiceItem::Show;
using A = AppSettings;

// ---- Value conversions -------------------------------------------------------------
std::string Trimmed(const std::string& s) {
    // Trims only spaces and tabs: "  42 " gives a = 2 and last = 3, so substr(2, 2) is "42". An
    // empty or all-blank text gives "".
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// A whole number and nothing else; false otherwise.
bool ParseWhole(const std::string& text, long long& out) {
    // The cap of 18 characters keeps any accepted text within long long: at most
    // 999,999,999,999,999,999 unsigned, or 17 digits after a sign. Because of that, strtoll cannot
    // overflow and needs no end pointer or errno check.
    const std::string t = Trimmed(text);
    if (t.empty() || t.size() > 18) return false;
    // One leading sign is allowed and skipped; a lone "+" or "-" leaves no digits and is refused
    // on the next line.
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (i == t.size()) return false;
    for (size_t j = i; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9') return false;
    out = std::strtoll(t.c_str(), nullptr, 10);
    return true;
}

// A decimal with a full stop (a comma is taken as one too), nothing else.
bool ParseDecimal(const std::string& text, double& out) {
    // Commas become full stops before any check, so "1,5" parses as 1.5.
    std::string t = Trimmed(text);
    for (char& c : t)
        if (c == ',') c = '.';
    if (t.empty() || t.size() > 31) return false;
    // The whitelist keeps out exponents, "inf", "nan" and hex forms. Texts such as "1.2.3" or
    // "1-2" still pass it, but strtod stops early on them and the *end test below refuses them.
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) return false;
    char* end = nullptr;
    // errno is cleared first so that a range error seen below comes from this strtod call and not
    // from an earlier one.
    errno = 0;
    out = std::strtod(t.c_str(), &end);
    return end && *end == '\0' && errno == 0 && std::isfinite(out);
}

// Takes the part after the last "/" or "\": "C:\ir\hall.wav" gives "hall.wav". A path with no
// separator is returned whole, and one ending in a separator gives "".
std::string FileNamePart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- Row makers: the setting column of the table ---------------------------------------
// The schema's row of a member of the preferences.
template <auto Member>
const SettingRow& Setting() {
    // Checked at compile time, so a player-state member can never become a row of this table.
    static_assert(!SettingMember<Member>::kState, "the dialog edits preferences, not the player state");
    static const SettingRow none;
    const SettingRow* row = FindSetting<Member>();
    return row ? *row : none;  // the table test finds a control without its row
}

// The member a schema row fills, in the dialog's state.
template <class V>
V& Member(const SettingRow& row, S& s) {
    // The second record is left null; the static_assert in Setting keeps player-state members out,
    // so only the preferences record is reached. The accessor is picked by the member's type V.
    SettingsRecords records{&s.settings, nullptr};
    return std::get<SettingAccess<V>>(row.field)(records);
}

// Copies the schema row's key name and range into the row. The Number and Decimal stores compare
// against setting.min and setting.max, not against these copies.
OptionRow Edits(int id, T tab, const char* label, K kind, const SettingRow& setting) {
    return {.id = id, .tab = tab, .label = label, .kind = kind, .setting = setting.name(), .schema = &setting,
            .min = setting.min, .max = setting.max};
}

OptionRow Check(int id, T tab, const char* label, const SettingRow& setting) {
    OptionRow r = Edits(id, tab, label, K::Check, setting);
    // The const_cast is needed only because Member takes a non-const state; load reads and never
    // writes.
    r.load = [&setting](const S& s) { return FormValue{.on = Member<bool>(setting, const_cast<S&>(s))}; };
    r.store = [&setting](const FormValue& v, S& s) {
        Member<bool>(setting, s) = v.on;
        return true;
    };
    return r;
}

// A list of values; a stored value not in the list shows the item of `fallback`.
OptionRow Choice(int id, T tab, const char* label, const SettingRow& setting, std::vector<ChoiceItem> items,
                 int fallback, std::function<int(const S&)> get, std::function<void(S&, int)> set) {
    OptionRow r = Edits(id, tab, label, K::Choice, setting);
    r.items = items;
    // Searches the list for the stored value and shows its index. Failing that, it shows the
    // fallback's index, or index 0 if the fallback is not in the list. A stored volume step of 3%
    // is not in the list, so it shows the item of 2, at index 1.
    r.load = [items, fallback, get](const S& s) {
        const int value = get(s);
        int fallbackIndex = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].value == value) return FormValue{.choice = static_cast<int>(i)};
            if (items[i].value == fallback) fallbackIndex = static_cast<int>(i);
        }
        return FormValue{.choice = fallbackIndex};
    };
    // Refuses any index outside the list, including the default choice of -1, so an unselected
    // list never writes.
    r.store = [items, set](const FormValue& v, S& s) {
        if (v.choice < 0 || v.choice >= static_cast<int>(items.size())) return false;
        set(s, items[static_cast<size_t>(v.choice)].value);
        return true;
    };
    return r;
}

// For an int member whose stored value is the item's value itself.
OptionRow IntChoice(int id, T tab, const char* label, const SettingRow& setting, std::vector<ChoiceItem> items,
                    int fallback) {
    return Choice(id, tab, label, setting, std::move(items), fallback,
                  [&setting](const S& s) { return Member<int>(setting, const_cast<S&>(s)); },
                  [&setting](S& s, int value) { Member<int>(setting, s) = value; });
}

OptionRow Number(int id, T tab, const char* label, const SettingRow& setting) {
    OptionRow r = Edits(id, tab, label, K::Number, setting);
    r.load = [&setting](const S& s) {
        return FormValue{.text = std::to_string(Member<int>(setting, const_cast<S&>(s)))};
    };
    // The range check runs on the long long before the narrowing cast, so "99999999999" is refused
    // instead of wrapping into an int.
    r.store = [&setting](const FormValue& v, S& s) {
        long long n = 0;
        if (!ParseWhole(v.text, n) || n < setting.min || n > setting.max) return false;
        Member<int>(setting, s) = static_cast<int>(n);
        return true;
    };
    return r;
}

OptionRow Decimal(int id, T tab, const char* label, const SettingRow& setting) {
    OptionRow r = Edits(id, tab, label, K::Decimal, setting);
    // The value is shown with no decimals. Since StoreOptionsForm skips values the user left
    // unchanged, a stored fraction survives as long as the field is not edited.
    r.load = [&setting](const S& s) {
        return FormValue{.text = FormatFixed(Member<double>(setting, const_cast<S&>(s)), 0)};
    };
    r.store = [&setting](const FormValue& v, S& s) {
        double d = 0;
        if (!ParseDecimal(v.text, d) || d < setting.min || d > setting.max) return false;
        Member<double>(setting, s) = d;
        return true;
    };
    return r;
}

// The kind parameter lets the Password row reuse this maker.
OptionRow Text(int id, T tab, const char* label, const SettingRow& setting, K kind = K::Text) {
    OptionRow r = Edits(id, tab, label, kind, setting);
    r.load = [&setting](const S& s) { return FormValue{.text = Member<std::string>(setting, const_cast<S&>(s))}; };
    // Never refuses: the text is cleaned and cut to the schema's maxChars instead.
    r.store = [&setting](const FormValue& v, S& s) {
        Member<std::string>(setting, s) = CleanSettingText(v.text, setting.maxChars);
        return true;
    };
    return r;
}

// A DSP effect's switch (the effects keep those, not the preferences).
OptionRow DspCheck(int id, const char* label, int effect) {
    // Has no schema row, so it has no range; the key is built as "section/key" from the effect's
    // key name. The effect number indexes s.dsp, which holds eight flags.
    OptionRow r{.id = id, .tab = T::Effects, .label = label, .kind = K::Check,
                .setting = std::string(kDspEffectsSection) + "/" + DspEffectKey(effect)};
    r.load = [effect](const S& s) { return FormValue{.on = s.dsp[static_cast<size_t>(effect)]}; };
    r.store = [effect](const FormValue& v, S& s) {
        s.dsp[static_cast<size_t>(effect)] = v.on;
        return true;
    };
    return r;
}

// Has no load or store, so neither form function touches it. target is the id of the control that
// shows the picked path.
OptionRow Button(int id, T tab, const char* label, ButtonAction action, int target = 0, const char* title = "",
                 const char* filter = "") {
    return {.id = id, .tab = tab, .label = label, .kind = K::Button, .action = action, .target = target,
            .title = title, .filter = filter};
}

// Every item shares the format, and Show::Number puts the value into its "%d": "%d ms" with 500
// gives "500 ms".
std::vector<ChoiceItem> Numbered(const char* format, std::initializer_list<int> values) {
    std::vector<ChoiceItem> items;
    for (int v : values) items.push_back({format, v, Show::Number});
    return items;
}

// ---- The table ---------------------------------------------------------------------------
std::vector<OptionRow> Build() {
    // Rows are appended in visual and Tab order. rows.back() is adjusted right after an add only
    // when it is the row just added.
    std::vector<OptionRow> rows;
    auto add = [&rows](OptionRow r) { rows.push_back(std::move(r)); };

    // Playback.
    {
        const SettingRow& name = Setting<&A::Playback::DeviceName>();
        OptionRow device{.id = 502, .tab = T::Playback, .label = "Output &device:", .kind = K::Device,
                         .setting = name.name(), .schema = &name};
        // The device list index is s.device itself, so the list must be filled in device-index
        // order.
        device.load = [](const S& s) { return FormValue{.choice = s.device}; };
        device.store = [](const FormValue& v, S& s) {
            s.device = v.choice;
            return v.choice > 0;
        };
        add(std::move(device));
    }
    add(Check(503, T::Playback, "&Allow volume above 100%", Setting<&A::Playback::AllowAmplify>()));
    // The float fraction is rounded to whole percent: 0.05f × 100 + 0.5 = 5.5, which truncates to
    // 5. Storing divides by 100 again.
    add(Choice(506, T::Playback, "&Volume step:", Setting<&A::Playback::VolumeStep>(),
               Numbered("%d%%", {1, 2, 5, 10, 15, 20, 25}), 2,
               [](const S& s) { return static_cast<int>(s.settings.playback.VolumeStep * 100.0f + 0.5f); },
               [](S& s, int percent) { s.settings.playback.VolumeStep = static_cast<float>(percent) / 100.0f; }));
    add(IntChoice(541, T::Playback, "Loudn&ess levelling:", Setting<&A::Playback::Levelling>(),
                  {{"Off", 0}, {"Track", 1}, {"Album", 2}, {"Automatic", 3}}, 0));
    add(Number(902, T::Playback, "Re&wind on pause (ms):", Setting<&A::Playback::RewindOnPauseMs>()));
    add(IntChoice(505, T::Playback, "Remember &position in files of at least:",
                  Setting<&A::Playback::RememberPosMinutes>(),
                  {{"Off", 0}, {"5 minutes", 5}, {"10 minutes", 10}, {"20 minutes", 20}, {"30 minutes", 30},
                   {"45 minutes", 45}, {"60 minutes", 60}},
                  0));
    add(Check(504, T::Playback, "&Remember the playlist on exit", Setting<&A::Playback::RememberState>()));
    add(Check(901, T::Playback, "Auto-adva&nce to the next track", Setting<&A::Playback::AutoAdvance>()));
    add(Check(542, T::Playback, "No gap between &successive files", Setting<&A::Playback::Gapless>()));
    add(Check(904, T::Playback, "Playlist f&ollows the playing track", Setting<&A::Playback::PlaylistFollow>()));
    add(Check(532, T::Playback, "&Load the whole folder when opening one file", Setting<&A::Playback::LoadFolder>()));
    add(Check(531, T::Playback, "&Bring the window to the front when files are opened",
              Setting<&A::Playback::BringToFront>()));
    add(Check(539, T::Playback, "&Minimize to the tray", Setting<&A::Playback::MinimizeToTray>()));
    add(Check(507, T::Playback, "Show the track in the window &title", Setting<&A::Playback::ShowTitleInWindow>()));
    add(Check(548, T::Playback, "Register all supported &file types", Setting<&A::Playback::RegisterFileTypes>()));
    add(Check(998, T::Playback, "Check for &updates at startup", Setting<&A::Playback::CheckForUpdates>()));
    add(Check(999, T::Playback, "Allow multiple &instances", Setting<&A::Playback::AllowMultipleInstances>()));
    // The language in use is shown (a code other than "en" or "fr" shows
    // English and stays in the file unless the user picks one).
    add(Choice(1310, T::Playback, "Lan&guage:", Setting<&A::General::Language>(),
               {{"English", 0, Show::Verbatim}, {"Français", 1, Show::Verbatim}}, 0,
               [](const S& s) { return s.settings.general.Language == "fr" ? 1 : 0; },
               [](S& s, int value) { s.settings.general.Language = value == 1 ? "fr" : "en"; }));

    // Recording.
    add(Text(830, T::Recording, "&Output folder:", Setting<&A::Recording::Path>()));
    // Replaces the Text row's load so that an empty path shows the user's music folder. If that
    // shown text is left alone, StoreOptionsForm skips it and the stored path stays empty.
    rows.back().load = [](const S& s) {
        const std::string& path = s.settings.recording.Path;
        return FormValue{.text = path.empty() ? UserMusicFolder() : path};
    };
    add(Button(831, T::Recording, "&Browse...", ButtonAction::PickFolder, 830, "Select recording output folder"));
    add(Text(832, T::Recording, "File name &template:", Setting<&A::Recording::Template>()));
    add(IntChoice(833, T::Recording, "&Format:", Setting<&A::Recording::Format>(),
                  {{"WAV (lossless)", 0}, {"MP3", 1}, {"OGG Vorbis", 2}, {"FLAC (lossless)", 3}}, 0));
    // Falls back to 192 kbps. Rows 833 and 834 are enabled together through enabledBy below.
    add(IntChoice(834, T::Recording, "Bit&rate:", Setting<&A::Recording::Bitrate>(),
                  Numbered("%d kbps", {128, 160, 192, 224, 256, 320}), 192));
    rows.back().enabledBy = 833;
    // These are indexes into the format list of 833, which here equal the values 1 and 2.
    rows.back().enablingChoices = {1, 2};  // MP3, OGG Vorbis
    // A note has no load or store; it only shows text.
    add({.id = 835, .tab = T::Recording, .label = kRecordingTemplateNote, .kind = K::Note});

    // Downloads.
    add(Text(980, T::Downloads, "&Downloads folder:", Setting<&A::Downloads::Path>()));
    add(Button(981, T::Downloads, "&Browse...", ButtonAction::PickFolder, 980, "Select downloads folder"));
    add(Check(982, T::Downloads, "&Organize downloads in a folder per podcast",
              Setting<&A::Downloads::OrganizeByFeed>()));

    // Speech.
    add(Check(840, T::Speech, "Announce &track changes", Setting<&A::Speech::TrackChange>()));
    add(Check(841, T::Speech, "Speak the &volume when it changes", Setting<&A::Speech::Volume>()));
    add(Check(842, T::Speech, "Speak &effect values when they change", Setting<&A::Speech::Effect>()));
    add(Check(843, T::Speech, "Speak in the &console program through speech-dispatcher",
              Setting<&A::Speech::ConsoleSpeech>()));

    // Movement: the units "," and "." cycle through.
    using M = AppSettings::Movement;
    // Unit holds a reference to the schema row, which is fine because the braced list of Units
    // lives until the loop ends.
    struct Unit {
        int id;
        const char* label;
        const SettingRow& setting;
    };
    // Each seek unit becomes one check box on the Movement tab, in this order.
    for (const Unit& u : {Unit{510, "&1 second", Setting<&M::Seek1s>()}, Unit{511, "&5 seconds", Setting<&M::Seek5s>()},
                          Unit{512, "1&0 seconds", Setting<&M::Seek10s>()},
                          Unit{513, "&30 seconds", Setting<&M::Seek30s>()},
                          Unit{514, "1 &minute", Setting<&M::Seek1m>()}, Unit{515, "5 m&inutes", Setting<&M::Seek5m>()},
                          Unit{516, "10 minu&tes", Setting<&M::Seek10m>()},
                          Unit{545, "30 mi&nutes", Setting<&M::Seek30m>()}, Unit{546, "1 &hour", Setting<&M::Seek1h>()},
                          Unit{517, "1 t&rack", Setting<&M::Seek1t>()}, Unit{518, "5 tr&acks", Setting<&M::Seek5t>()},
                          Unit{519, "10 trac&ks", Setting<&M::Seek10t>()}})
        add(Check(u.id, T::Movement, u.label, u.setting));
    add(Check(900, T::Movement, "&Chapters, when the file has them", Setting<&M::ChapterSeek>()));

    // Global Hotkeys: its own page.
    add({.id = 540, .tab = T::GlobalHotkeys, .label = "", .kind = K::HotkeysPage, .setting = kHotkeysSection});

    // Effects.
    add(Check(550, T::Effects, "&Volume in the effect cycle", Setting<&A::Effects::Volume>()));
    add(Check(551, T::Effects, "&Pitch in the effect cycle", Setting<&A::Effects::Pitch>()));
    add(Check(552, T::Effects, "&Tempo in the effect cycle", Setting<&A::Effects::Tempo>()));
    add(Check(553, T::Effects, "R&ate in the effect cycle", Setting<&A::Effects::Rate>()));
    add(IntChoice(554, T::Effects, "Rate &step:", Setting<&A::Effects::RateStepMode>(),
                  {{"0.01x", 0}, {"Semitone", 1}}, 0));
    add(IntChoice(560, T::Effects, "&Reverb:", Setting<&A::Effects::ReverbAlgorithm>(),
                  {{"Off", 0}, {"Freeverb (Musical)", 1}, {"DX8 (DirectX)", 2}, {"I3DL2 (Environmental)", 3}}, 0));
    add(DspCheck(561, "&Echo", kDspEcho));
    add(DspCheck(562, "E&qualizer", kDspEq));
    add(DspCheck(563, "C&ompressor", kDspCompressor));
    add(DspCheck(564, "Stereo &width", kDspStereoWidth));
    add(DspCheck(565, "Center &cancel", kDspCenterCancel));
    add(DspCheck(566, "&3D audio", kDspSpatial));
    add(DspCheck(920, "Co&nvolution reverb", kDspConvolution));
    {
        // Has a load but no store, so the shown file name is never written back. The
        // impulse-response file changes only through the picker of row 922.
        OptionRow ir{.id = 921, .tab = T::Effects, .label = "Impulse response &file:", .kind = K::ReadOnly,
                     .setting = std::string(kDspEffectsSection) + "/" + kConvolutionIRKey};
        ir.load = [](const S& s) { return FormValue{.text = FileNamePart(s.convolutionIR)}; };
        add(std::move(ir));
    }
    // target 921 is the read-only name above, which shows the picked file.
    add(Button(922, T::Effects, "Choose &impulse response file...", ButtonAction::PickImpulse, 921,
               "Select Impulse Response file", "IR Files (*.wav;*.flac;*.ogg;*.mp3)|*.wav;*.flac;*.ogg;*.mp3"));

    // Advanced.
    add(IntChoice(570, T::Advanced, "&Buffer size:", Setting<&A::Advanced::BufferSize>(),
                  Numbered("%d ms", {100, 200, 300, 500, 1000, 2000}), 500));
    add(IntChoice(571, T::Advanced, "&Update period:", Setting<&A::Advanced::UpdatePeriod>(),
                  Numbered("%d ms", {5, 10, 20, 50, 100, 200}), 100));
    add(IntChoice(572, T::Advanced, "Tempo &engine:", Setting<&A::Advanced::TempoAlgorithm>(),
                  {{"SoundTouch (BASS_FX) - Fast, good for speech", 0},
                   {"Speedy (Google) - Nonlinear speech speedup", 1},
                   {"Signalsmith Stretch - High quality time/pitch", 2}},
                  0));
    add(Decimal(573, T::Advanced, "Equalizer b&ass centre (Hz):", Setting<&A::Advanced::EQBassFreq>()));
    add(Decimal(574, T::Advanced, "Equalizer &mid centre (Hz):", Setting<&A::Advanced::EQMidFreq>()));
    add(Decimal(575, T::Advanced, "Equalizer &treble centre (Hz):", Setting<&A::Advanced::EQTrebleFreq>()));
    add(Check(576, T::Advanced, "&Legacy volume (faster, also changes recordings)",
              Setting<&A::Advanced::LegacyVolume>()));
    add(Check(577, T::Advanced, "&Disable the batch delay for files from another instance",
              Setting<&A::Advanced::DisableBatchDelay>()));
    // Has no target: the order is reset as soon as the button is pressed.
    add(Button(578, T::Advanced, "Reset station/podcast &order to alphabetical", ButtonAction::ResetOrder));

    // YouTube.
    add(Text(762, T::YouTube, "YouTube data &API key (optional):", Setting<&A::YouTube::ApiKey>(), K::Password));

    // SoundTouch.
    add(Check(580, T::SoundTouch, "&Anti-alias filter", Setting<&A::SoundTouch::AntiAliasFilter>()));
    // The lengths are shown as written, so no translation or "%d" format is applied.
    add(IntChoice(581, T::SoundTouch, "Filter &length:", Setting<&A::SoundTouch::AAFilterLength>(),
                  {{"8", 8, Show::Verbatim}, {"16", 16, Show::Verbatim}, {"32", 32, Show::Verbatim},
                   {"64", 64, Show::Verbatim}, {"128", 128, Show::Verbatim}},
                  32));
    add(Check(582, T::SoundTouch, "&Quick algorithm", Setting<&A::SoundTouch::QuickAlgorithm>()));
    add(Check(586, T::SoundTouch, "&Prevent clicks", Setting<&A::SoundTouch::PreventClick>()));
    add(IntChoice(587, T::SoundTouch, "&Interpolation:", Setting<&A::SoundTouch::Algorithm>(),
                  {{"Linear", 0}, {"Cubic", 1}, {"Shannon", 2}}, 1));
    // The schema row's range decides whether 0, meaning automatic, is accepted.
    add(Number(583, T::SoundTouch, "&Sequence (ms, 0 = automatic):", Setting<&A::SoundTouch::SequenceMs>()));
    add(Number(584, T::SoundTouch, "Seek &window (ms, 0 = automatic):", Setting<&A::SoundTouch::SeekWindowMs>()));
    add(Number(585, T::SoundTouch, "&Overlap (ms):", Setting<&A::SoundTouch::OverlapMs>()));

    // Speedy.
    add(Check(610, T::Speedy, "&Nonlinear speedup", Setting<&A::Speedy::NonlinearSpeedup>()));

    // Signalsmith.
    add(IntChoice(615, T::Signalsmith, "&Preset:", Setting<&A::Signalsmith::Preset>(),
                  {{"Default (higher quality)", 0}, {"Cheaper (lower CPU)", 1}}, 0));
    add(Number(616, T::Signalsmith, "&Tonality limit (Hz, 0 = automatic):", Setting<&A::Signalsmith::TonalityLimit>()));

    // MIDI.
    add(Text(620, T::Midi, "&SoundFont file:", Setting<&A::Midi::SoundFont>()));
    add(Button(621, T::Midi, "&Browse...", ButtonAction::PickFile, 620, "Select SoundFont file",
               "SoundFont Files (*.sf2;*.sf3;*.sfz)|*.sf2;*.sf3;*.sfz"));
    add(Number(622, T::Midi, "&Maximum voices:", Setting<&A::Midi::MaxVoices>()));
    add(Check(623, T::Midi, "S&inc interpolation", Setting<&A::Midi::SincInterp>()));
    return rows;
}

}  // namespace

// The names must follow the order of the OptionTab enum. An out-of-range tab gives "".
const char* OptionTabName(OptionTab tab) {
    static constexpr const char* kNames[kOptionTabCount] = {
        "Playback", "Recording", "Downloads",  "Speech",     "Movement", "Global Hotkeys", "Effects",
        "Advanced", "YouTube",   "SoundTouch", "Speedy",     "Signalsmith", "MIDI"};
    const int i = static_cast<int>(tab);
    return i >= 0 && i < kOptionTabCount ? kNames[i] : "";
}

const std::vector<OptionRow>& OptionRows() {
    // The table is built once, on the first call, under C++'s one-time static initialization. The
    // returned reference and the pointers FindOptionRow hands out stay valid afterwards.
    static const std::vector<OptionRow> rows = Build();
    return rows;
}

// A linear search that returns the first row with this id, or nullptr when no row has it.
const OptionRow* FindOptionRow(int id) {
    for (const OptionRow& r : OptionRows())
        if (r.id == id) return &r;
    return nullptr;
}

// Rows without a load (buttons, notes, the hotkeys page) get no entry, so the form holds only
// controls with a value.
OptionsForm LoadOptionsForm(const OptionsState& state) {
    OptionsForm form;
    for (const OptionRow& r : OptionRows())
        if (r.load) form[r.id] = r.load(state);
    return form;
}

// A row is skipped when it has no store, when `now` lacks its id, or when its value equals the
// shown one in all three FormValue fields. An id missing from `shown` is always stored. Stores run
// in table order, and each refused id is added once, in that order.
std::vector<int> StoreOptionsForm(const OptionsForm& shown, const OptionsForm& now, OptionsState& state) {
    std::vector<int> refused;
    for (const OptionRow& r : OptionRows()) {
        if (!r.store) continue;
        const auto n = now.find(r.id);
        if (n == now.end()) continue;
        const auto s = shown.find(r.id);
        if (s != shown.end() && s->second == n->second) continue;
        if (!r.store(n->second, state)) refused.push_back(r.id);
    }
    return refused;
}

// The text is repaired as UTF-8 first. Then bytes below 0x20, tabs included, and 0x7F are dropped,
// while bytes of 0x80 and up stay so multi-byte characters survive. "a\tb\n" becomes "ab". Finally
// the text is trimmed and capped at maxChars.
std::string CleanSettingText(const std::string& text, size_t maxChars) {
    std::string out;
    for (char c : RepairUtf8(text)) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) out += c;
    }
    return CapChars(Trimmed(out), maxChars);
}

}  // namespace tav
