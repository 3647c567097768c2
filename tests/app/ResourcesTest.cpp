// Menu 100 and accelerator table 300 against the command table.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "commands/CommandTable.h"
#include "commands/KeyBindings.h"
#include "i18n/PoFile.h"
#include "i18n/Translate.h"
#include "resources/MainMenu.h"

namespace {

using tav::MenuEntry;

// Direct children without separators, so the indexes here match the positions in the expected
// lists. Submenus are kept as items.
std::vector<const MenuEntry*> Items(const MenuEntry& menu) {
    std::vector<const MenuEntry*> out;
    for (const MenuEntry& e : menu.children)
        if (e.kind != MenuEntry::Kind::Separator) out.push_back(&e);
    return out;
}

// Walks the tree depth first. A submenu adds the ids of its children but not its own id, and
// separators add nothing.
void CollectIds(const std::vector<MenuEntry>& entries, std::vector<int>& ids) {
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::Submenu) CollectIds(e.children, ids);
        else if (e.kind != MenuEntry::Kind::Separator) ids.push_back(e.id);
    }
}

TEST(MainMenu, MenusAndItemsInResourceOrder) {
    struct Expect {
        const char* menu;
        // Id 0 marks the Recent Files submenu, which has no command of its own.
        std::vector<std::pair<int, const char*>> items;  // id 0: submenu
    };
    const std::vector<Expect> expected = {
        {"&File",
         {{101, "&Open...\tCtrl+O"},
          {110, "Add Fo&lder...\tCtrl+Shift+O"},
          {111, "&Playlist...\tCtrl+P"},
          {104, "Open &URL...\tCtrl+U"},
          {105, "&YouTube...\tCtrl+Y"},
          {107, "&Radio...\tCtrl+R"},
          {113, "&Add Stream to Favorites...\tCtrl+D"},
          {940, "Po&dcasts...\tCtrl+Shift+P"},
          {108, "&Schedule...\tCtrl+S"},
          {990, "Song &History...\tCtrl+Shift+H"},
          {0, "Recent &Files"},
          {106, "Hide to &Tray\tCtrl+H"},
          {103, "Opt&ions...\tCtrl+Comma"},
          {102, "E&xit\tAlt+F4"}}},
        {"&Playback",
         {{212, "&Play\tX"},
          {213, "Pa&use\tC"},
          {201, "Play/Pause\tSpace"},
          {202, "&Stop\tV"},
          {203, "P&revious\tZ"},
          {204, "&Next\tB"},
          {215, "S&huffle\tH"},
          {219, "R&epeat\tE"},
          {223, "Sleep T&imer...\tShift+T"},
          {224, "Loudness Le&velling\tL"},
          {205, "Seek &Backward\tLeft"},
          {206, "Seek &Forward\tRight"},
          {216, "Be&ginning\tHome"},
          {217, "&Jump to Time...\tJ"},
          {207, "V&olume Up\tUp"},
          {208, "Volume &Down\tDown"},
          {209, "Speak E&lapsed\tCtrl+Shift+E"},
          {210, "Speak Re&maining\tCtrl+Shift+R"},
          {211, "Speak &Total\tCtrl+Shift+T"}}},
        {"&Video",
         {{1200, "&Fullscreen\tF11"},
          {1201, "Cycle &Subtitles"},
          {1202, "&Load Subtitle File..."},
          {1203, "Subtitles &Off"},
          {1240, "Cycle &Audio Track"},
          {1270, "Cycle Aspect &Ratio"},
          {1280, "Take Scr&eenshot"}}},
        {"&Help",
         {{114, "&Readme"},
          {112, "Check for &Updates..."},
          {109, "&Loaded Plugins..."},
          {118, "&Test YouTube playback"},
          {119, "&Clear YouTube cache..."}}},
    };
    // Checked in order: the number of menus, then each menu's title, then its items by position.
    const auto& menu = tav::MainMenu();
    ASSERT_EQ(menu.size(), expected.size());
    for (size_t m = 0; m < menu.size(); ++m) {
        EXPECT_EQ(menu[m].text, expected[m].menu);
        const auto items = Items(menu[m]);
        ASSERT_EQ(items.size(), expected[m].items.size()) << expected[m].menu;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->id, expected[m].items[i].first) << expected[m].items[i].second;
            // The label, and the shortcut the key bindings give it.
            EXPECT_EQ(tav::MenuItemLabel(items[i]->text, *items[i]), expected[m].items[i].second);
        }
    }
    // Shuffle is the only check item; Recent Files is File's only submenu and starts empty.
    EXPECT_EQ(Items(menu[1])[6]->kind, MenuEntry::Kind::Check);
    // Index 10 of File is the entry with id 0 in the expected list.
    const MenuEntry* recent = Items(menu[0])[10];
    EXPECT_EQ(recent->kind, MenuEntry::Kind::Submenu);
    EXPECT_TRUE(recent->children.empty());
}

