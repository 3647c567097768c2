/*
 * Maps the 39 hotkey actions to menu commands and keeps the platform's global key grabs in step
 * with a HotkeyList. Every grab goes through Grab, which installs OnPress as the GlobalKeys
 * handler, so a press is written to the test log and then forwarded to whatever
 * SetHotkeyPressHandler stored. The media keys are grabbed before the user's assignments, and only
 * when no desktop service on the session bus owns them. Each editing operation changes the list
 * first, then releases or grabs keys, and ends with SaveHotkeys; out-of-range indexes return
 * before anything changes.
 */
#include "hotkeys/Hotkeys.h"

#include <array>

#include "platform/Log.h"
#include "platform/TestLog.h"
#include "platform/GlobalKeys.h"
#include "platform/KeyMap.h"
#include "platform/SessionBus.h"

namespace tav {

namespace {

// Each assignment's action number is an index into this table, so reordering the rows changes
// which command an existing assignment sends.
constexpr HotkeyAction kActions[] = {
    {Command::PlayPause, "Play/Pause"},
    {Command::Play, "Play"},
    {Command::Pause, "Pause"},
    {Command::Stop, "Stop"},
    {Command::Previous, "Previous Track"},
    {Command::Next, "Next Track"},
    {Command::SeekBackward, "Seek Backward"},
    {Command::SeekForward, "Seek Forward"},
    {Command::PreviousUnit, "Previous Seek Unit"},
    {Command::NextUnit, "Next Seek Unit"},
    {Command::SpeakMovementUnit, "Speak Seek Unit"},
    {Command::VolumeUp, "Volume Up"},
    {Command::VolumeDown, "Volume Down"},
    {Command::SpeakElapsed, "Speak Elapsed"},
    {Command::SpeakRemaining, "Speak Remaining"},
    {Command::SpeakTotal, "Speak Total"},
    {Command::SpeakNowPlaying, "Speak Now Playing"},
    {Command::PreviousEffect, "Previous Effect"},
    {Command::NextEffect, "Next Effect"},
    {Command::IncreaseEffect, "Increase Effect"},
    {Command::DecreaseEffect, "Decrease Effect"},
    {Command::ToggleStreamEffectFirst, "Toggle Volume"},
    {Offset(Command::ToggleStreamEffectFirst, 1), "Toggle Pitch"},
    {Offset(Command::ToggleStreamEffectFirst, 2), "Toggle Tempo"},
    {Command::ToggleStreamEffectLast, "Toggle Rate"},
    {Command::NextReverb, "Toggle Reverb"},
    {Command::ToggleDspEffectFirst, "Toggle Echo"},
    {Offset(Command::ToggleDspEffectFirst, 1), "Toggle EQ"},
    {Offset(Command::ToggleDspEffectFirst, 2), "Toggle Compressor"},
    {Offset(Command::ToggleDspEffectFirst, 3), "Toggle Stereo Width"},
    {Command::ToggleDspEffectLast, "Toggle Center Cancel"},
    {Command::ToggleConvolution, "Toggle Convolution Reverb"},
    {Command::Toggle3DAudio, "Toggle 3D Audio"},
    {Command::TrayToggleWindow, "Toggle Window"},
    {Command::YouTube, "YouTube Search"},
    {Command::ToggleRecording, "Toggle Recording"},
    {Command::ToggleShuffle, "Toggle Shuffle"},
    {Command::DeviceMenu, "Audio Device Menu"},
    {Command::ToggleMute, "Toggle Mute"},
};
// The range checks below use kActionCount to guard indexing into kActions, so the count and the
// table must agree.
static_assert(std::size(kActions) == HotkeyList::kActionCount);

struct MediaKey {
    int id;
    unsigned vk;
};
// These keys are grabbed with no modifiers under the fixed kHotkeyMedia ids. UnregisterAllHotkeys
// releases these ids alongside the assignments' ids.
constexpr std::array<MediaKey, 4> kMediaKeys = {{
    {kHotkeyMediaPlayPause, kVkMediaPlayPause},
    {kHotkeyMediaStop, kVkMediaStop},
    {kHotkeyMediaPrevious, kVkMediaPrevTrack},
    {kHotkeyMediaNext, kVkMediaNextTrack},
}};

// Desktop services that take the media keys and hand them to players over MPRIS.
constexpr const char* kMediaKeyHandlers[] = {
    "org.gnome.SettingsDaemon.MediaKeys", "org.gnome.SettingsDaemon", "org.mate.SettingsDaemon",
    "org.cinnamon.SettingsDaemon.KeybindingHandler", "org.kde.kglobalaccel", "org.kde.plasmashell",
};

// This is empty until SetHotkeyPressHandler runs. OnPress checks it, so a press before then does
// nothing.
std::function<void(int)> gPressHandler;

// This is installed as the GlobalKeys callback on every grab. It writes a test-log line with the
// id before forwarding the press.
void OnPress(int id) {
    if (TestLogEnabled()) TestLogLine("hotkey\t" + std::to_string(id));
    if (gPressHandler) gPressHandler(id);
}

// Set on the first Wayland NoDisplay result, so the explanation is logged once per run rather than
// once per key.
bool gWaylandNoted = false;

// The handler is installed again before each grab, so every grab, whether a media key or an
// assignment, reports to OnPress.
GrabResult Grab(int id, unsigned modifiers, unsigned vk) {
    GlobalKeys& keys = GlobalKeys::instance();
    keys.setHandler(&OnPress);
    const GrabResult r = keys.grab(id, modifiers, vk);
    if (r == GrabResult::NoDisplay && IsWaylandSession() && !gWaylandNoted) {
        gWaylandNoted = true;
        WriteLog("HOTKEY", "Wayland session: global hotkeys are not available; media keys and other programs "
                           "reach the player over MPRIS");
    }
    return r;
}

// Names are checked in table order; the first one with an owner ends the search.
bool DesktopOwnsMediaKeys() {
    for (const char* name : kMediaKeyHandlers)
        if (SessionBusNameHasOwner(name)) return true;
    return false;
}

void RegisterMediaKeys() {
    if (DesktopOwnsMediaKeys()) {
        WriteLog("HOTKEY", "Media keys are left to the desktop, which sends them over MPRIS");
        return;
    }
    // Only Taken and Duplicate are logged here, because NoDisplay is covered by Grab's Wayland
    // note. A failed media key does not stop the others.
    for (const MediaKey& m : kMediaKeys) {
        const GrabResult r = Grab(m.id, 0, m.vk);
        if (r == GrabResult::Taken || r == GrabResult::Duplicate)
            WriteLog("HOTKEY", GrabResultText(r, FormatHotkeyName(0, m.vk)));
    }
}

}  // namespace

std::span<const HotkeyAction> HotkeyActions() { return kActions; }

// Numbers outside the table, such as -1 or 39, give Command::Nothing instead of reading past
// kActions.
Command HotkeyActionCommand(int action) {
    return action >= 0 && action < HotkeyList::kActionCount ? kActions[action].command : Command::Nothing;
}

std::string HotkeyActionName(int action) {
    return action >= 0 && action < HotkeyList::kActionCount ? kActions[action].name : "";
}

// A matching assignment whose action number lies outside the table also yields Nothing, through
// HotkeyActionCommand.
Command HotkeyCommand(const HotkeyList& list, int hotkeyId) {
    for (const HotkeyAssignment& h : list.items)
        if (h.id == hotkeyId) return HotkeyActionCommand(h.action);
    return Command::Nothing;
}

// NoDisplay is not logged here because it means no grab is possible at all. Every other failure is
// logged with the key combination and the action name.
bool RegisterHotkey(const HotkeyAssignment& h) {
    const GrabResult r = Grab(h.id, h.modifiers, h.key);
    if (r == GrabResult::Grabbed) return true;
    if (r != GrabResult::NoDisplay)
        WriteLog("HOTKEY", GrabResultText(r, FormatHotkeyName(h.modifiers, h.key)) + " (" +
                               HotkeyActionName(h.action) + ")");
    return false;
}

void UnregisterHotkey(int id) { GlobalKeys::instance().release(id); }

// The media keys are grabbed whatever Enabled says; only the user's assignments depend on it.
void RegisterAllHotkeys(const HotkeyList& list) {
    RegisterMediaKeys();
    if (!list.Enabled) return;
    for (const HotkeyAssignment& h : list.items) RegisterHotkey(h);
}

// Releases by id without looking at Enabled or at whether each grab succeeded.
void UnregisterAllHotkeys(const HotkeyList& list) {
    for (const MediaKey& m : kMediaKeys) UnregisterHotkey(m.id);
    for (const HotkeyAssignment& h : list.items) UnregisterHotkey(h.id);
}

// The new assignment is appended before the full release-and-grab cycle, so it is grabbed along
// with the rest. The returned index is the last slot: adding to a list of two returns 2.
int AddHotkey(HotkeyList& list, unsigned modifiers, unsigned key, int action) {
    list.items.push_back({list.newId(), modifiers, key, action});
    UnregisterAllHotkeys(list);
    RegisterAllHotkeys(list);
    SaveHotkeys(list);
    return static_cast<int>(list.items.size()) - 1;
}

// The id is kept, so the old combination is released and the new one grabbed under the same id.
void EditHotkey(HotkeyList& list, int index, unsigned modifiers, unsigned key, int action) {
    if (index < 0 || index >= static_cast<int>(list.items.size())) return;
    HotkeyAssignment& h = list.items[static_cast<size_t>(index)];
    UnregisterHotkey(h.id);
    h.modifiers = modifiers;
    h.key = key;
    h.action = action;
    RegisterHotkey(h);
    SaveHotkeys(list);
}

// The grab is released before erase, while the id can still be read from the element.
void RemoveHotkey(HotkeyList& list, int index) {
    if (index < 0 || index >= static_cast<int>(list.items.size())) return;
    UnregisterHotkey(list.items[static_cast<size_t>(index)].id);
    list.items.erase(list.items.begin() + index);
    SaveHotkeys(list);
}

// An unchanged value returns early, with no grab or save. Turning hotkeys on grabs the media keys
// again through RegisterAllHotkeys.
void SetHotkeysEnabled(HotkeyList& list, bool enabled) {
    if (list.Enabled == enabled) return;
    list.Enabled = enabled;
    if (enabled) RegisterAllHotkeys(list);
    else UnregisterAllHotkeys(list);
    SaveHotkeys(list);
}

std::string HotkeyListLine(const HotkeyAssignment& h) {
    return FormatHotkeyName(h.modifiers, h.key) + " - " + HotkeyActionName(h.action);
}

void SetHotkeyPressHandler(std::function<void(int hotkeyId)> handler) { gPressHandler = std::move(handler); }

}  // namespace tav
