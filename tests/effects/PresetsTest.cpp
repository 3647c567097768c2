// Presets through the settings file: save, load and delete round trips, the
// list and its sections as written, hand-written presets, names as typed,
// and the popup menu's commands.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EffectsTestUtil.h"
#include "app/Commands.h"
#include "effects/EffectChain.h"
#include "controls/EffectControls.h"
#include "controls/Presets.h"
#include "storage/AppSettings.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "TestState.h"

using namespace tavtest;

namespace {

// path() is the settings file in the fixture player's home. file() loads it afresh on each call,
// so every check sees what is on disk at that moment.
class Presets : public EffectsTest {
protected:
    std::string path() { return player.home.file("Tavrolune.ini"); }
    tav::IniFile file() {
        tav::IniFile ini;
        ini.load(path());
        return ini;
    }
};

TEST_F(Presets, SaveLoadDeleteRoundTrip) {
    // These sections are written beforehand to show that saving a preset keeps unrelated keys, as
    // checked below.
    WriteFile(path(), "[Playback]\nVolume=70\n[Other]\nKeep=me\n");
    tav::SetEffectParam(CurrentPlayer(), 1, 3.0f);
    tav::SetEffectParam(CurrentPlayer(), 2, 20.0f);
    tav::SetEffectParam(CurrentPlayer(), 18, 6.0f);
    tav::SetEffectParam(CurrentPlayer(), 14, 450.0f);
    CurrentEffects().setDspEnabled(1, true);
    CurrentEffects().setReverbChoice(2);
    tav::SetStreamEffectEnabled(CurrentPlayer(), 2, true);
    ASSERT_TRUE(tav::SavePreset(CurrentPlayer(), "Warm"));

    tav::IniFile ini = file();
    EXPECT_EQ(ini.getString("Presets", "Count"), "1");
    EXPECT_EQ(ini.getString("Presets", "Name0"), "Warm");
    // Named keys carry four decimals and ParamN keys six, so the same pitch appears as 3.0000 and
    // as 3.000000.
    EXPECT_EQ(ini.getString("Preset_Warm", "Pitch"), "3.0000");
    EXPECT_EQ(ini.getString("Preset_Warm", "Rate"), "1.0000");
    EXPECT_EQ(ini.getString("Preset_Warm", "ReverbAlgorithm"), "2");
    EXPECT_EQ(ini.getString("Preset_Warm", "StreamEnabled2"), "1");
    EXPECT_EQ(ini.getString("Preset_Warm", "DSPEnabled1"), "1");
    // Reverb choice 2 does not set the raw flag, so DSPEnabled0 is 0 while ReverbAlgorithm holds
    // 2.
    EXPECT_EQ(ini.getString("Preset_Warm", "DSPEnabled0"), "0");  // the raw reverb flag
    EXPECT_EQ(ini.getString("Preset_Warm", "Param18"), "6.000000");
    EXPECT_EQ(ini.getString("Preset_Warm", "Param1"), "3.000000");
    // Parameter 0, volume, is not stored in a preset.
    EXPECT_FALSE(ini.hasKey("Preset_Warm", "Param0"));
    EXPECT_EQ(ini.getString("Other", "Keep"), "me");
    EXPECT_EQ(ini.getString("Playback", "Volume"), "70");

    // Saving the program's settings keeps the presets.
    ASSERT_TRUE(tav::SaveSettings(tav::Settings(), tav::ThePlayerState(), CurrentEffects().stored(),
                                  tav::TheRecentFiles().entries));
    // ListPresets reads the file, so the surviving entry shows that SaveSettings kept the Presets
    // section.
    EXPECT_EQ(tav::ListPresets(), std::vector<std::string>{"Warm"});

    ResetEffectState();
    // Pitch and tempo are moved away from the saved values so that loading has something to
    // restore.
    tav::SetEffectParam(CurrentPlayer(), 1, 0.0f);
    tav::SetEffectParam(CurrentPlayer(), 2, 0.0f);
    player.spoken();
    ASSERT_TRUE(tav::LoadPreset(CurrentPlayer(), "Warm"));
    EXPECT_EQ(player.spoken(), std::vector<std::string>{"Loaded preset Warm"});
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 1), 3.0f);
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 2), 20.0f);
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 18), 6.0f);
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 14), 450.0f);
    EXPECT_TRUE(CurrentEffects().isDspEnabled(1));
    EXPECT_EQ(CurrentEffects().reverbChoice(), 2);
    EXPECT_TRUE(tav::StreamEffectEnabled(CurrentPlayer(), 2));

    // Saving again under the same name rewrites the section; the list keeps one entry.
    tav::SetEffectParam(CurrentPlayer(), 18, -3.0f);
    ASSERT_TRUE(tav::SavePreset(CurrentPlayer(), "Warm"));
    // Re-saving an existing name finds its entry and overwrites Preset_Warm instead of adding a
    // Name1.
    EXPECT_EQ(file().getString("Presets", "Count"), "1");
    EXPECT_EQ(file().getString("Preset_Warm", "Param18"), "-3.000000");

    ASSERT_TRUE(tav::DeletePreset("Warm"));
    EXPECT_FALSE(file().hasSection("Preset_Warm"));
    // Deleting removes the section and the list entry and lowers Count. A second delete finds
    // nothing and returns false.
    EXPECT_EQ(file().getString("Presets", "Count"), "0");
    EXPECT_FALSE(file().hasKey("Presets", "Name0"));
    EXPECT_FALSE(tav::DeletePreset("Warm"));
    // With no presets, the menu holds a disabled placeholder, a separator and the save command
    // 7200.
    const auto menu = tav::PresetMenu();
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].kind, tav::PresetMenuItem::Kind::Disabled);
    EXPECT_EQ(menu[0].text, "(No presets saved)");
    EXPECT_EQ(menu[1].kind, tav::PresetMenuItem::Kind::Separator);
    EXPECT_EQ(menu[2].id, 7200);
    EXPECT_EQ(menu[2].text, "&Save current as new preset...");
}

