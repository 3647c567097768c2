/*
 * Keeps effect presets in the active settings file. A "Presets" section holds Count and Name0,
 * Name1 and so on, and each preset has its own section with the stream flags, pitch, tempo, rate,
 * reverb choice, DSP flags and parameters. Every call reads the file again. SavePreset and
 * DeletePreset load it for update, change the preset's section, rewrite the list and save. The
 * index-based calls and the menu resolve indices against a fresh ListPresets, so a menu id names
 * the same preset only while the file is unchanged between showing and choosing.
 */
#include "controls/Presets.h"

#include <algorithm>
#include <string_view>

#include "effects/Effects.h"
#include "controls/EffectControls.h"
#include "i18n/Translate.h"
#include "platform/Paths.h"
#include "playback/Player.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"
#include "storage/IniFile.h"
#include "storage/PlayerState.h"
#include "storage/Settings.h"

namespace tav {

namespace {

constexpr const char* kList = "Presets";
constexpr size_t kNameChars = 127;
// The keys: of the list, and of each preset's own section.
constexpr const char* kCount = "Count";
constexpr const char* kName = "Name";
constexpr const char* kStreamEnabled = "StreamEnabled";
constexpr const char* kPitch = "Pitch";
constexpr const char* kTempo = "Tempo";
constexpr const char* kRate = "Rate";
constexpr const char* kReverb = "ReverbAlgorithm";
constexpr const char* kDspEnabled = "DSPEnabled";
constexpr const char* kParam = "Param";

// For example, "Rock" becomes section "Preset_Rock".
std::string Section(const std::string& name) { return "Preset_" + name; }
// For example, Key("Param", 3) gives "Param3".
std::string Key(const char* prefix, int i) { return prefix + std::to_string(i); }

std::vector<std::string> ReadList(const IniFile& ini) {
    std::vector<std::string> names;
    const int count = ini.getInt(kList, kCount, 0);
    // Only indices below Count are read. Each name is cut to 127 characters, and empty ones are
    // dropped, so the result can be shorter than Count.
    for (auto& [index, value] : IndexedValues(ini, kList, kName, count)) {
        std::string name = CapChars(std::move(value), kNameChars);
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

// Name0 ... of the old count go, then Count and the names in order.
void WriteList(IniFile& ini, const std::vector<std::string>& names) {
    const int old = ini.getInt(kList, kCount, 0);
    // Old keys go first. Shrinking from 5 names to 3 would otherwise leave Name3 and Name4 behind.
    for (auto& [index, value] : IndexedValues(ini, kList, kName, old)) ini.removeKey(kList, Key(kName, index));
    ini.setInt(kList, kCount, static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) ini.setString(kList, Key(kName, static_cast<int>(i)), names[i]);
}

IniFile ReadFile() {
    IniFile ini;
    // A failed load is not reported. The empty file then lists no presets and makes LoadPreset
    // fail.
    ini.load(ActiveSettingsPath());
    return ini;
}

bool ReadFlag(const IniFile& ini, const std::string& sec, const std::string& key, bool current) {
    // A missing key gives the current state, so a preset without it leaves that flag as it is.
    return ini.getInt(sec, key, current ? 1 : 0) != 0;
}

}  // namespace

std::vector<std::string> ListPresets() { return ReadList(ReadFile()); }

bool SavePreset(const Player& player, const std::string& name) {
    const std::string path = ActiveSettingsPath();
    IniFile ini;
    if (!LoadForUpdate(ini, path, "Preset")) return false;
    const std::string sec = Section(name);
    // A section of this name (compared without case, as the file compares
    // section names) is replaced whole.
    ini.removeSection(sec);
    // Four stream-effect flags are stored, StreamEnabled0 to StreamEnabled3, each as "1" or "0".
    for (int k = 0; k < 4; ++k)
        ini.setString(sec, Key(kStreamEnabled, k), StreamEffectEnabled(player, k) ? "1" : "0");
    const Effects& fx = player.effects();
    const PlayerState& pb = player.state();
    // Pitch, tempo and rate are stored with 4 decimals; the parameters below use 6.
    ini.setString(sec, kPitch, FormatFixed(pb.Pitch, 4));
    ini.setString(sec, kTempo, FormatFixed(pb.Tempo, 4));
    ini.setString(sec, kRate, FormatFixed(pb.Rate, 4));
    ini.setInt(sec, kReverb, fx.reverbChoice());
    // One DSPEnabled key is written for each index from 0 below kDspEffectCount.
    for (int i = 0; i < kDspEffectCount; ++i) ini.setString(sec, Key(kDspEnabled, i), fx.dspFlag(i) ? "1" : "0");
    // Pitch, tempo and rate as in force now (also when they came from the
    // settings file and were never changed in this run).
    for (int n = 1; n < kEffectParamCount; ++n)
        ini.setString(sec, Key(kParam, n), FormatFixed(GetEffectParam(player, n), 6));

    std::vector<std::string> names = ReadList(ini);
    // Names that differ only in case would share one section: the new
    // spelling takes the old entry's place.
    auto same = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
        // Equal length plus a case-insensitive prefix match means the names are equal apart from
        // case, for example "rock" and "Rock".
        return n.size() == name.size() && StartsWithNoCase(n, name);
    });
    if (same == names.end())
        names.push_back(name);
    else
        *same = name;
    WriteList(ini, names);
    // The list and the section are written in one save. A failed save leaves the file as it was on
    // disk and returns false.
    return SaveLogged(ini, path, "Preset");
}

bool LoadPreset(Player& player, const std::string& name) {
    const IniFile ini = ReadFile();
    const std::string sec = Section(name);
    // The Pitch key serves as the marker that the preset exists.
    if (!ini.hasKey(sec, kPitch)) return false;
    Effects& fx = player.effects();
    PlayerState& pb = player.state();
    // Stored as they are: the Param values below clamp and apply them.
    pb.Pitch = static_cast<float>(ini.getDouble(sec, kPitch, 0.0));
    pb.Tempo = static_cast<float>(ini.getDouble(sec, kTempo, 0.0));
    // Missing values fall back to pitch 0, tempo 0 and rate 1.
    pb.Rate = static_cast<float>(ini.getDouble(sec, kRate, 1.0));
    for (int k = 0; k < 4; ++k)
        SetStreamEffectEnabled(player, k,
                               ReadFlag(ini, sec, Key(kStreamEnabled, k), StreamEffectEnabled(player, k)));
    // An out-of-range stored choice is clamped, so 7 becomes 3. A missing one keeps the current
    // choice.
    fx.setReverbChoice(std::clamp(ini.getInt(sec, kReverb, fx.reverbChoice()), 0, 3));
    // Reading starts at DSPEnabled1, so index 0 is not changed by a preset.
    for (int i = 1; i < kDspEffectCount; ++i)
        fx.setDspEnabled(i, ReadFlag(ini, sec, Key(kDspEnabled, i), fx.dspFlag(i)));
    for (int n = 1; n < kEffectParamCount; ++n) {
        const std::string text = ini.getString(sec, Key(kParam, n));
        SetEffectParam(player, n,
                       text.empty() ? GetEffectParam(player, n) : static_cast<float>(ProfileDouble(text)));
    }
    Speak("Loaded preset " + name);
    return true;
}

bool DeletePreset(const std::string& name) {
    const std::string path = ActiveSettingsPath();
    IniFile ini;
    if (!LoadForUpdate(ini, path, "Preset")) return false;
    ini.removeSection(Section(name));
    std::vector<std::string> names = ReadList(ini);
    const size_t before = names.size();
    // Only names equal in case are removed from the list, including duplicates. The section was
    // already removed above.
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
    if (names.size() != before) WriteList(ini, names);
    if (!SaveLogged(ini, path, "Preset")) return false;
    // The file is saved even when no list entry matched. The result is then false, although the
    // section may have been removed.
    return names.size() != before;
}

std::string CleanPresetName(const std::string& typed) {
    std::string name = CapChars(typed, kNameChars);
    // A name of only spaces and tabs becomes empty, and SavePresetNamed then saves nothing.
    const size_t first = name.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    // For "  Rock  ", first is 2 and last is 5, so the substring of length 4 is "Rock".
    name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
    for (char& c : name)
        if (c == '\n' || c == '\r' || c == '=' || c == '[' || c == ']') c = '_';
    return name;
}

void LoadPresetAt(Player& player, int index) {
    const std::vector<std::string> names = ListPresets();
    // An index the current list lacks is ignored silently.
    if (index < 0 || index >= static_cast<int>(names.size())) return;
    LoadPreset(player, names[static_cast<size_t>(index)]);
}

void DeletePresetAt(int index) {
    const std::vector<std::string> names = ListPresets();
    if (index < 0 || index >= static_cast<int>(names.size())) return;
    const std::string& name = names[static_cast<size_t>(index)];
    // The deletion is announced only when a list entry was actually removed.
    if (DeletePreset(name)) Speak("Deleted preset " + name);
}

void SavePresetNamed(const Player& player, const std::string& typed) {
    const std::string name = CleanPresetName(typed);
    if (name.empty()) return;
    if (SavePreset(player, name))
        Speak(Translate("Saved preset") + " " + name);
    else
        Speak(Translate("Could not save the preset"));
}

std::vector<PresetMenuItem> PresetMenu() {
    using K = PresetMenuItem::Kind;
    const std::vector<std::string> names = ListPresets();
    std::vector<PresetMenuItem> menu;
    if (names.empty()) {
        // With no presets, one greyed-out line stands in for the names, and only the Save item
        // follows it.
        menu.push_back({K::Disabled, 0, Translate("(No presets saved)"), {}});
    } else {
        // At most 100 names are shown. Load id LoadFirst + i and delete id DeleteFirst + i both
        // refer to entry i of ListPresets.
        const size_t shown = std::min(names.size(), static_cast<size_t>(kPresetMenuMax));
        PresetMenuItem remove{K::Submenu, 0, Translate("&Delete preset"), {}};
        for (size_t i = 0; i < shown; ++i) {
            menu.push_back({K::Item, kPresetLoadFirst + static_cast<int>(i), names[i], {}});
            remove.children.push_back({K::Item, kPresetDeleteFirst + static_cast<int>(i), names[i], {}});
        }
        menu.push_back({K::Separator, 0, "", {}});
        menu.push_back(std::move(remove));
    }
    menu.push_back({K::Separator, 0, "", {}});
    menu.push_back({K::Item, kPresetSave, Translate("&Save current as new preset..."), {}});
    return menu;
}

}  // namespace tav
