#pragma once
// Menu 100, the main window's menu bar, as data. Texts are the English
// resource texts ("&" marks the mnemonic); the window translates them when it
// builds the menu and shows each item's shortcut, which comes from the key
// bindings, after a tab.
#include <string>
#include <vector>

#include "commands/Command.h"

namespace tav {

struct MenuEntry {
    enum class Kind { Item, Check, Separator, Submenu };
    Kind kind = Kind::Item;
    int id = 0;                       // command id; 0 for separators and submenus
    std::string text;
    std::vector<MenuEntry> children;  // submenus only
    std::string shortcut;             // "Ctrl+O"; empty for none
};

// The text a menu shows for entry: label (the entry's text, translated or
// not) and the shortcut after a tab, a key named by a word ("Comma") in the
// interface's language.
std::string MenuItemLabel(const std::string& label, const MenuEntry& entry);

// The top-level menus File, Playback, Video and Help, in order.
const std::vector<MenuEntry>& MainMenu();

// The notification-area icon's right-click menu (English only).
const std::vector<MenuEntry>& TrayMenu();

// The File menu's submenu that lists the recent files (its only submenu).
inline constexpr const char* kRecentFilesMenuText = "Recent &Files";
inline constexpr const char* kRecentFilesEmptyText = "(Empty)";
inline constexpr int kRecentFileFirstId = Id(Command::RecentFileFirst);
// The grayed "(Empty)" item: never chosen, so its id reaches no command.
inline constexpr int kRecentFilesEmptyId = Id(Command::RecentFilesEmpty);

// Ids of generated menu items (devices 5000 ..., recent files 6000 ...,
// presets 7000 ...). wxWidgets reserves 4999 ... 5999 for its stock items and
// gives such an item a stock shortcut (5001 is "Close", Ctrl+W), which the
// menu then shows and screen readers speak. A command in that range is shown
// under an id moved above it; the chosen id is mapped back to the command.
inline constexpr int kToolkitStockFirstId = 4999;
inline constexpr int kToolkitStockLastId = 5999;
inline constexpr int kMovedItemIdOffset = 20000;
constexpr int MenuItemIdForCommand(int command) {
    return command >= kToolkitStockFirstId && command <= kToolkitStockLastId ? command + kMovedItemIdOffset : command;
}
constexpr int CommandForMenuItemId(int id) {
    return id >= kToolkitStockFirstId + kMovedItemIdOffset && id <= kToolkitStockLastId + kMovedItemIdOffset
               ? id - kMovedItemIdOffset
               : id;
}

// "&1 name" ... "&0 name": the item text of recent entry index (0-based).
std::string RecentFileItemText(int index, const std::string& location);

}  // namespace tav
