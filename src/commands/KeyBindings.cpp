/*
 * Holds the main window's key bindings as an ordered constexpr array and derives both lookups and
 * display texts from it. LookupAccelerator returns the first row whose modifiers and key match
 * exactly, so row order settles any duplicate combination. FirstBinding uses that lookup to skip
 * rows hidden by an earlier duplicate. ShortcutText spells a combination as text, and
 * MenuShortcutText adds keys the table does not carry and spells punctuation keys as words for the
 * menus.
 */
#include "commands/KeyBindings.h"

#include <array>

namespace tav {

namespace {

// Short names for the modifier masks keep the rows aligned: N is no modifier, S is 1, C is 2, and
// CS combines both into 3.
constexpr uint8_t N = 0;
constexpr uint8_t S = kAccelShift;
constexpr uint8_t C = kAccelCtrl;
constexpr uint8_t CS = kAccelCtrl | kAccelShift;

// Two rows share Ctrl+Shift+T (SpeakTotal and CycleSubtitles), and the earlier one wins. The comma
// key serves two commands that differ only in modifiers: Ctrl+comma is Options and bare comma is
// PreviousUnit.
constexpr std::array kAccelerators{
    AccelEntry{C, 'O', Command::OpenFiles},
    AccelEntry{C, kVkOemComma, Command::Options},
    AccelEntry{C, 'U', Command::OpenUrl},
    AccelEntry{C, 'Y', Command::YouTube},
    AccelEntry{C, 'H', Command::HideToTray},
    AccelEntry{C, 'R', Command::Radio},
    AccelEntry{C, 'S', Command::Scheduler},
    AccelEntry{CS, 'O', Command::AddFolder},
    AccelEntry{C, 'P', Command::PlaylistManager},
    AccelEntry{C, 'D', Command::AddStreamToFavorites},
    AccelEntry{N, kVkSpace, Command::PlayPause},
    AccelEntry{N, 'V', Command::Stop},
    AccelEntry{N, 'Z', Command::Previous},
    AccelEntry{N, 'B', Command::Next},
    AccelEntry{N, kVkLeft, Command::SeekBackward},
    AccelEntry{N, kVkRight, Command::SeekForward},
    AccelEntry{C, kVkUp, Command::VolumeUp},
    AccelEntry{C, kVkDown, Command::VolumeDown},
    AccelEntry{CS, 'E', Command::SpeakElapsed},
    AccelEntry{CS, 'R', Command::SpeakRemaining},
    AccelEntry{CS, 'T', Command::SpeakTotal},
    AccelEntry{N, 'X', Command::Play},
    AccelEntry{N, 'C', Command::Pause},
    AccelEntry{N, 'H', Command::ToggleShuffle},
    AccelEntry{N, kVkHome, Command::SeekToBeginning},
    AccelEntry{N, 'J', Command::JumpToTime},
    AccelEntry{N, 'U', Command::ToggleMute},
    AccelEntry{N, 'E', Command::CycleRepeat},
    // T, not S: the console keeps S for its status line.
    AccelEntry{N, 'T', Command::SleepTimer},
    AccelEntry{S, 'T', Command::SleepTimerMenu},
    AccelEntry{N, 'L', Command::CycleLevelling},
    AccelEntry{N, kVkOemComma, Command::PreviousUnit},
    AccelEntry{N, kVkOemPeriod, Command::NextUnit},
    AccelEntry{N, kVkOem4, Command::PreviousEffect},
    AccelEntry{N, kVkOem6, Command::NextEffect},
    AccelEntry{N, kVkUp, Command::IncreaseEffect},
    AccelEntry{N, kVkDown, Command::DecreaseEffect},
    AccelEntry{N, kVkBack, Command::ResetEffect},
    AccelEntry{C, kVkHome, Command::EffectToMinimum},
    AccelEntry{C, kVkEnd, Command::EffectToMaximum},
    AccelEntry{N, 'A', Command::DeviceMenu},
    AccelEntry{N, 'P', Command::PresetMenu},
    AccelEntry{C, '1', Command::ToggleStreamEffectFirst},
    AccelEntry{C, '2', Offset(Command::ToggleStreamEffectFirst, 1)},
    AccelEntry{C, '3', Offset(Command::ToggleStreamEffectFirst, 2)},
    AccelEntry{C, '4', Command::ToggleStreamEffectLast},
    AccelEntry{C, '5', Command::NextReverb},
    AccelEntry{C, '6', Command::ToggleDspEffectFirst},
    AccelEntry{C, '7', Offset(Command::ToggleDspEffectFirst, 1)},
    AccelEntry{C, '8', Offset(Command::ToggleDspEffectFirst, 2)},
    AccelEntry{C, '9', Offset(Command::ToggleDspEffectFirst, 3)},
    AccelEntry{C, '0', Command::ToggleDspEffectLast},
    AccelEntry{C, kVkOemPlus, Command::Toggle3DAudio},
    AccelEntry{C, kVkOemMinus, Command::ToggleConvolution},
    AccelEntry{N, '0', Command::SpeakFileName},
    AccelEntry{N, '1', Command::SpeakTagFirst},
    AccelEntry{N, '2', Offset(Command::SpeakTagFirst, 1)},
    AccelEntry{N, '3', Offset(Command::SpeakTagFirst, 2)},
    AccelEntry{N, '4', Offset(Command::SpeakTagFirst, 3)},
    AccelEntry{N, '5', Offset(Command::SpeakTagFirst, 4)},
    AccelEntry{N, '6', Offset(Command::SpeakTagFirst, 5)},
    AccelEntry{N, '7', Offset(Command::SpeakTagFirst, 6)},
    AccelEntry{N, '8', Offset(Command::SpeakTagFirst, 7)},
    AccelEntry{N, '9', Command::SpeakTagLast},
    AccelEntry{S, '1', Command::TagDialogFirst},
    AccelEntry{S, '2', Offset(Command::TagDialogFirst, 1)},
    AccelEntry{S, '3', Offset(Command::TagDialogFirst, 2)},
    AccelEntry{S, '4', Offset(Command::TagDialogFirst, 3)},
    AccelEntry{S, '5', Offset(Command::TagDialogFirst, 4)},
    AccelEntry{S, '6', Offset(Command::TagDialogFirst, 5)},
    AccelEntry{S, '7', Offset(Command::TagDialogFirst, 6)},
    AccelEntry{S, '8', Offset(Command::TagDialogFirst, 7)},
    AccelEntry{S, '9', Offset(Command::TagDialogFirst, 8)},
    AccelEntry{S, '0', Command::TagDialogLast},
    AccelEntry{N, 'M', Command::AddBookmark},
    AccelEntry{C, 'M', Command::Bookmarks},
    AccelEntry{N, 'R', Command::ToggleRecording},
    AccelEntry{CS, 'P', Command::Podcasts},
    AccelEntry{CS, 'H', Command::SongHistory},
    AccelEntry{N, kVkF11, Command::Fullscreen},
    // Listed after Speak Total with the same keys, so it is never reached from here.
    AccelEntry{CS, 'T', Command::CycleSubtitles},
    AccelEntry{CS, 'A', Command::CycleAudioTrack},
    AccelEntry{CS, 'S', Command::TakeScreenshot},
};

}  // namespace

std::span<const AccelEntry> AcceleratorTable() { return kAccelerators; }

// The modifiers must match exactly. Ctrl+Shift+O (3) does not match the Ctrl+O row (2), so it
// finds AddFolder rather than OpenFiles.
Command LookupAccelerator(uint8_t modifiers, uint16_t key) {
    for (const AccelEntry& e : kAccelerators)
        if (e.modifiers == modifiers && e.key == key) return e.command;
    return Command::Nothing;
}

// A row counts only if looking up its own keys leads back to its command. CycleSubtitles'
// Ctrl+Shift+T resolves to SpeakTotal, so CycleSubtitles gets null and its menu shows no shortcut.
const AccelEntry* FirstBinding(Command command) {
    for (const AccelEntry& e : kAccelerators)
        if (e.command == command && LookupAccelerator(e.modifiers, e.key) == command) return &e;
    return nullptr;
}

// Windows virtual-key codes for digits and capital letters equal their ASCII codes, so they name
// themselves: 0x4F gives "O".
std::string KeyName(uint16_t key) {
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
    switch (key) {
        case kVkBack: return "Backspace";
        case kVkEscape: return "Escape";
        case kVkSpace: return "Space";
        case kVkEnd: return "End";
        case kVkHome: return "Home";
        case kVkLeft: return "Left";
        case kVkUp: return "Up";
        case kVkRight: return "Right";
        case kVkDown: return "Down";
        case kVkF4: return "F4";
        case kVkF11: return "F11";
        case kVkOemPlus: return "=";
        case kVkOemComma: return ",";
        case kVkOemMinus: return "-";
        case kVkOemPeriod: return ".";
        case kVkOem4: return "[";
        case kVkOem6: return "]";
        // Any other code gets an empty name, so ShortcutText would end in a bare "Ctrl+" for it.
        default: return {};
    }
}

// The modifiers are always written in the order Ctrl, Alt, Shift. CS (3) with 'O' gives
// "Ctrl+Shift+O".
std::string ShortcutText(uint8_t modifiers, uint16_t key) {
    std::string text;
    if (modifiers & kAccelCtrl) text += "Ctrl+";
    if (modifiers & kAccelAlt) text += "Alt+";
    if (modifiers & kAccelShift) text += "Shift+";
    return text + KeyName(key);
}

namespace {

// A menu names a punctuation key by its name: GTK would show "Ctrl+," and a
// screen reader read the comma as a pause ("Ctrl plus"). wx knows no such
// name, so the item shows it as text and the window's key table serves it.
std::string MenuKeyText(uint8_t modifiers, uint16_t key) {
    const std::string text = ShortcutText(modifiers, key);
    // Null for every other key, including the bracket keys, which keeps the text unchanged.
    const char* name = key == kVkOemComma    ? "Comma"
                       : key == kVkOemPeriod ? "Period"
                       : key == kVkOemMinus  ? "Minus"
                       : key == kVkOemPlus   ? "Equal"
                                             : nullptr;
    // This relies on each of these four keys having a one-character name from KeyName. Dropping
    // that last character and appending the word turns "Ctrl+," into "Ctrl+Comma".
    return name ? text.substr(0, text.size() - 1) + name : text;
}

}  // namespace

std::string MenuShortcutText(Command command) {
    // Keys the menu names although no binding of the table carries them:
    // the window manager closes the window, and the bare arrows reach the
    // current effect parameter, which is the volume unless the user moved on.
    switch (command) {
        case Command::Exit: return ShortcutText(kAccelAlt, kVkF4);
        // These cases return before the table is consulted. As a result, VolumeUp and VolumeDown
        // show the bare "Up" and "Down" rather than their own Ctrl+Up and Ctrl+Down rows.
        case Command::VolumeUp: return ShortcutText(0, kVkUp);
        case Command::VolumeDown: return ShortcutText(0, kVkDown);
        default: break;
    }
    const AccelEntry* e = FirstBinding(command);
    // Commands that no row reaches, such as TrayRestore, get an empty text.
    return e ? MenuKeyText(e->modifiers, e->key) : std::string();
}

}  // namespace tav
