#include "storage/Settings.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "storage/SettingsSchema.h"

namespace tav {

namespace {

constexpr size_t kHotkeyChars = 63;
constexpr int kMaxRecentFiles = 10;
constexpr const char* kRecentFilesSection = "RecentFiles";
constexpr const char* kRecentFilePrefix = "File";
constexpr const char* kHotkeysEnabled = "Enabled";
constexpr const char* kHotkeysCount = "Count";
constexpr const char* kHotkeyPrefix = "Hotkey";

std::optional<std::string>& PathSlot() {
    static std::optional<std::string> path;
    return path;
}

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

// ---- Typed reads ----------------------------------------------------------------
bool ReadBool(const IniFile& ini, const char* sec, const char* key, bool def) {
    return ini.getInt(sec, key, def ? 1 : 0) != 0;
}
int ReadInt(const IniFile& ini, const char* sec, const char* key, int def) {
    return ini.getInt(sec, key, def);
}
// A text as it will read back after a save: the file holds no line break
// inside a value (a carriage return is written as a space) and no blanks at
// its ends, also where the cap cuts it.
std::string StoredText(std::string text, size_t maxChars) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    text = CapChars(std::move(text), maxChars);
    while (!text.empty() && blank(text.back())) text.pop_back();
    return text;
}
std::string ReadText(const IniFile& ini, const char* sec, const std::string& key, const char* def,
                     size_t maxChars) {
    return StoredText(ini.getString(sec, key, def), maxChars);
}
double ReadDecimal(const IniFile& ini, const char* sec, const std::string& key, const char* def) {
    return ProfileDouble(ReadText(ini, sec, key, def, kDecimalChars));
}
// For the float fields: a double beyond the float range cannot be converted.
float ReadDecimalF(const IniFile& ini, const char* sec, const std::string& key, const char* def) {
    const double v = ReadDecimal(ini, sec, key, def);
    return static_cast<float>(std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}


// Values of the keys prefix0, prefix1, ... below count, in index order. Walks
// the keys that exist instead of counting up to count, so a huge counter in
// the file costs nothing.
std::vector<std::pair<int, std::string>> IndexedValues(const IniFile& ini, const char* sec,
                                                       const std::string& prefix, int count) {
    std::vector<std::pair<int, std::string>> out;
    if (count <= 0) return out;
    for (const std::string& key : ini.keys(sec)) {
        if (key.size() <= prefix.size() || !StartsWithNoCase(key, prefix)) continue;
        const std::string digits = key.substr(prefix.size());
        // Only the spelling "%d" makes: no sign, no leading zero.
        if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) continue;
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const long long i = std::stoll(digits);
        if (i >= count) continue;
        out.emplace_back(static_cast<int>(i), ini.getString(sec, key));
    }
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// Loads the current file so that a save changes only our keys. A file that
// exists but cannot be read is not overwritten: that would drop the sections
// we do not own.
bool LoadForUpdate(IniFile& ini, const std::string& path, const char* what) {
    if (ini.load(path) || errno == ENOENT) return true;
    WriteLog("SETTINGS", std::string(what) + " not saved: cannot read " + path + ": " + ErrnoText(errno));
    return false;
}

bool SaveLogged(const IniFile& ini, const std::string& path, const char* what) {
    if (ini.save(path)) return true;
    WriteLog("SETTINGS", std::string(what) + " not saved: cannot write " + path + ": " + ErrnoText(errno));
    return false;
}

// ---- The file --------------------------------------------------------------------------
std::string ActiveSettingsPath() {
    auto& slot = PathSlot();
    if (!slot) slot = SettingsFilePath();
    return *slot;
}

void UseSettingsFile(const std::string& path) { PathSlot() = path; }

// ---- Settings record ------------------------------------------------------------------
void ReadSettings(const IniFile& ini, AppSettings& s, PlayerState& state) { ReadSettingRows(ini, s, state); }

void WriteSettings(IniFile& ini, const AppSettings& s, const PlayerState& state) { WriteSettingRows(ini, s, state); }

void LoadSettings(AppSettings& settings, PlayerState& state) {
    const std::string path = ActiveSettingsPath();
    // Saves cut short by a crash or a kill leave their temporary files; a
    // minute is far longer than any save takes.
    if (const int removed = IniFile::removeStaleTemporaries(path, 60))
        WriteLog("SETTINGS", "Removed " + std::to_string(removed) + " temporary files of unfinished saves");
    IniFile ini;
    ini.load(path);  // a missing file: the defaults
    ReadSettings(ini, settings, state);
}

bool SaveSettings(const AppSettings& settings, const PlayerState& state,
                  const std::function<void(IniFile&)>& more) {
    const std::string path = ActiveSettingsPath();
    IniFile ini;
    if (!LoadForUpdate(ini, path, "Settings")) return false;
    WriteSettings(ini, settings, state);
    if (more) more(ini);
    return SaveLogged(ini, path, "Settings");
}

// ---- Recent files -------------------------------------------------------------------------
void ReadRecentFiles(const IniFile& ini, std::vector<std::string>& recent) {
    recent.clear();
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        std::string v = ReadText(ini, kRecentFilesSection, kRecentFilePrefix + std::to_string(i), "", kLocationChars);
        if (!v.empty()) recent.push_back(std::move(v));
    }
}

void WriteRecentFiles(IniFile& ini, const std::vector<std::string>& recent) {
    ini.clearSection(kRecentFilesSection);
    const size_t count = std::min(recent.size(), static_cast<size_t>(kMaxRecentFiles));
    for (size_t i = 0; i < count; ++i)
        ini.setString(kRecentFilesSection, kRecentFilePrefix + std::to_string(i), recent[i]);
}

// ---- Global hotkeys -------------------------------------------------------------------------
void ReadHotkeys(const IniFile& ini, HotkeyList& list) {
    list.Enabled = ReadBool(ini, kHotkeysSection, kHotkeysEnabled, true);
    const int count = ReadInt(ini, kHotkeysSection, kHotkeysCount, 0);
    list.items.clear();
    for (auto& [index, value] : IndexedValues(ini, kHotkeysSection, kHotkeyPrefix, count)) {
        const std::string text = CapChars(value, kHotkeyChars);
        unsigned modifiers = 0, key = 0;
        int action = 0;
        if (std::sscanf(text.c_str(), "%u,%u,%d", &modifiers, &key, &action) != 3) continue;
        if (action < 0 || action >= HotkeyList::kActionCount) continue;
        list.items.push_back({list.newId(), modifiers, key, action});
    }
}

void WriteHotkeys(IniFile& ini, const HotkeyList& list) {
    ini.setString(kHotkeysSection, kHotkeysEnabled, list.Enabled ? "1" : "0");
    ini.setInt(kHotkeysSection, kHotkeysCount, static_cast<int>(list.items.size()));
    for (size_t i = 0; i < list.items.size(); ++i) {
        const HotkeyAssignment& h = list.items[i];
        char buf[64];
        std::snprintf(buf, sizeof buf, "%u,%u,%d", h.modifiers, h.key, h.action);
        ini.setString(kHotkeysSection, kHotkeyPrefix + std::to_string(i), buf);
    }
}

void LoadHotkeys(HotkeyList& list) {
    IniFile ini;
    ini.load(ActiveSettingsPath());
    ReadHotkeys(ini, list);
}

bool SaveHotkeys(const HotkeyList& list) {
    const std::string path = ActiveSettingsPath();
    IniFile ini;
    if (!LoadForUpdate(ini, path, "Hotkeys")) return false;
    WriteHotkeys(ini, list);
    return SaveLogged(ini, path, "Hotkeys");
}

}  // namespace tav