// Alt with a letter reaches one item of a menu: the menu bar, each menu, the
// recent files' submenu and the tray icon's menu, in English and in French.
TEST(MainMenu, NoTwoItemsOfAMenuShareALetter) {
    // One list of item texts per menu, keyed by the name used in failure messages. A submenu with
    // no children adds no list of its own.
    std::vector<std::pair<std::string, std::vector<std::string>>> menus;
    std::vector<std::string> bar;
    // Held in a std::function so the lambda can call itself for nested submenus.
    std::function<void(const std::string&, const std::vector<MenuEntry>&)> collect =
        [&](const std::string& name, const std::vector<MenuEntry>& entries) {
            std::vector<std::string> texts;
            for (const MenuEntry& e : entries) {
                if (e.kind == MenuEntry::Kind::Separator) continue;
                texts.push_back(e.text);
                // A nested submenu's list is added before its parent's list, since the parent's
                // list is only added when the loop ends.
                if (e.kind == MenuEntry::Kind::Submenu && !e.children.empty()) collect(e.text, e.children);
            }
            menus.emplace_back(name, texts);
        };
    for (const MenuEntry& top : tav::MainMenu()) {
        bar.push_back(top.text);
        collect(top.text, top.children);
    }
    menus.emplace_back("menu bar", bar);
    std::vector<std::string> tray;
    for (const MenuEntry& e : tav::TrayMenu())
        if (e.kind != MenuEntry::Kind::Separator) tray.push_back(e.text);
    menus.emplace_back("tray", tray);
    // The texts are collected once in their source form and translated for each language in turn.
    for (const char* language : {"en", "fr"}) {
        tav::SetLanguage(language);
        for (const auto& [name, texts] : menus) {
            std::map<std::string, std::string> seen;
            for (const std::string& text : texts) {
                // The tray's texts are shown as written.
                const std::string shown = name == "tray" ? text : tav::Translate(text);
                // An empty result means the label has no Alt letter, so it cannot clash with
                // another label.
                const std::string letter = tav::AltLetter(shown);
                if (letter.empty()) continue;
                // The letter is the key. A failed emplace means the letter was already taken, and
                // it->second is the label that took it first.
                const auto [it, fresh] = seen.emplace(letter, shown);
                EXPECT_TRUE(fresh) << language << ", " << name << ": \"" << shown << "\" and \"" << it->second
                                   << "\" share Alt+" << letter;
            }
        }
    }
    // SetLanguage changes a setting that outlives this test, so it is set back to English.
    tav::SetLanguage("en");
}

TEST(MainMenu, EveryItemAndKeyHasACommand) {
    std::vector<int> ids;
    CollectIds(tav::MainMenu(), ids);
    // Accelerator commands are added too, so every key must also lead to a known command.
    for (const auto& e : tav::AcceleratorTable()) ids.push_back(tav::Id(e.command));
    for (int id : ids) EXPECT_NE(tav::FindCommand(tav::CommandOf(id)), nullptr) << id;
    // And no two items share an id.
    std::vector<int> menuIds;
    CollectIds(tav::MainMenu(), menuIds);
    // The set drops duplicates, so the sizes match only when every id is unique.
    EXPECT_EQ(std::set<int>(menuIds.begin(), menuIds.end()).size(), menuIds.size());
}

// The toolkit gives ids 4999 ... 5999 stock meanings and stock shortcuts
// (5001 would show and speak Ctrl+W on the first output device). Every
// command, the generated popup ranges included, is shown under an id outside
// that range, which leads back to the command and to no other.
TEST(MainMenu, ItemIdsKeepOutOfTheToolkitStockRange) {
    std::set<int> itemIds;
    int moved = 0;
    for (const tav::CommandInfo& e : tav::CommandTable()) {
        // Each table entry covers the ids from first to last, both included.
        for (int command = tav::Id(e.first); command <= tav::Id(e.last); ++command) {
            const int item = tav::MenuItemIdForCommand(command);
            EXPECT_TRUE(item < tav::kToolkitStockFirstId || item > tav::kToolkitStockLastId) << command;
            EXPECT_EQ(tav::CommandForMenuItemId(item), command);
            // A command is either shown under its own id or moved to an id that no command owns,
            // so a click on a moved item cannot be read as another command.
            EXPECT_TRUE(item == command || tav::FindCommand(tav::CommandOf(item)) == nullptr)
                << command << " shown as " << item;
            // insert fails if two commands would be shown under the same item id.
            EXPECT_TRUE(itemIds.insert(item).second) << item;
            moved += item != command;
        }
    }
    // Every command whose id lies in the stock range must have moved, because of the range check
    // above. This count says exactly 100 commands moved.
    EXPECT_EQ(moved, 100);  // the device range 5000 ... 5099
    // Recent file ids are shown under their own numbers.
    EXPECT_EQ(tav::MenuItemIdForCommand(tav::kRecentFileFirstId), tav::kRecentFileFirstId);
    EXPECT_EQ(tav::CommandForMenuItemId(5001), 5001);  // an id the toolkit chose stays as it is
}

