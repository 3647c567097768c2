#pragma once
// Global hotkeys: the 39 actions, the registration of the user's assignments
// and of the four media keys, and the operations of the Global Hotkeys tab.
// A press becomes the action's ordinary menu command. UI thread only.
#include <functional>
#include <span>
#include <string>

#include "commands/Command.h"
#include "storage/Settings.h"

namespace tav {

struct HotkeyAction {
    Command command;   // the menu command it sends
    const char* name;  // shown as it stands (not translated)
};
// The 39 actions in table order.
std::span<const HotkeyAction> HotkeyActions();
// The action's command, Command::Nothing outside 0 ... 38.
Command HotkeyActionCommand(int action);
// The action's name, empty outside 0 ... 38.
std::string HotkeyActionName(int action);

// The command of the first assignment with this id; Command::Nothing when none.
Command HotkeyCommand(const HotkeyList& list, int hotkeyId);

// The registration ids of the four media keys.
inline constexpr int kHotkeyMediaPlayPause = 32512;
inline constexpr int kHotkeyMediaStop = 32513;
inline constexpr int kHotkeyMediaPrevious = 32514;
inline constexpr int kHotkeyMediaNext = 32515;

// The four media keys (unless a desktop media-key handler owns them: the
// desktop then reaches us through MPRIS), then, when Enabled, every
// assignment. A combination that cannot be had is written to the log; the
// assignment stays in the list.
void RegisterAllHotkeys(const HotkeyList& list);
// Releases the media keys and every assignment.
void UnregisterAllHotkeys(const HotkeyList& list);
// Grabs one assignment (logged when it cannot be had); false when not grabbed.
bool RegisterHotkey(const HotkeyAssignment& h);
void UnregisterHotkey(int id);

// The Global Hotkeys tab: each change takes effect and is saved at once.
// A new assignment: the next id, appended, everything registered again, saved.
// Returns its index in the list.
int AddHotkey(HotkeyList& list, unsigned modifiers, unsigned key, int action);
// Re-registers the assignment at index with the new combination (whether or
// not Enabled is on), saved.
void EditHotkey(HotkeyList& list, int index, unsigned modifiers, unsigned key, int action);
// Releases and removes the assignment at index, saved.
void RemoveHotkey(HotkeyList& list, int index);
// Stores Enabled; on: everything registered, off: everything released
// (media keys too); saved.
void SetHotkeysEnabled(HotkeyList& list, bool enabled);
// "Ctrl+Alt+P - Play/Pause": one line of the tab's list.
std::string HotkeyListLine(const HotkeyAssignment& h);

// Where the press of a hotkey goes: the shell posts its command (tests and
// the dialog's bench set their own). Nothing happens before one is set.
void SetHotkeyPressHandler(std::function<void(int hotkeyId)> handler);

}  // namespace tav
