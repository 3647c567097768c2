/*
 * Translates between stored Windows virtual-key codes and X11 keysyms, and between stored modifier
 * bits and X modifier masks, then builds display names for hotkeys from them. Digits, letters,
 * keypad digits and F1-F24 are mapped by arithmetic on contiguous ranges; every other key goes
 * through the kKeys table. The aliases and the shifted digit row are read only in the
 * keysym-to-key direction, so several keysyms can reach one key while KeysymOfVirtualKey gives a
 * single keysym per key. VirtualKeyName and FormatHotkeyName build on KeysymOfVirtualKey and on
 * Xlib's keysym names.
 */
#include "platform/KeyMap.h"

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cctype>
#include <cstdio>
#include <utility>

namespace tav {

namespace {

// One key of the table; both directions scan it in order and take the first row that matches.
struct KeyRow {
    unsigned vk;
    unsigned long keysym;
    // A name here replaces the X name in VirtualKeyName, which checks the table before it asks X.
    const char* name;  // nullptr: the keysym's own X name
};

// Keys besides '0'-'9', 'A'-'Z', F1-F24 and the keypad digits.
constexpr KeyRow kKeys[] = {
    {0x08, XK_BackSpace, nullptr},
    {0x09, XK_Tab, nullptr},
    {0x0C, XK_Clear, nullptr},
    {0x0D, XK_Return, nullptr},
    {0x13, XK_Pause, nullptr},
    {0x1B, XK_Escape, nullptr},
    {0x20, XK_space, nullptr},
    {0x21, XK_Page_Up, "Page_Up"},  // X calls it Prior first
    {0x22, XK_Page_Down, "Page_Down"},
    {0x23, XK_End, nullptr},
    {0x24, XK_Home, nullptr},
    {0x25, XK_Left, nullptr},
    {0x26, XK_Up, nullptr},
    {0x27, XK_Right, nullptr},
    {0x28, XK_Down, nullptr},
    {0x2C, XK_Print, nullptr},
    {0x2D, XK_Insert, nullptr},
    {0x2E, XK_Delete, nullptr},
    {0x2F, XK_Help, nullptr},
    {0x5D, XK_Menu, nullptr},
    {0x6A, XK_KP_Multiply, nullptr},
    {0x6B, XK_KP_Add, nullptr},
    {0x6C, XK_KP_Separator, nullptr},
    {0x6D, XK_KP_Subtract, nullptr},
    {0x6E, XK_KP_Decimal, nullptr},
    {0x6F, XK_KP_Divide, nullptr},
    {0x91, XK_Scroll_Lock, nullptr},
    {0xA6, XF86XK_Back, nullptr},
    {0xA7, XF86XK_Forward, nullptr},
    {0xA8, XF86XK_Refresh, nullptr},
    {0xA9, XF86XK_Stop, nullptr},
    {0xAA, XF86XK_Search, nullptr},
    {0xAB, XF86XK_Favorites, nullptr},
    {0xAC, XF86XK_HomePage, nullptr},
    {0xAD, XF86XK_AudioMute, nullptr},
    {0xAE, XF86XK_AudioLowerVolume, nullptr},
    {0xAF, XF86XK_AudioRaiseVolume, nullptr},
    {kVkMediaNextTrack, XF86XK_AudioNext, nullptr},
    {kVkMediaPrevTrack, XF86XK_AudioPrev, nullptr},
    {kVkMediaStop, XF86XK_AudioStop, nullptr},
    {kVkMediaPlayPause, XF86XK_AudioPlay, nullptr},
    {0xB4, XF86XK_Mail, nullptr},
    {0xB5, XF86XK_AudioMedia, nullptr},
    {0xBA, XK_semicolon, nullptr},
    {0xBB, XK_equal, nullptr},
    {0xBC, XK_comma, nullptr},
    {0xBD, XK_minus, nullptr},
    {0xBE, XK_period, nullptr},
    {0xBF, XK_slash, nullptr},
    {0xC0, XK_grave, nullptr},
    {0xDB, XK_bracketleft, nullptr},
    {0xDC, XK_backslash, nullptr},
    {0xDD, XK_bracketright, nullptr},
    {0xDE, XK_apostrophe, nullptr},
    {0xE2, XK_less, nullptr},
};

// Keysyms that reach the same virtual key as a row's own keysym.
struct Alias {
    unsigned long keysym;
    unsigned vk;
};
// Read only by VirtualKeyOfKeysym, and only after kKeys, so KeysymOfVirtualKey never returns one
// of these keysyms.
constexpr Alias kAliases[] = {
    {XK_ISO_Left_Tab, 0x09}, {XK_KP_Enter, 0x0D}, {XK_KP_Space, 0x20}, {XK_KP_Tab, 0x09},
    {XK_KP_Page_Up, 0x21}, {XK_KP_Page_Down, 0x22}, {XK_KP_End, 0x23}, {XK_KP_Home, 0x24},
    {XK_KP_Left, 0x25}, {XK_KP_Up, 0x26}, {XK_KP_Right, 0x27}, {XK_KP_Down, 0x28},
    {XK_KP_Insert, 0x2D}, {XK_KP_Delete, 0x2E}, {XF86XK_AudioPause, kVkMediaPlayPause},
    {XK_plus, 0xBB}, {XK_colon, 0xBA}, {XK_underscore, 0xBD}, {XK_greater, 0xBE},
    {XK_question, 0xBF}, {XK_asciitilde, 0xC0}, {XK_braceleft, 0xDB}, {XK_bar, 0xDC},
    {XK_braceright, 0xDD}, {XK_quotedbl, 0xDE},
};

}  // namespace

// Ranges first, then a linear scan of kKeys; for example vk 0x72 is XK_F1 + 2, which is F3, and vk
// 0x63 is XK_KP_3.
unsigned long KeysymOfVirtualKey(unsigned vk) {
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= 'A' && vk <= 'Z') return XK_A + (vk - 'A');
    if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
    if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
    for (const KeyRow& r : kKeys)
        if (r.vk == vk) return r.keysym;
    return 0;
}