TEST(MainMenu, RecentItemTextsCountOneToZero) {
    struct Case {
        int index;
        const char* location;
        const char* text;
    };
    // Index 0 to 8 shows &1 to &9 and index 9 shows &0. The text is the last path component after
    // '/' or '\', spaces kept; a bare name stays as it is.
    const Case cases[] = {
        {0, "/music/a.mp3", "&1 a.mp3"},
        {8, "/music/sub/b c.ogg", "&9 b c.ogg"},
        {9, "/music/tenth.flac", "&0 tenth.flac"},
        {2, "C:\\Music\\win.wav", "&3 win.wav"},
        {3, "plain.mp3", "&4 plain.mp3"},
    };
    for (const Case& c : cases) EXPECT_EQ(tav::RecentFileItemText(c.index, c.location), c.text);
}

TEST(Accelerators, KeysReachTheirCommands) {
    using namespace tav;
    struct Case {
        uint8_t mods;
        uint16_t key;
        int command;
    };
    // Modifier masks are combined with OR, so CS stands for Ctrl and Shift held together.
    const uint8_t S = kAccelShift, C = kAccelCtrl, CS = kAccelCtrl | kAccelShift;
    // Command 0 means the key has no binding. Id of a failed lookup gives 0.
    const Case cases[] = {
        {C, 'O', 101},        {C, kVkOemComma, 103}, {C, 'U', 104},         {CS, 'O', 110},
        {0, kVkSpace, 201},   {0, 'V', 202},         {0, 'Z', 203},         {0, 'B', 204},
        {0, kVkLeft, 205},    {0, kVkRight, 206},    {C, kVkUp, 207},       {C, kVkDown, 208},
        {0, 'X', 212},        {0, 'C', 213},         {0, 'H', 215},         {C, 'H', 106},
        {CS, 'H', 990},       {0, kVkHome, 216},     {C, kVkHome, 235},     {C, kVkEnd, 236},
        {0, kVkOemComma, 220}, {0, kVkOemPeriod, 221}, {0, kVkOem4, 230},   {0, kVkOem6, 231},
        {0, kVkUp, 232},      {0, kVkDown, 233},     {0, kVkBack, 234},     {C, '1', 240},
        {C, '5', 244},        {C, '0', 249},         {C, kVkOemPlus, 251},  {C, kVkOemMinus, 252},
        {0, '0', 260},        {0, '1', 261},         {0, '9', 269},         {S, '1', 270},
        {S, '9', 278},        {S, '0', 279},         {0, 'M', 800},         {C, 'M', 801},
        {0, 'R', 820},        {C, 'R', 107},         {CS, 'R', 210},        {CS, 'P', 940},
        {0, kVkF11, 1200},    {CS, 'A', 1240},       {CS, 'S', 1280},       {0, 'A', 237},
        {0, 'P', 238},        {C, 'P', 111},         {0, 'U', 218},         {0, 'J', 217},
        {0, 'E', 219},        {CS, 'E', 209},        {0, 'T', 222},         {S, 'T', 223},
        {0, 'L', 224},
        // Listed twice: the first entry, Speak Total, wins over Cycle Subtitles.
        {CS, 'T', 211},
        // Not in the table.
        {0, 'Q', 0},          {kAccelAlt, 'X', 0},   {S, 'X', 0},
    };
    // Modifiers must match exactly: Shift+X gives 0 even though X alone is bound to 212.
    for (const Case& c : cases)
        EXPECT_EQ(Id(LookupAccelerator(c.mods, c.key)), c.command) << int(c.mods) << " " << c.key;
}

// Together with the Ctrl+Shift+T case above, this shows that the lookup takes the first match and
// that the later entry stays in the table.
TEST(Accelerators, CycleSubtitlesIsListedButShadowed) {
    int entries = 0;
    for (const auto& e : tav::AcceleratorTable())
        if (e.modifiers == (tav::kAccelCtrl | tav::kAccelShift) && e.key == 'T') ++entries;
    EXPECT_EQ(entries, 2);
    bool listed = false;
    for (const auto& e : tav::AcceleratorTable()) listed |= e.command == tav::Command::CycleSubtitles;
    EXPECT_TRUE(listed);
}

}  // namespace