TEST_F(Presets, HandWrittenPresetLoadsClamped) {
    WriteFile(path(),
              "[Presets]\nCount=3\nName0=Loud\nName1=\nName2=Broken\n"
              "[Preset_Loud]\nPitch=40\nTempo=-500\nRate=9\nReverbAlgorithm=7\nDSPEnabled2=1\nDSPEnabled3=yes\n"
              "Param1=40\nParam3=0.01\nParam17=-80\nParam21=12\nParam26=\nParam32=900\nParam16=nonsense\n"
              "[Preset_Broken]\nTempo=50\nParam2=50\n");
    // Count is 3 but Name1 is empty, so only the two named entries are listed.
    EXPECT_EQ(tav::ListPresets(), (std::vector<std::string>{"Loud", "Broken"}));
    tav::SetEffectParam(CurrentPlayer(), 14, 700.0f);
    tav::SetEffectParam(CurrentPlayer(), 26, 150.0f);
    ASSERT_TRUE(tav::LoadPreset(CurrentPlayer(), "Loud"));
    // Every value passes through its parameter's range: pitch 40 becomes 12, rate 0.01 becomes
    // 0.25, reverb 7 becomes 3, rotation 900 becomes 180 and a non-number reads as 0.
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 1), 12.0f);
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 2), -75.0f);  // no Param2: the Tempo key's value, clamped
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 3), 0.25f);
    EXPECT_EQ(CurrentEffects().reverbChoice(), 3);
    EXPECT_TRUE(CurrentEffects().isDspEnabled(2));
    EXPECT_FALSE(CurrentEffects().isDspEnabled(3));  // "yes" is not a number: 0
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 17), -15.0f);
    // Param21=12 is clamped down to 0.
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 21), 0.0f);
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 32), 180.0f);
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 16), 0.0f);
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 14), 700.0f);  // missing key: kept
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 26), 150.0f);  // empty value: kept

    // No Pitch key: not a preset; nothing changes and nothing is said.
    player.spoken();
    // Broken has Tempo and Param2 but no Pitch key, so it is refused and tempo stays at -75.
    EXPECT_FALSE(tav::LoadPreset(CurrentPlayer(), "Broken"));
    // A name with no section fails the same way.
    EXPECT_FALSE(tav::LoadPreset(CurrentPlayer(), "Nowhere"));
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 2), -75.0f);
    EXPECT_TRUE(player.spoken().empty());
}

