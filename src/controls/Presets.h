#pragma once
// Effect presets: named snapshots of the effect state (the stream effects in
// the cycle, pitch, tempo and rate, the reverb choice, the DSP effects on and
// every parameter 1 ... 37), kept in the settings file under section
// Presets (the list) and one section "Preset_<name>" each. Nothing is cached:
// every operation reads the file again. Saving and loading work on the
// effect state of the player given. UI thread.
#include <string>
#include <vector>

#include "commands/Command.h"

namespace tav {

class Player;

// The names in list order (empty names skipped).
std::vector<std::string> ListPresets();
// Writes the preset's section, then adds the name to the list when it is new.
// False when the settings file cannot be read or written.
bool SavePreset(const Player& player, const std::string& name);
// Applies the preset and speaks "Loaded preset <name>". False, silently, when
// it has no section with a Pitch key.
bool LoadPreset(Player& player, const std::string& name);
// Removes the section and every list entry with this name; false when the
// list had none.
bool DeletePreset(const std::string& name);

// What the save dialog's text becomes: at most 127 characters, without
// leading and trailing spaces and tabs, line breaks, "=", "[" and "]" as "_".
std::string CleanPresetName(const std::string& typed);

// The commands of the preset menu: LoadPresetFirst + i loads preset i,
// DeletePresetFirst + i deletes it, SavePresetAsNew asks for a name.
constexpr int kPresetLoadFirst = Id(Command::LoadPresetFirst);
constexpr int kPresetDeleteFirst = Id(Command::DeletePresetFirst);
constexpr int kPresetSave = Id(Command::SavePresetAsNew);
constexpr int kPresetMenuMax = 100;
void LoadPresetAt(Player& player, int index);
void DeletePresetAt(int index);
// After the save dialog's OK: cleans the name, saves and says so.
void SavePresetNamed(const Player& player, const std::string& typed);

// The popup menu as data; the window shows it.
struct PresetMenuItem {
    enum class Kind { Item, Disabled, Separator, Submenu };
    Kind kind = Kind::Item;
    int id = 0;
    std::string text;  // names as stored; fixed texts translated
    std::vector<PresetMenuItem> children;
};
std::vector<PresetMenuItem> PresetMenu();

}  // namespace tav
