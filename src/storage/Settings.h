#pragma once
// Reading and writing Tavrolune.ini: the settings record, the stored DSP state,
// the recent files, the global-hotkey list and the playlist state. Every
// operation re-reads the file and changes only its own keys, so sections
// written by other code (presets, yt-dlp version) and sections this version
// does not know survive. UI thread only.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/AppSettings.h"
#include "storage/IniFile.h"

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
bool ReadBool(const IniFile& ini, const char* sec, const char* key, bool def);
int ReadInt(const IniFile& ini, const char* sec, const char* key, int def);
// A text as it will read back after a save: no line break inside, no blanks
// at its ends, at most maxChars characters.
std::string StoredText(std::string text, size_t maxChars);
std::string ReadText(const IniFile& ini, const char* sec, const std::string& key, const char* def, size_t maxChars);
double ReadDecimal(const IniFile& ini, const char* sec, const std::string& key, const char* def);
float ReadDecimalF(const IniFile& ini, const char* sec, const std::string& key, const char* def);

// ---- Settings record ------------------------------------------------------------------
// Reads the sections Playback ... General into s with defaults and clamps.
void ReadSettings(const IniFile& ini, AppSettings& s);
// Writes every key ReadSettings reads (and YouTube/YtdlpPath) in the file's formats.
void WriteSettings(IniFile& ini, const AppSettings& s);

struct StoredDspSettings;

// Decides the file and reads it into settings. A missing file gives the
// defaults.
void LoadSettings(AppSettings& settings);
// Writes settings, the stored DSP state and the recent files. False (and a
// line in the log) when the file cannot be written; the old file stays.
bool SaveSettings(const AppSettings& settings, const StoredDspSettings& dsp, const std::vector<std::string>& recent);

// ---- DSP effects and parameters -----------------------------------------------------------
// The DSPEffects and DSPParams sections as read. The player's effects keep
// one: they read it once they exist, and keep it filled with the current
// state for SaveSettings.
struct StoredDspSettings {
    static constexpr int kEffectCount = 8;    // Reverb ... SpatialAudio
    static constexpr int kFirstParam = 4;     // parameters 0 ... 3 live in Playback
    static constexpr int kParamCount = 38;
    // Set by LoadDspSettings. Before that SaveSettings leaves DSPEffects,
    // DSPParams and RecentFiles as the file has them, so a save made before
    // the main window exists cannot wipe them.
    bool loaded = false;
    std::array<bool, kEffectCount> enabled{};
    std::string ConvolutionIR;
    // By parameter number; empty = not in the file (the built-in default stays).
    std::array<std::optional<double>, kParamCount> params;
};
// "Reverb", "Echo", ... "SpatialAudio" for effects 0 ... 7.
const char* DspEffectKey(int effect);
// "ReverbMix" ... "SpatialZ" for parameters 4 ... 37; nullptr otherwise.
const char* DspParamKey(int number);

void ReadDspSettings(const IniFile& ini, StoredDspSettings& dsp, std::vector<std::string>& recent);
void WriteDspSettings(IniFile& ini, const StoredDspSettings& dsp, const std::vector<std::string>& recent);
// Reads DSPEffects, ConvolutionIR and DSPParams into dsp (and marks it
// loaded) and the recent files into recent (non-empty values, at most ten).
void LoadDspSettings(StoredDspSettings& dsp, std::vector<std::string>& recent);

// ---- Global hotkeys -------------------------------------------------------------------------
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
