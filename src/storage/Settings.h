#pragma once
// Reading and writing Tavrolune.ini: the preferences and the player state
// (from the settings schema), the recent files and the global-hotkey list.
// Every operation re-reads the file and changes only its own keys, so
// sections written by other code (presets, yt-dlp version, the DSP sections)
// and sections this version does not know survive. UI thread only.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/AppSettings.h"
#include "storage/IniFile.h"
#include "storage/PlayerState.h"

namespace tav {

// ---- The file --------------------------------------------------------------------
// The one path every reader and writer uses. Decided by LoadSettings (from
// SettingsFilePath) or by the first use, whichever comes first.
std::string ActiveSettingsPath();
// Points every operation here at another file (tests, tools).
void UseSettingsFile(const std::string& path);

// Values of the keys prefix0, prefix1, ... of a section below count, in
// index order (only keys that exist are visited).
std::vector<std::pair<int, std::string>> IndexedValues(const IniFile& ini, const char* sec,
                                                       const std::string& prefix, int count);
// Loads the file at path so that a save changes only the caller's keys. False
// (and a line in the log naming `what`) when it exists but cannot be read.
bool LoadForUpdate(IniFile& ini, const std::string& path, const char* what);
// Saves, or logs why not.
bool SaveLogged(const IniFile& ini, const std::string& path, const char* what);

// ---- Typed values --------------------------------------------------------------------
// The longest location (a path or an address) a list keeps, in characters.
inline constexpr size_t kLocationChars = 2047;
// What the file keeps of a path setting, and of a decimal's text, in
// characters (the buffers of the Windows profile functions, without their
// terminator).
inline constexpr size_t kPathChars = 511;
inline constexpr size_t kDecimalChars = 31;
bool ReadBool(const IniFile& ini, const char* sec, const char* key, bool def);
int ReadInt(const IniFile& ini, const char* sec, const char* key, int def);
// A text as it will read back after a save: no line break inside, no blanks
// at its ends, at most maxChars characters.
std::string StoredText(std::string text, size_t maxChars);
std::string ReadText(const IniFile& ini, const char* sec, const std::string& key, const char* def, size_t maxChars);
double ReadDecimal(const IniFile& ini, const char* sec, const std::string& key, const char* def);
float ReadDecimalF(const IniFile& ini, const char* sec, const std::string& key, const char* def);

// ---- Settings record ------------------------------------------------------------------
// Reads the sections Playback ... General into the preferences and the
// player state, row by row of the settings schema (defaults, ranges, the
// state made valid for the preferences).
void ReadSettings(const IniFile& ini, AppSettings& s, PlayerState& state);
// Writes every key ReadSettings reads (and YouTube/YtdlpPath) in the file's formats.
void WriteSettings(IniFile& ini, const AppSettings& s, const PlayerState& state);

// Decides the file and reads it into settings and state. A missing file
// gives the defaults.
void LoadSettings(AppSettings& settings, PlayerState& state);
// Writes settings and state, then whatever `more` writes (the stored DSP
// state and the recent files: effects/StoredDsp.h), in one save. False (and
// a line in the log) when the file cannot be written; the old file stays.
bool SaveSettings(const AppSettings& settings, const PlayerState& state,
                  const std::function<void(IniFile&)>& more = {});

// ---- Recent files ------------------------------------------------------------------------
// Section RecentFiles: "File0" ... "File9", most recent first; empty values
// are skipped when reading.
void ReadRecentFiles(const IniFile& ini, std::vector<std::string>& recent);
// Empties the section, then writes at most ten entries in list order.
void WriteRecentFiles(IniFile& ini, const std::vector<std::string>& recent);

// ---- Global hotkeys -------------------------------------------------------------------------
// Section "Hotkeys" (the Options dialog names it for its page).
inline constexpr const char* kHotkeysSection = "Hotkeys";

struct HotkeyAssignment {
    int id = 0;              // registration identifier
    unsigned modifiers = 0;  // 1 Alt, 2 Ctrl, 4 Shift, 8 Win
    unsigned key = 0;        // virtual-key code
    int action = 0;          // 0 ... 38
};
struct HotkeyList {
    static constexpr int kActionCount = 39;
    bool Enabled = true;
    std::vector<HotkeyAssignment> items;
    int nextId = 1;  // identifiers are never reused within a run
    int newId() { return nextId++; }
};

void ReadHotkeys(const IniFile& ini, HotkeyList& list);
// Enabled, Count, then Hotkey0 ... in list order. The section is not emptied,
// so keys past Count from a longer list stay (they are ignored when reading).
void WriteHotkeys(IniFile& ini, const HotkeyList& list);
void LoadHotkeys(HotkeyList& list);
bool SaveHotkeys(const HotkeyList& list);

}  // namespace tav
