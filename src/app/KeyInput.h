#pragma once
// Keys of accelerator table 300 on wxGTK. The table itself becomes a
// wxAcceleratorTable; the keys wx cannot match that way (bare arrows, which
// GTK refuses as accelerators, and keys wx reports under another code, such
// as Shift+0 seen as ")" or the digit row of layouts that need Shift for
// digits) are recognised from the physical key by the main window's key
// handler instead.
#include <cstdint>

#include <wx/accel.h>
#include <wx/event.h>

#include "commands/Command.h"

class wxMenuBar;

namespace tav {

// The table with every entry wx can hold; a combination listed twice keeps
// its first command.
wxAcceleratorTable BuildMainAccelerators();

// The wx key code of a virtual key, 0 when it has none.
int WxKeyCodeOf(uint16_t virtualKey);

// Virtual key and modifiers of a key press, taken from the physical key.
uint16_t VirtualKeyOf(const wxKeyEvent& event);
uint8_t AccelModifiersOf(const wxKeyEvent& event);

// The command the key handler must dispatch itself for this key press, or
// Command::Nothing when there is none or the accelerator table will see it.
Command CommandForKeyHandler(const wxKeyEvent& event);

// Whether a menu (the menu bar's or a popup) holds the keyboard now: its keys
// are not the player's.
bool MenuHasKeyboard();

// A menu bar entered with F10 opens its first menu with no item selected;
// the toolkit then hands the keys to the bar, where they reach the window's
// key handler before the bar's own key bindings. This gives the key being
// handled to the bar's bindings (arrows, mnemonics, Escape) directly.
void SendKeyToMenuBar(wxMenuBar* bar);

}  // namespace tav
