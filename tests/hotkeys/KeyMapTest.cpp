// Stored virtual-key codes and modifier bits against X11 keysyms, masks and names.
#include <gtest/gtest.h>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include "platform/KeyMap.h"

namespace {

using namespace tav;

// Every vk from 1 to 255 whose keysym is nonzero must come back unchanged and have a name. Keysym
// 0 marks an unmapped vk. The floor of 120 counts the groups listed below.
TEST(KeyMap, EveryMappedKeyComesBackFromItsKeysym) {
    int mapped = 0;
    for (unsigned vk = 1; vk < 256; ++vk) {
        const unsigned long ks = KeysymOfVirtualKey(vk);
        if (ks == 0) continue;
        ++mapped;
        EXPECT_EQ(VirtualKeyOfKeysym(ks), vk) << std::hex << vk;
        EXPECT_FALSE(VirtualKeyName(vk).empty()) << std::hex << vk;
    }
    // Letters, digits, F1-F24, the keypad and the named keys.
    EXPECT_GE(mapped, 26 + 10 + 24 + 10 + 50);
}

// Both cases of a letter give its uppercase vk, and shifted symbols give the digit key under them
// ('!' gives '1'). Keypad Enter shares 0x0D, ISO_Left_Tab gives Tab, and Play and Pause both give
// 179. Modifier keys and an unknown keysym give 0.
TEST(KeyMap, KeysymsAsTheKeyboardSendsThem) {
    const struct {
        unsigned long keysym;
        unsigned vk;
    } cases[] = {
        {XK_p, 'P'},          {XK_P, 'P'},          {XK_exclam, '1'},     {XK_parenright, '0'},
        {XK_KP_Enter, 0x0D},  {XK_KP_5, 0x65},      {XK_F12, 0x7B},       {XK_ISO_Left_Tab, 0x09},
        {XK_Page_Up, 0x21},   {XK_Next, 0x22},      {XF86XK_AudioPlay, 179}, {XF86XK_AudioPause, 179},
        {XF86XK_AudioNext, 176}, {XF86XK_AudioPrev, 177}, {XF86XK_AudioStop, 178}, {XK_bracketleft, 0xDB},
        {XK_Shift_L, 0},      {XK_Control_R, 0},    {XK_Super_L, 0},      {0x12345678, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(VirtualKeyOfKeysym(c.keysym), c.vk) << std::hex << c.keysym;
}

TEST(KeyMap, ModifierBitsAndMasks) {
    EXPECT_EQ(XMaskOfModifiers(kModAlt), kXMod1Mask);
    EXPECT_EQ(XMaskOfModifiers(kModCtrl), kXControlMask);
    EXPECT_EQ(XMaskOfModifiers(kModShift), kXShiftMask);
    EXPECT_EQ(XMaskOfModifiers(kModWin), kXMod4Mask);
    // All 16 combinations of the four modifier bits survive the trip through X masks. Lock and
    // Mod2Mask (1 << 4) must add nothing.
    for (unsigned m = 0; m < 16; ++m) EXPECT_EQ(ModifiersOfXMask(XMaskOfModifiers(m)), m) << m;
    // Lock states are no modifiers of a hotkey.
    EXPECT_EQ(ModifiersOfXMask(kXLockMask | (1u << 4)), 0u);
}

// Modifiers always print as Ctrl, Alt, Shift, Win in that order. Keys without a name print as 0x
// followed by two uppercase hex digits.
TEST(KeyMap, NamesAsTheDialogShowsThem) {
    const struct {
        unsigned modifiers, vk;
        const char* name;
    } cases[] = {
        {3, 'P', "Ctrl+Alt+P"},
        {kModWin, 'M', "Win+M"},
        {kModCtrl | kModAlt | kModShift | kModWin, 0x70, "Ctrl+Alt+Shift+Win+F1"},
        {kModShift, '5', "Shift+5"},
        {kModCtrl, 0x21, "Ctrl+Page_Up"},
        {kModAlt, 0x20, "Alt+Space"},
        {kModCtrl, 0x6B, "Ctrl+KP_Add"},
        {0, 179, "XF86AudioPlay"},
        {kModAlt, 0xFF, "Alt+0xFF"},
        {kModCtrl, 0x07, "Ctrl+0x07"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatHotkeyName(c.modifiers, c.vk), c.name);
}

}  // namespace
