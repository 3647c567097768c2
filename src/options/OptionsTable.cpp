#include "options/OptionsTable.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "i18n/Translate.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"
#include "storage/IniFile.h"

namespace tav {

namespace {

using T = OptionTab;
using K = OptionKind;
using S = OptionsState;
using Show = ChoiceItem::Show;

constexpr size_t kPathChars = 511;  // what the settings file keeps of a path
constexpr size_t kSoundFontChars = 259;

// ---- Value conversions -------------------------------------------------------------
std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// A whole number and nothing else; false otherwise.
bool ParseWhole(const std::string& text, long long& out) {
    const std::string t = Trimmed(text);
    if (t.empty() || t.size() > 18) return false;
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (i == t.size()) return false;
    for (size_t j = i; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9') return false;
    out = std::strtoll(t.c_str(), nullptr, 10);
    return true;
}

// A decimal with a full stop (a comma is taken as one too), nothing else.
bool ParseDecimal(const std::string& text, double& out) {
    std::string t = Trimmed(text);
    for (char& c : t)
        if (c == ',') c = '.';
    if (t.empty() || t.size() > 31) return false;
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(t.c_str(), &end);
    return end && *end == '\0' && errno == 0 && std::isfinite(out);
}

std::string FileNamePart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- Row makers: the setting column of the table ---------------------------------------
template <class Field>
OptionRow Check(int id, T tab, const char* label, const char* setting, Field field) {
    OptionRow r{.id = id, .tab = tab, .label = label, .kind = K::Check, .setting = setting};
    r.load = [field](const S& s) { return FormValue{.on = field(const_cast<S&>(s))}; };
    r.store = [field](const FormValue& v, S& s) {
        field(s) = v.on;
        return true;
    };
    return r;
}

// A list of values; a stored value not in the list shows the item of `fallback`.
OptionRow Choice(int id, T tab, const char* label, const char* setting, std::vector<ChoiceItem> items, int fallback,
                 std::function<int(const S&)> get, std::function<void(S&, int)> set) {
    OptionRow r{.id = id, .tab = tab, .label = label, .kind = K::Choice, .setting = setting, .items = items};
    r.load = [items, fallback, get](const S& s) {
        const int value = get(s);
        int fallbackIndex = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].value == value) return FormValue{.choice = static_cast<int>(i)};
            if (items[i].value == fallback) fallbackIndex = static_cast<int>(i);
        }
        return FormValue{.choice = fallbackIndex};
    };
    r.store = [items, set](const FormValue& v, S& s) {
        if (v.choice < 0 || v.choice >= static_cast<int>(items.size())) return false;
        set(s, items[static_cast<size_t>(v.choice)].value);
        return true;
    };
    return r;
}

template <class Field>
OptionRow IntChoice(int id, T tab, const char* label, const char* setting, std::vector<ChoiceItem> items, int fallback,
                    Field field) {
    return Choice(id, tab, label, setting, std::move(items), fallback,
                  [field](const S& s) { return field(const_cast<S&>(s)); },
                  [field](S& s, int value) { field(s) = value; });
}

template <class Field>
OptionRow Number(int id, T tab, const char* label, const char* setting, int min, int max, Field field) {
    OptionRow r{.id = id, .tab = tab, .label = label, .kind = K::Number, .setting = setting, .min = double(min),
                .max = double(max)};
    r.load = [field](const S& s) { return FormValue{.text = std::to_string(field(const_cast<S&>(s)))}; };
    r.store = [field, min, max](const FormValue& v, S& s) {
        long long n = 0;
        if (!ParseWhole(v.text, n) || n < min || n > max) return false;
        field(s) = static_cast<int>(n);
        return true;
    };
    return r;
}

template <class Field>
OptionRow Decimal(int id, T tab, const char* label, const char* setting, double min, double max, Field field) {
    OptionRow r{.id = id, .tab = tab, .label = label, .kind = K::Decimal, .setting = setting, .min = min, .max = max};
    r.load = [field](const S& s) { return FormValue{.text = FormatFixed(field(const_cast<S&>(s)), 0)}; };
    r.store = [field, min, max](const FormValue& v, S& s) {
        double d = 0;
        if (!ParseDecimal(v.text, d) || d < min || d > max) return false;
        field(s) = d;
        return true;
    };
    return r;
}