TEST_F(Presets, NamesAsTypedAndSpokenResults) {
    // Names are trimmed of spaces and tabs, and =, [, ], newline and carriage return become _. The
    // result is cut to 127 characters.
    EXPECT_EQ(tav::CleanPresetName("  \tRock \t "), "Rock");
    EXPECT_EQ(tav::CleanPresetName("a=b[c]d\ne\rf"), "a_b_c_d_e_f");
    EXPECT_EQ(tav::CleanPresetName("   "), "");
    EXPECT_EQ(tav::CleanPresetName(std::string(200, 'x')).size(), 127u);

    player.spoken();
    std::vector<std::string> said;
    // A name that trims to empty is skipped with nothing said, so four inputs give three saves.
    for (const char* typed : {"  Rock  ", " ", "Jazz", "x=y"}) {
        tav::SavePresetNamed(CurrentPlayer(), typed);
        for (auto& s : player.spoken()) said.push_back(s);
    }
    EXPECT_EQ(said, (std::vector<std::string>{"Saved preset Rock", "Saved preset Jazz", "Saved preset x_y"}));
    EXPECT_EQ(tav::ListPresets(), (std::vector<std::string>{"Rock", "Jazz", "x_y"}));

    const auto menu = tav::PresetMenu();
    // Three presets give load entries from 7000 up by position, a separator, a delete submenu with
    // ids from 7100 up, and the save command 7200 last at index 6.
    ASSERT_EQ(menu.size(), 7u);
    EXPECT_EQ(menu[0].id, 7000);
    EXPECT_EQ(menu[2].text, "x_y");
    EXPECT_EQ(menu[3].kind, tav::PresetMenuItem::Kind::Separator);
    EXPECT_EQ(menu[4].kind, tav::PresetMenuItem::Kind::Submenu);
    EXPECT_EQ(menu[4].text, "&Delete preset");
    ASSERT_EQ(menu[4].children.size(), 3u);
    EXPECT_EQ(menu[4].children[1].id, 7101);
    EXPECT_EQ(menu[4].children[1].text, "Jazz");
    EXPECT_EQ(menu[6].id, 7200);

    // The menu's commands, as the window dispatches them.
    Dispatch(7101);
    EXPECT_EQ(player.spoken(), std::vector<std::string>{"Deleted preset Jazz"});
    Dispatch(7001);  // now "x_y"
    EXPECT_EQ(player.spoken(), std::vector<std::string>{"Loaded preset x_y"});
    Dispatch(7099);  // no such entry: nothing
    EXPECT_TRUE(player.spoken().empty());
    EXPECT_EQ(tav::ListPresets(), (std::vector<std::string>{"Rock", "x_y"}));
}

TEST_F(Presets, SavedPitchIsThePitchInForce) {
    // Pitch came from the settings file and was never changed in this run.
    tav::ThePlayerState().Pitch = 3.0f;
    // SavePreset reads pitch from the player state, so the 3 set there directly is what Param1
    // records.
    ASSERT_TRUE(tav::SavePreset(CurrentPlayer(), "Start"));
    EXPECT_EQ(file().getString("Preset_Start", "Param1"), "3.000000");
    tav::SetEffectParam(CurrentPlayer(), 1, -2.0f);
    ASSERT_TRUE(tav::LoadPreset(CurrentPlayer(), "Start"));
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 1), 3.0f);
}

TEST_F(Presets, NamesDifferingOnlyInCaseShareOneEntry) {
    ASSERT_TRUE(tav::SavePreset(CurrentPlayer(), "Rock"));
    ASSERT_TRUE(tav::SavePreset(CurrentPlayer(), "ROCK"));
    // Names match without regard to case. The second save replaces the single entry, and the entry
    // takes the new spelling ROCK.
    EXPECT_EQ(tav::ListPresets(), std::vector<std::string>{"ROCK"});
    EXPECT_TRUE(tav::LoadPreset(CurrentPlayer(), "ROCK"));
}

TEST_F(Presets, AnUnreadableSettingsFileIsLeftAlone) {
    // A folder where the file should be: it exists but cannot be read.
    ASSERT_EQ(::mkdir(path().c_str(), 0700), 0);
    // Here every call fails: SavePreset returns false, SavePresetNamed says it could not save,
    // DeletePreset fails and the list is empty.
    EXPECT_FALSE(tav::SavePreset(CurrentPlayer(), "Lost"));
    player.spoken();
    tav::SavePresetNamed(CurrentPlayer(), "Lost");
    EXPECT_EQ(player.spoken(), std::vector<std::string>{"Could not save the preset"});
    EXPECT_FALSE(tav::DeletePreset("Lost"));
    EXPECT_TRUE(tav::ListPresets().empty());
    ::rmdir(path().c_str());
}

}  // namespace
