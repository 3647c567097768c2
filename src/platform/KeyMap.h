#pragma once
// Windows virtual-key codes and hotkey modifier bits, as the Hotkeys section
// of the settings file keeps them, mapped to X11 keysyms and modifier masks
// and back. Needs no display.
#include <cstdint>
#include <string>

namespace tav {

// Modifier bits of a stored hotkey.
enum HotkeyModifier : unsigned { kModAlt = 1, kModCtrl = 2, kModShift = 4, kModWin = 8 };

// X11 modifier masks (the values of X.h, kept here so callers need no X header).
enum XModifierMask : unsigned {
    kXShiftMask = 1u << 0,
    kXLockMask = 1u << 1,
    kXControlMask = 1u << 2,
    kXMod1Mask = 1u << 3,  // Alt
    kXMod4Mask = 1u << 6,  // Super (Win)
};

// The keysym of a virtual key; 0 when the key has none.
unsigned long KeysymOfVirtualKey(unsigned vk);
// The virtual key of a keysym (either case of a letter, keypad keys as the
// keypad); 0 when none.
unsigned VirtualKeyOfKeysym(unsigned long keysym);

// Stored modifier bits <-> X masks (Alt Mod1, Ctrl Control, Shift Shift, Win Mod4).
unsigned XMaskOfModifiers(unsigned modifiers);
unsigned ModifiersOfXMask(unsigned mask);

// "Ctrl+", "Alt+", "Shift+", "Win+" as set, then the key's name; "0x%02X" of
// the code when the key has no name.
std::string FormatHotkeyName(unsigned modifiers, unsigned vk);
// The name of the key alone, empty when it has none.
std::string VirtualKeyName(unsigned vk);

// The four media keys.
inline constexpr unsigned kVkMediaNextTrack = 176;
inline constexpr unsigned kVkMediaPrevTrack = 177;
inline constexpr unsigned kVkMediaStop = 178;
inline constexpr unsigned kVkMediaPlayPause = 179;

}  // namespace tav