unsigned VirtualKeyOfKeysym(unsigned long ks) {
    if (ks >= XK_0 && ks <= XK_9) return static_cast<unsigned>('0' + (ks - XK_0));
    if (ks >= XK_A && ks <= XK_Z) return static_cast<unsigned>('A' + (ks - XK_A));
    // Lowercase letters fold onto the same code as uppercase, so XK_a and XK_A both give 'A'.
    if (ks >= XK_a && ks <= XK_z) return static_cast<unsigned>('A' + (ks - XK_a));
    if (ks >= XK_KP_0 && ks <= XK_KP_9) return static_cast<unsigned>(0x60 + (ks - XK_KP_0));
    // For example XK_F5 gives 0x70 + 4 = 0x74, the inverse of KeysymOfVirtualKey.
    if (ks >= XK_F1 && ks <= XK_F24) return static_cast<unsigned>(0x70 + (ks - XK_F1));
    // The shifted digit row: what the key is, not what Shift writes with it.
    static constexpr unsigned long kShiftedDigits[] = {XK_parenright, XK_exclam, XK_at, XK_numbersign, XK_dollar,
                                                       XK_percent, XK_asciicircum, XK_ampersand, XK_asterisk,
                                                       XK_parenleft};
    // The array is indexed by digit: index 0 holds parenright, so ')' gives '0' and '!' gives '1'.
    for (unsigned d = 0; d < 10; ++d)
        if (ks == kShiftedDigits[d]) return '0' + d;
    // Table rows win over aliases for a keysym found in both.
    for (const KeyRow& r : kKeys)
        if (r.keysym == ks) return r.vk;
    for (const Alias& a : kAliases)
        if (a.keysym == ks) return a.vk;
    return 0;
}

namespace {

// Stored modifier bit and X mask, pairwise.
constexpr std::pair<unsigned, unsigned> kModifierMasks[] = {
    {kModAlt, kXMod1Mask}, {kModCtrl, kXControlMask}, {kModShift, kXShiftMask}, {kModWin, kXMod4Mask}};

}  // namespace

// Bits with no pair are dropped; for example kModCtrl|kModShift (6) gives ControlMask|ShiftMask
// (4|1 = 5).
unsigned XMaskOfModifiers(unsigned m) {
    unsigned mask = 0;
    for (const auto& [bit, x] : kModifierMasks)
        if (m & bit) mask |= x;
    return mask;
}

// Masks outside the four pairs fall away here, so a Caps Lock bit (kXLockMask) leaves no trace in
// the stored bits.
unsigned ModifiersOfXMask(unsigned mask) {
    unsigned m = 0;
    for (const auto& [bit, x] : kModifierMasks)
        if (mask & x) m |= bit;
    return m;
}

// For example vk 0x20 has no name override, maps to XK_space, and X's "space" becomes "Space".
std::string VirtualKeyName(unsigned vk) {
    for (const KeyRow& r : kKeys)
        if (r.vk == vk && r.name) return r.name;
    const unsigned long ks = KeysymOfVirtualKey(vk);
    if (ks == 0) return {};
    const char* x = XKeysymToString(static_cast<KeySym>(ks));
    // XKeysymToString can return null for a keysym it does not know; that and an empty name both
    // give an empty result.
    if (!x || !*x) return {};
    std::string name = x;
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// The prefixes always come in the order Ctrl, Alt, Shift, Win, whatever the bit values; modifiers
// 6 with vk 0x20 give "Ctrl+Shift+Space".
std::string FormatHotkeyName(unsigned modifiers, unsigned vk) {
    std::string text;
    if (modifiers & kModCtrl) text += "Ctrl+";
    if (modifiers & kModAlt) text += "Alt+";
    if (modifiers & kModShift) text += "Shift+";
    if (modifiers & kModWin) text += "Win+";
    std::string key = VirtualKeyName(vk);
    if (key.empty()) {
        char buf[16];
        // The mask keeps at most four hex digits, so the text fits the buffer; vk 0x07 becomes
        // "0x07".
        std::snprintf(buf, sizeof buf, "0x%02X", vk & 0xFFFFu);
        key = buf;
    }
    return text + key;
}

}  // namespace tav
