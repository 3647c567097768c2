/*
 * Grabs system-wide keys and maps them to player commands. kActions lists the assignable actions
 * in index order, each with a command number and a name. A user assignment names an action by that
 * index. A press reaches OnPress, which logs it and calls the replaceable press handler,
 * HandleHotkey by default. Media keys are grabbed only when no desktop service owns them on the
 * session bus. Every change to the list re-grabs the affected keys and saves the list.
 */
#include "app/Hotkeys.h"

#include <array>

#include "app/Commands.h"
#include "app/Log.h"
#include "app/TestLog.h"
#include "platform/GlobalKeys.h"
#include "platform/KeyMap.h"
#include "platform/SessionBus.h"

namespace tav {

namespace {

// The row order is the action index stored in assignments, so inserting or moving rows changes
// what saved assignments mean. The static_assert keeps the row count equal to
// HotkeyList::kActionCount.
constexpr HotkeyAction kActions[] = {
    {201, "Play/Pause"},
    {212, "Play"},
    {213, "Pause"},
    {202, "Stop"},
    {203, "Previous Track"},
    {204, "Next Track"},
    {205, "Seek Backward"},
    {206, "Seek Forward"},
    {220, "Previous Seek Unit"},
    {221, "Next Seek Unit"},
    {250, "Speak Seek Unit"},
    {207, "Volume Up"},
    {208, "Volume Down"},
    {209, "Speak Elapsed"},
    {210, "Speak Remaining"},
    {211, "Speak Total"},
    {214, "Speak Now Playing"},
    {230, "Previous Effect"},
    {231, "Next Effect"},
    {232, "Increase Effect"},
    {233, "Decrease Effect"},
    {240, "Toggle Volume"},
    {241, "Toggle Pitch"},
    {242, "Toggle Tempo"},
    {243, "Toggle Rate"},
    {244, "Toggle Reverb"},
    {245, "Toggle Echo"},
    {246, "Toggle EQ"},
    {247, "Toggle Compressor"},
    {248, "Toggle Stereo Width"},
    {249, "Toggle Center Cancel"},
    {252, "Toggle Convolution Reverb"},
    {251, "Toggle 3D Audio"},
    {702, "Toggle Window"},
    {105, "YouTube Search"},
    {820, "Toggle Recording"},
    {215, "Toggle Shuffle"},
    {237, "Audio Device Menu"},
    {218, "Toggle Mute"},
};
static_assert(std::size(kActions) == HotkeyList::kActionCount);

struct MediaKey {
    int id;
    unsigned vk;
};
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

// Can be replaced through SetHotkeyPressHandler. Null leaves a press with no effect beyond the
// test log.
void (*gPressHandler)(int) = &HandleHotkey;

void OnPress(int id) {
    if (TestLogEnabled()) TestLogLine("hotkey\t" + std::to_string(id));
    if (gPressHandler) gPressHandler(id);
}

bool gWaylandNoted = false;

// Installs OnPress as the handler before each grab. The Wayland note is written at most once per
// process, however many grabs return NoDisplay.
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

bool DesktopOwnsMediaKeys() {
    for (const char* name : kMediaKeyHandlers)
        if (SessionBusNameHasOwner(name)) return true;
    return false;
}

// Only Taken and Duplicate results are logged for media keys, so success, a missing display and
// other results are silent here.
void RegisterMediaKeys() {
    if (DesktopOwnsMediaKeys()) {
        WriteLog("HOTKEY", "Media keys are left to the desktop, which sends them over MPRIS");
        return;
    }
    for (const MediaKey& m : kMediaKeys) {
        const GrabResult r = Grab(m.id, 0, m.vk);
        if (r == GrabResult::Taken || r == GrabResult::Duplicate)
            WriteLog("HOTKEY", GrabResultText(r, FormatHotkeyName(0, m.vk)));
    }
}

}  // namespace

std::span<const HotkeyAction> HotkeyActions() { return kActions; }

// An action outside the table gives command 0, and HotkeyActionName gives an empty name.
int HotkeyActionCommand(int action) {
    return action >= 0 && action < HotkeyList::kActionCount ? kActions[action].command : 0;
}

std::string HotkeyActionName(int action) {
    return action >= 0 && action < HotkeyList::kActionCount ? kActions[action].name : "";
}

// The first assignment with that id decides the command. An id with no assignment gives 0.
int HotkeyCommand(int hotkeyId) {
    for (const HotkeyAssignment& h : TheHotkeys().items)
        if (h.id == hotkeyId) return HotkeyActionCommand(h.action);
    return 0;
}

// Only Grabbed counts as success. NoDisplay fails without a log line, and every other failure is
// logged with the key and the action's name.
bool RegisterHotkey(const HotkeyAssignment& h) {
    const GrabResult r = Grab(h.id, h.modifiers, h.key);
    if (r == GrabResult::Grabbed) return true;
    if (r != GrabResult::NoDisplay)
        WriteLog("HOTKEY", GrabResultText(r, FormatHotkeyName(h.modifiers, h.key)) + " (" +
                               HotkeyActionName(h.action) + ")");
    return false;
}

void UnregisterHotkey(int id) { GlobalKeys::instance().release(id); }

// Media keys are grabbed even when the user's list is disabled; the listed keys only when Enabled
// is set.
void RegisterAllHotkeys() {
    RegisterMediaKeys();
    const HotkeyList& list = TheHotkeys();
    if (!list.Enabled) return;
    for (const HotkeyAssignment& h : list.items) RegisterHotkey(h);
}

// Releases the media keys and every listed id whatever Enabled says, so it matches any state
// RegisterAllHotkeys left.
void UnregisterAllHotkeys() {
    for (const MediaKey& m : kMediaKeys) UnregisterHotkey(m.id);
    for (const HotkeyAssignment& h : TheHotkeys().items) UnregisterHotkey(h.id);
}

// The new assignment gets a fresh id from newId. All keys are released and grabbed again, then the
// list is saved. Returns the new item's index, the last one.
int AddHotkey(unsigned modifiers, unsigned key, int action) {
    HotkeyList& list = TheHotkeys();
    list.items.push_back({list.newId(), modifiers, key, action});
    UnregisterAllHotkeys();
    RegisterAllHotkeys();
    SaveHotkeys();
    return static_cast<int>(list.items.size()) - 1;
}

// An index outside the list is ignored. The id is kept, so the old grab is released and the new
// key grabbed under the same id, and HotkeyCommand still finds the assignment by it.
void EditHotkey(int index, unsigned modifiers, unsigned key, int action) {
    HotkeyList& list = TheHotkeys();
    if (index < 0 || index >= static_cast<int>(list.items.size())) return;
    HotkeyAssignment& h = list.items[static_cast<size_t>(index)];
    UnregisterHotkey(h.id);
    h.modifiers = modifiers;
    h.key = key;
    h.action = action;
    RegisterHotkey(h);
    SaveHotkeys();
}

// The grab is released before erasing, because the id is read from the element being removed.
void RemoveHotkey(int index) {
    HotkeyList& list = TheHotkeys();
    if (index < 0 || index >= static_cast<int>(list.items.size())) return;
    UnregisterHotkey(list.items[static_cast<size_t>(index)].id);
    list.items.erase(list.items.begin() + index);
    SaveHotkeys();
}

// An unchanged value returns early, with no re-grab and no save.
void SetHotkeysEnabled(bool enabled) {
    HotkeyList& list = TheHotkeys();
    if (list.Enabled == enabled) return;
    list.Enabled = enabled;
    if (enabled) RegisterAllHotkeys();
    else UnregisterAllHotkeys();
    SaveHotkeys();
}

std::string HotkeyListLine(const HotkeyAssignment& h) {
    return FormatHotkeyName(h.modifiers, h.key) + " - " + HotkeyActionName(h.action);
}

void SetHotkeyPressHandler(void (*handler)(int)) { gPressHandler = handler; }

}  // namespace tav