template <class Field>
OptionRow Text(int id, T tab, const char* label, const char* setting, K kind, size_t maxChars, Field field) {
    OptionRow r{.id = id, .tab = tab, .label = label, .kind = kind, .setting = setting};
    r.load = [field](const S& s) { return FormValue{.text = field(const_cast<S&>(s))}; };
    r.store = [field, maxChars](const FormValue& v, S& s) {
        field(s) = CleanSettingText(v.text, maxChars);
        return true;
    };
    return r;
}

OptionRow Button(int id, T tab, const char* label, ButtonAction action, int target = 0, const char* title = "",
                 const char* filter = "") {
    return {.id = id, .tab = tab, .label = label, .kind = K::Button, .action = action, .target = target,
            .title = title, .filter = filter};
}

std::vector<ChoiceItem> Numbered(const char* format, std::initializer_list<int> values) {
    std::vector<ChoiceItem> items;
    for (int v : values) items.push_back({format, v, Show::Number});
    return items;
}

// ---- The table ---------------------------------------------------------------------------
std::vector<OptionRow> Build() {
    std::vector<OptionRow> rows;
    auto add = [&rows](OptionRow r) { rows.push_back(std::move(r)); };

    // Playback.
    {
        OptionRow device{.id = 502, .tab = T::Playback, .label = "Output &device:", .kind = K::Device,
                         .setting = "Playback/DeviceName"};
        device.load = [](const S& s) { return FormValue{.choice = s.device}; };
        device.store = [](const FormValue& v, S& s) {
            s.device = v.choice;
            return v.choice > 0;
        };
        add(std::move(device));
    }
    add(Check(503, T::Playback, "&Allow volume above 100%", "Playback/AllowAmplify",
              [](S& s) -> bool& { return s.settings.playback.AllowAmplify; }));
    add(Choice(506, T::Playback, "&Volume step:", "Playback/VolumeStep",
               Numbered("%d%%", {1, 2, 5, 10, 15, 20, 25}), 2,
               [](const S& s) { return static_cast<int>(s.settings.playback.VolumeStep * 100.0f + 0.5f); },
               [](S& s, int percent) { s.settings.playback.VolumeStep = static_cast<float>(percent) / 100.0f; }));
    add(Number(902, T::Playback, "Re&wind on pause (ms):", "Playback/RewindOnPauseMs", 0, 3600000,
               [](S& s) -> int& { return s.settings.playback.RewindOnPauseMs; }));
    add(IntChoice(505, T::Playback, "Remember &position in files of at least:", "Playback/RememberPosMinutes",
                  {{"Off", 0}, {"5 minutes", 5}, {"10 minutes", 10}, {"20 minutes", 20}, {"30 minutes", 30},
                   {"45 minutes", 45}, {"60 minutes", 60}},
                  0, [](S& s) -> int& { return s.settings.playback.RememberPosMinutes; }));
    add(Check(504, T::Playback, "&Remember the playlist on exit", "Playback/RememberState",
              [](S& s) -> bool& { return s.settings.playback.RememberState; }));
    add(Check(901, T::Playback, "Auto-adva&nce to the next track", "Playback/AutoAdvance",
              [](S& s) -> bool& { return s.settings.playback.AutoAdvance; }));
    add(Check(904, T::Playback, "Playlist f&ollows the playing track", "Playback/PlaylistFollow",
              [](S& s) -> bool& { return s.settings.playback.PlaylistFollow; }));
    add(Check(532, T::Playback, "&Load the whole folder when opening one file", "Playback/LoadFolder",
              [](S& s) -> bool& { return s.settings.playback.LoadFolder; }));
    add(Check(531, T::Playback, "&Bring the window to the front when files are opened", "Playback/BringToFront",
              [](S& s) -> bool& { return s.settings.playback.BringToFront; }));
    add(Check(539, T::Playback, "&Minimize to the tray", "Playback/MinimizeToTray",
              [](S& s) -> bool& { return s.settings.playback.MinimizeToTray; }));
    add(Check(507, T::Playback, "Show the track in the window &title", "Playback/ShowTitleInWindow",
              [](S& s) -> bool& { return s.settings.playback.ShowTitleInWindow; }));
    add(Check(548, T::Playback, "Register all supported &file types", "Playback/RegisterFileTypes",
              [](S& s) -> bool& { return s.settings.playback.RegisterFileTypes; }));
    add(Check(998, T::Playback, "Check for &updates at startup", "Playback/CheckForUpdates",
              [](S& s) -> bool& { return s.settings.playback.CheckForUpdates; }));
    add(Check(999, T::Playback, "Allow multiple &instances", "Playback/AllowMultipleInstances",
              [](S& s) -> bool& { return s.settings.playback.AllowMultipleInstances; }));
    {
        // The language in use is shown (a code other than "en" or "fr" shows
        // English and stays in the file unless the user picks one).
        OptionRow language = Choice(
            1310, T::Playback, "Lan&guage:", "General/Language",
            {{"English", 0, Show::Verbatim}, {"Français", 1, Show::Verbatim}}, 0,
            [](const S& s) { return s.settings.general.Language == "fr" ? 1 : 0; },
            [](S& s, int value) { s.settings.general.Language = value == 1 ? "fr" : "en"; });
        add(std::move(language));
    }

    // Recording.
    add(Text(830, T::Recording, "&Output folder:", "Recording/Path", K::Text, kPathChars,
             [](S& s) -> std::string& { return s.settings.recording.Path; }));
    rows.back().load = [](const S& s) {
        const std::string& path = s.settings.recording.Path;
        return FormValue{.text = path.empty() ? UserMusicFolder() : path};
    };
    add(Button(831, T::Recording, "&Browse...", ButtonAction::PickFolder, 830, "Select recording output folder"));
    add(Text(832, T::Recording, "File name &template:", "Recording/Template", K::Text, kPathChars,
             [](S& s) -> std::string& { return s.settings.recording.Template; }));
    add(IntChoice(833, T::Recording, "&Format:", "Recording/Format",
                  {{"WAV (lossless)", 0}, {"MP3", 1}, {"OGG Vorbis", 2}, {"FLAC (lossless)", 3}}, 0,
                  [](S& s) -> int& { return s.settings.recording.Format; }));
    add(IntChoice(834, T::Recording, "Bit&rate:", "Recording/Bitrate",
                  Numbered("%d kbps", {128, 160, 192, 224, 256, 320}), 192,
                  [](S& s) -> int& { return s.settings.recording.Bitrate; }));
    rows.back().enabledBy = 833;
    rows.back().enablingChoices = {1, 2};  // MP3, OGG Vorbis
    add({.id = 835, .tab = T::Recording, .label = kRecordingTemplateNote, .kind = K::Note});

    // Downloads.
    add(Text(980, T::Downloads, "&Downloads folder:", "Downloads/Path", K::Text, kPathChars,
             [](S& s) -> std::string& { return s.settings.downloads.Path; }));
    add(Button(981, T::Downloads, "&Browse...", ButtonAction::PickFolder, 980, "Select downloads folder"));
    add(Check(982, T::Downloads, "&Organize downloads in a folder per podcast", "Downloads/OrganizeByFeed",
              [](S& s) -> bool& { return s.settings.downloads.OrganizeByFeed; }));

    // Speech.
    add(Check(840, T::Speech, "Announce &track changes", "Speech/TrackChange",
              [](S& s) -> bool& { return s.settings.speech.TrackChange; }));
    add(Check(841, T::Speech, "Speak the &volume when it changes", "Speech/Volume",
              [](S& s) -> bool& { return s.settings.speech.Volume; }));
    add(Check(842, T::Speech, "Speak &effect values when they change", "Speech/Effect",
              [](S& s) -> bool& { return s.settings.speech.Effect; }));
    add(Check(843, T::Speech, "Speak in the &console program through speech-dispatcher", "Speech/ConsoleSpeech",
              [](S& s) -> bool& { return s.settings.speech.ConsoleSpeech; }));

    // Movement: the units "," and "." cycle through.
    using M = AppSettings::Movement;
    struct Unit {
        int id;
        const char* label;
        const char* setting;
        bool M::*member;
    };
    for (const Unit& u : {Unit{510, "&1 second", "Movement/Seek1s", &M::Seek1s},
                          Unit{511, "&5 seconds", "Movement/Seek5s", &M::Seek5s},
                          Unit{512, "1&0 seconds", "Movement/Seek10s", &M::Seek10s},
                          Unit{513, "&30 seconds", "Movement/Seek30s", &M::Seek30s},
                          Unit{514, "1 &minute", "Movement/Seek1m", &M::Seek1m},
                          Unit{515, "5 m&inutes", "Movement/Seek5m", &M::Seek5m},
                          Unit{516, "10 minu&tes", "Movement/Seek10m", &M::Seek10m},
                          Unit{545, "30 mi&nutes", "Movement/Seek30m", &M::Seek30m},
                          Unit{546, "1 &hour", "Movement/Seek1h", &M::Seek1h},
                          Unit{517, "1 t&rack", "Movement/Seek1t", &M::Seek1t},
                          Unit{518, "5 tr&acks", "Movement/Seek5t", &M::Seek5t},
                          Unit{519, "10 trac&ks", "Movement/Seek10t", &M::Seek10t}}) {
        const auto member = u.member;
        add(Check(u.id, T::Movement, u.label, u.setting,
                  [member](S& s) -> bool& { return s.settings.movement.*member; }));
    }
    add(Check(900, T::Movement, "&Chapters, when the file has them", "Movement/ChapterSeek",
              [](S& s) -> bool& { return s.settings.movement.ChapterSeek; }));

    // Global Hotkeys: its own page.
    add({.id = 540, .tab = T::GlobalHotkeys, .label = "", .kind = K::HotkeysPage, .setting = "Hotkeys"});

    // Effects.
    add(Check(550, T::Effects, "&Volume in the effect cycle", "Effects/Volume",
              [](S& s) -> bool& { return s.settings.effects.Volume; }));
    add(Check(551, T::Effects, "&Pitch in the effect cycle", "Effects/Pitch",
              [](S& s) -> bool& { return s.settings.effects.Pitch; }));
    add(Check(552, T::Effects, "&Tempo in the effect cycle", "Effects/Tempo",
              [](S& s) -> bool& { return s.settings.effects.Tempo; }));
    add(Check(553, T::Effects, "R&ate in the effect cycle", "Effects/Rate",
              [](S& s) -> bool& { return s.settings.effects.Rate; }));
    add(IntChoice(554, T::Effects, "Rate &step:", "Effects/RateStepMode", {{"0.01x", 0}, {"Semitone", 1}}, 0,
                  [](S& s) -> int& { return s.settings.effects.RateStepMode; }));
    add(IntChoice(560, T::Effects, "&Reverb:", "Effects/ReverbAlgorithm",
                  {{"Off", 0}, {"Freeverb (Musical)", 1}, {"DX8 (DirectX)", 2}, {"I3DL2 (Environmental)", 3}}, 0,
                  [](S& s) -> int& { return s.settings.effects.ReverbAlgorithm; }));
    struct Dsp {
        int id;
        const char* label;
        const char* setting;
        int effect;
    };
    for (const Dsp& d : {Dsp{561, "&Echo", "DSPEffects/Echo", 1}, Dsp{562, "E&qualizer", "DSPEffects/EQ", 2},
                         Dsp{563, "C&ompressor", "DSPEffects/Compressor", 3},
                         Dsp{564, "Stereo &width", "DSPEffects/StereoWidth", 4},
                         Dsp{565, "Center &cancel", "DSPEffects/CenterCancel", 5},
                         Dsp{566, "&3D audio", "DSPEffects/SpatialAudio", 7},
                         Dsp{920, "Co&nvolution reverb", "DSPEffects/Convolution", 6}}) {
        const int effect = d.effect;
        add(Check(d.id, T::Effects, d.label, d.setting,
                  [effect](S& s) -> bool& { return s.dsp[static_cast<size_t>(effect)]; }));
    }
    {
        OptionRow ir{.id = 921, .tab = T::Effects, .label = "Impulse response &file:", .kind = K::ReadOnly,
                     .setting = "DSPEffects/ConvolutionIR"};
        ir.load = [](const S& s) { return FormValue{.text = FileNamePart(s.convolutionIR)}; };
        add(std::move(ir));
    }
    add(Button(922, T::Effects, "Choose &impulse response file...", ButtonAction::PickImpulse, 921,
               "Select Impulse Response file", "IR Files (*.wav;*.flac;*.ogg;*.mp3)|*.wav;*.flac;*.ogg;*.mp3"));

    // Advanced.
    add(IntChoice(570, T::Advanced, "&Buffer size:", "Advanced/BufferSize",
                  Numbered("%d ms", {100, 200, 300, 500, 1000, 2000}), 500,
                  [](S& s) -> int& { return s.settings.advanced.BufferSize; }));
    add(IntChoice(571, T::Advanced, "&Update period:", "Advanced/UpdatePeriod",
                  Numbered("%d ms", {5, 10, 20, 50, 100, 200}), 100,
                  [](S& s) -> int& { return s.settings.advanced.UpdatePeriod; }));
    add(IntChoice(572, T::Advanced, "Tempo &engine:", "Advanced/TempoAlgorithm",
                  {{"SoundTouch (BASS_FX) - Fast, good for speech", 0},
                   {"Speedy (Google) - Nonlinear speech speedup", 1},
                   {"Signalsmith Stretch - High quality time/pitch", 2}},
                  0, [](S& s) -> int& { return s.settings.advanced.TempoAlgorithm; }));
    add(Decimal(573, T::Advanced, "Equalizer b&ass centre (Hz):", "Advanced/EQBassFreq", 20, 500,
                [](S& s) -> double& { return s.settings.advanced.EQBassFreq; }));
    add(Decimal(574, T::Advanced, "Equalizer &mid centre (Hz):", "Advanced/EQMidFreq", 200, 5000,
                [](S& s) -> double& { return s.settings.advanced.EQMidFreq; }));
    add(Decimal(575, T::Advanced, "Equalizer &treble centre (Hz):", "Advanced/EQTrebleFreq", 2000, 20000,
                [](S& s) -> double& { return s.settings.advanced.EQTrebleFreq; }));
    add(Check(576, T::Advanced, "&Legacy volume (faster, also changes recordings)", "Advanced/LegacyVolume",
              [](S& s) -> bool& { return s.settings.advanced.LegacyVolume; }));
    add(Check(577, T::Advanced, "&Disable the batch delay for files from another instance",
              "Advanced/DisableBatchDelay", [](S& s) -> bool& { return s.settings.advanced.DisableBatchDelay; }));
    add(Button(578, T::Advanced, "Reset station/podcast &order to alphabetical", ButtonAction::ResetOrder));

    // YouTube.
    add(Text(762, T::YouTube, "YouTube data &API key (optional):", "YouTube/ApiKey", K::Password, kPathChars,
             [](S& s) -> std::string& { return s.settings.youtube.ApiKey; }));

    // SoundTouch.
    add(Check(580, T::SoundTouch, "&Anti-alias filter", "SoundTouch/AntiAliasFilter",
              [](S& s) -> bool& { return s.settings.soundTouch.AntiAliasFilter; }));
    add(IntChoice(581, T::SoundTouch, "Filter &length:", "SoundTouch/AAFilterLength",
                  {{"8", 8, Show::Verbatim}, {"16", 16, Show::Verbatim}, {"32", 32, Show::Verbatim},
                   {"64", 64, Show::Verbatim}, {"128", 128, Show::Verbatim}},
                  32, [](S& s) -> int& { return s.settings.soundTouch.AAFilterLength; }));
    add(Check(582, T::SoundTouch, "&Quick algorithm", "SoundTouch/QuickAlgorithm",
              [](S& s) -> bool& { return s.settings.soundTouch.QuickAlgorithm; }));
    add(Check(586, T::SoundTouch, "&Prevent clicks", "SoundTouch/PreventClick",
              [](S& s) -> bool& { return s.settings.soundTouch.PreventClick; }));
    add(IntChoice(587, T::SoundTouch, "&Interpolation:", "SoundTouch/Algorithm",
                  {{"Linear", 0}, {"Cubic", 1}, {"Shannon", 2}}, 1,
                  [](S& s) -> int& { return s.settings.soundTouch.Algorithm; }));
    add(Number(583, T::SoundTouch, "&Sequence (ms, 0 = automatic):", "SoundTouch/SequenceMs", 0, 200,
               [](S& s) -> int& { return s.settings.soundTouch.SequenceMs; }));
    add(Number(584, T::SoundTouch, "Seek &window (ms, 0 = automatic):", "SoundTouch/SeekWindowMs", 0, 100,
               [](S& s) -> int& { return s.settings.soundTouch.SeekWindowMs; }));
    add(Number(585, T::SoundTouch, "&Overlap (ms):", "SoundTouch/OverlapMs", 0, 50,
               [](S& s) -> int& { return s.settings.soundTouch.OverlapMs; }));

    // Speedy.
    add(Check(610, T::Speedy, "&Nonlinear speedup", "Speedy/NonlinearSpeedup",
              [](S& s) -> bool& { return s.settings.speedy.NonlinearSpeedup; }));

    // Signalsmith.
    add(IntChoice(615, T::Signalsmith, "&Preset:", "Signalsmith/Preset",
                  {{"Default (higher quality)", 0}, {"Cheaper (lower CPU)", 1}}, 0,
                  [](S& s) -> int& { return s.settings.signalsmith.Preset; }));
    add(Number(616, T::Signalsmith, "&Tonality limit (Hz, 0 = automatic):", "Signalsmith/TonalityLimit", 0, 20000,
               [](S& s) -> int& { return s.settings.signalsmith.TonalityLimit; }));

    // MIDI.
    add(Text(620, T::Midi, "&SoundFont file:", "MIDI/SoundFont", K::Text, kSoundFontChars,
             [](S& s) -> std::string& { return s.settings.midi.SoundFont; }));
    add(Button(621, T::Midi, "&Browse...", ButtonAction::PickFile, 620, "Select SoundFont file",
               "SoundFont Files (*.sf2;*.sf3;*.sfz)|*.sf2;*.sf3;*.sfz"));
    add(Number(622, T::Midi, "&Maximum voices:", "MIDI/MaxVoices", 1, 1000,
               [](S& s) -> int& { return s.settings.midi.MaxVoices; }));
    add(Check(623, T::Midi, "S&inc interpolation", "MIDI/SincInterp",
              [](S& s) -> bool& { return s.settings.midi.SincInterp; }));
    return rows;
}

}  // namespace

const char* OptionTabName(OptionTab tab) {
    static constexpr const char* kNames[kOptionTabCount] = {
        "Playback", "Recording", "Downloads",  "Speech",     "Movement", "Global Hotkeys", "Effects",
        "Advanced", "YouTube",   "SoundTouch", "Speedy",     "Signalsmith", "MIDI"};
    const int i = static_cast<int>(tab);
    return i >= 0 && i < kOptionTabCount ? kNames[i] : "";
}

const std::vector<OptionRow>& OptionRows() {
    static const std::vector<OptionRow> rows = Build();
    return rows;
}

const OptionRow* FindOptionRow(int id) {
    for (const OptionRow& r : OptionRows())
        if (r.id == id) return &r;
    return nullptr;
}

OptionsForm LoadOptionsForm(const OptionsState& state) {
    OptionsForm form;
    for (const OptionRow& r : OptionRows())
        if (r.load) form[r.id] = r.load(state);
    return form;
}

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
    ClampAppSettings(state.settings);
    return refused;
}

std::string CleanSettingText(const std::string& text, size_t maxChars) {
    std::string out;
    for (char c : RepairUtf8(text)) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) out += c;
    }
    return CapChars(Trimmed(out), maxChars);
}

}  // namespace tav
