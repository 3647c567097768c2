// The action table and the operations of the Global Hotkeys tab, headless:
// with no X display nothing is grabbed, the list and the settings file still
// change exactly as the tab says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "hotkeys/Hotkeys.h"
#include "platform/GlobalKeys.h"
#include "platform/KeyMap.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "support/Fixtures.h"
#include "TestState.h"

namespace {

using namespace tav;
using namespace tavtest;

// With DISPLAY unset and the session bus pointed at a path that does not exist, every grab and bus
// call fails at once. Each test still reads and writes a real settings file in its own folder.
class HotkeyTab : public ::testing::Test {
protected:
    void SetUp() override {
        // No display and no session bus: grabs and bus look-ups fail at once.
        unsetenv("DISPLAY");
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        // TheHotkeys() is a single shared list, so it is emptied here; otherwise one test's
        // assignments would leak into the next.
        TheHotkeys() = HotkeyList{};
        ini_ = dir_.file("Tavrolune.ini");
        UseSettingsFile(ini_);
    }
    IniFile saved() const {
        IniFile ini;
        ini.load(ini_);
        return ini;
    }
    TempDir dir_;
    std::string ini_;
};

// The table has 39 actions with indexes 0 to 38. Index 39 and -1 both give Command::Nothing and an
// empty name. The set check proves no two actions share a command.
TEST(HotkeyActions, TableRows) {
    ASSERT_EQ(HotkeyActions().size(), 39u);
    const struct {
        int action, command;
        const char* name;
    } rows[] = {{0, 201, "Play/Pause"},       {3, 202, "Stop"},
                {10, 250, "Speak Seek Unit"}, {31, 252, "Toggle Convolution Reverb"},
                {32, 251, "Toggle 3D Audio"}, {33, 702, "Toggle Window"},
                {34, 105, "YouTube Search"},  {35, 820, "Toggle Recording"},
                {38, 218, "Toggle Mute"}};
    for (const auto& r : rows) {
        EXPECT_EQ(Id(HotkeyActionCommand(r.action)), r.command) << r.action;
        EXPECT_EQ(HotkeyActionName(r.action), r.name) << r.action;
    }
    EXPECT_EQ(HotkeyActionCommand(39), Command::Nothing);
    EXPECT_EQ(HotkeyActionCommand(-1), Command::Nothing);
    EXPECT_EQ(HotkeyActionName(39), "");
    std::set<int> commands;
    for (const HotkeyAction& a : HotkeyActions()) commands.insert(Id(a.command));
    EXPECT_EQ(commands.size(), 39u) << "every action sends its own command";
}

TEST_F(HotkeyTab, PressesFindTheirAssignmentsCommand) {
    // Each HotkeyN line is modifiers,key,action. For example, "3,80,0" is Ctrl+Alt, 'P' (80) and
    // action 0, Play/Pause. Loading gives the assignments ids 1 and 2 in file order, and
    // HotkeyCommand finds an assignment by id, so id 3 yields 0.
    WriteFile(ini_, "[Hotkeys]\nCount=2\nHotkey0=3,80,0\nHotkey1=4,77,38\n");
    LoadHotkeys(TheHotkeys());
    EXPECT_EQ(Id(HotkeyCommand(tav::TheHotkeys(), 1)), 201);
    EXPECT_EQ(Id(HotkeyCommand(tav::TheHotkeys(), 2)), 218);
    EXPECT_EQ(Id(HotkeyCommand(tav::TheHotkeys(), 3)), 0);
    EXPECT_EQ(HotkeyListLine(TheHotkeys().items[0]), "Ctrl+Alt+P - Play/Pause");
    EXPECT_EQ(HotkeyListLine(TheHotkeys().items[1]), "Shift+M - Toggle Mute");
}

TEST_F(HotkeyTab, AddEditRemoveAndEnabledAreSavedAtOnce) {
    WriteFile(ini_, "[Hotkeys]\nCount=1\nHotkey0=3,80,0\n[Playback]\nVolume=50\n");
    LoadHotkeys(TheHotkeys());
    // AddHotkey returns the new index (1). The new assignment gets id 2, the next after the loaded
    // id 1, and its line is saved as "2,78,5" with 'N' = 78.
    EXPECT_EQ(AddHotkey(tav::TheHotkeys(), 2, 'N', 5), 1);
    EXPECT_EQ(TheHotkeys().items[1].id, 2);
    EXPECT_EQ(saved().getString("Hotkeys", "Count", ""), "2");
    EXPECT_EQ(saved().getString("Hotkeys", "Hotkey1", ""), "2,78,5");

    EditHotkey(tav::TheHotkeys(), 0, 1, 'Q', 13);
    EXPECT_EQ(TheHotkeys().items[0].id, 1) << "an edit keeps the identifier";
    EXPECT_EQ(saved().getString("Hotkeys", "Hotkey0", ""), "1,81,13");
    EXPECT_EQ(Id(HotkeyCommand(tav::TheHotkeys(), 1)), 209);

    // Removing index 0 does not renumber the rest: the remaining assignment keeps id 2, and id 1
    // now finds no command.
    RemoveHotkey(tav::TheHotkeys(), 0);
    ASSERT_EQ(TheHotkeys().items.size(), 1u);
    EXPECT_EQ(TheHotkeys().items[0].id, 2);
    EXPECT_EQ(Id(HotkeyCommand(tav::TheHotkeys(), 1)), 0);
    EXPECT_EQ(saved().getString("Hotkeys", "Count", ""), "1");
    EXPECT_EQ(saved().getString("Hotkeys", "Hotkey0", ""), "2,78,5");
    // A shorter list leaves the old key beyond Count; it is ignored on reading.
    EXPECT_EQ(saved().getString("Hotkeys", "Hotkey1", ""), "2,78,5");

    SetHotkeysEnabled(tav::TheHotkeys(), false);
    EXPECT_EQ(saved().getString("Hotkeys", "Enabled", ""), "0");
    SetHotkeysEnabled(tav::TheHotkeys(), true);
    EXPECT_EQ(saved().getString("Hotkeys", "Enabled", ""), "1");
    // Other sections stay.
    EXPECT_EQ(saved().getString("Playback", "Volume", ""), "50");

    // Out-of-range indexes change nothing.
    RemoveHotkey(tav::TheHotkeys(), 5);
    EditHotkey(tav::TheHotkeys(), -1, 1, 'A', 0);
    EXPECT_EQ(TheHotkeys().items.size(), 1u);
}

TEST_F(HotkeyTab, WithoutADisplayNothingIsGrabbed) {
    // Without a display, grab reports NoDisplay. RegisterAllHotkeys then grabs nothing and does
    // not fail, and UnregisterAllHotkeys is still called to pair with it.
    EXPECT_EQ(GlobalKeys::instance().grab(7, kModCtrl, 'P'), GrabResult::NoDisplay);
    EXPECT_FALSE(GlobalKeys::instance().isGrabbed(7));
    WriteFile(ini_, "[Hotkeys]\nCount=1\nHotkey0=3,80,0\n");
    LoadHotkeys(TheHotkeys());
    RegisterAllHotkeys(TheHotkeys());
    EXPECT_FALSE(GlobalKeys::instance().isGrabbed(TheHotkeys().items[0].id));
    UnregisterAllHotkeys(TheHotkeys());
}

TEST(GrabResults, SayWhatHappened) {
    // Taken names the combination and blames another program. Duplicate refers to another of our
    // own global hotkeys.
    EXPECT_EQ(GrabResultText(GrabResult::Taken, "Ctrl+Alt+P"),
              "Ctrl+Alt+P not registered: another program holds this combination");
    EXPECT_NE(GrabResultText(GrabResult::Duplicate, "Ctrl+Alt+P").find("another global hotkey"), std::string::npos);
}

}  // namespace
