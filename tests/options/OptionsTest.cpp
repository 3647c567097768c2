// The Options dialog's table and what OK does with it, without a display:
// what each control shows for a state, what a changed control stores (and
// what it refuses), and the operations OK runs for what changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Player.h"
#include "effects/Effects.h"
#include "i18n/Translate.h"
#include "options/OptionsApply.h"
#include "options/OptionsTable.h"
#include "storage/Settings.h"

namespace tav {
namespace {

// What the user did: the form as shown with some controls changed.
OptionsForm Changed(const OptionsForm& shown, std::initializer_list<std::pair<int, FormValue>> changes) {
    OptionsForm form = shown;
    for (const auto& [id, value] : changes) form[id] = value;
    return form;
}

FormValue Text(const std::string& t) { return FormValue{.text = t}; }
FormValue On(bool on) { return FormValue{.on = on}; }
FormValue Pick(int index) { return FormValue{.choice = index}; }

TEST(OptionsTable, ThirteenTabsEveryControlOnceAndEveryTabUsed) {
    std::set<int> ids;
    std::set<int> tabs;
    for (const OptionRow& r : OptionRows()) {
        EXPECT_TRUE(ids.insert(r.id).second) << "id " << r.id << " twice";
        tabs.insert(static_cast<int>(r.tab));
        const bool editable = r.kind != OptionKind::Button && r.kind != OptionKind::Note &&
                              r.kind != OptionKind::HotkeysPage;
        if (editable) {
            EXPECT_TRUE(r.load) << r.id;
            EXPECT_TRUE(r.store || r.kind == OptionKind::ReadOnly) << r.id;
            EXPECT_NE(r.setting, "") << r.id;
        }
        if (r.kind == OptionKind::Button && r.target) {
            EXPECT_NE(FindOptionRow(r.target), nullptr) << r.id;
        }
    }
    EXPECT_EQ(tabs.size(), static_cast<size_t>(kOptionTabCount));
    EXPECT_STREQ(OptionTabName(OptionTab::Playback), "Playback");
    EXPECT_STREQ(OptionTabName(OptionTab::Midi), "MIDI");
}

TEST(OptionsTable, ShowsTheStateAndFallsBackForValuesNotInALists) {
    OptionsState s;
    s.settings.playback.RememberPosMinutes = 7;  // not in the list: "Off"
    s.settings.playback.VolumeStep = 0.05f;
    s.settings.recording.Bitrate = 200;          // not in the list: the 192 item
    s.settings.advanced.BufferSize = 1000;
    s.settings.advanced.UpdatePeriod = 42;       // not in the list: 100
    s.settings.advanced.EQBassFreq = 63.4;
    s.settings.general.Language = "de";          // shows English
    s.convolutionIR = "/irs/hall/large.wav";
    s.dsp[2] = true;
    const OptionsForm f = LoadOptionsForm(s);
    EXPECT_EQ(f.at(505).choice, 0);
    EXPECT_EQ(f.at(506).choice, 2);
    EXPECT_EQ(f.at(834).choice, 2);
    EXPECT_EQ(f.at(570).choice, 4);
    EXPECT_EQ(f.at(571).choice, 4);
    EXPECT_EQ(f.at(573).text, "63");
    EXPECT_EQ(f.at(1310).choice, 0);
    EXPECT_EQ(f.at(921).text, "large.wav");
    EXPECT_TRUE(f.at(562).on);   // EQ
    EXPECT_FALSE(f.at(561).on);  // Echo
    EXPECT_EQ(f.at(583).text, "82");
}

TEST(OptionsTable, OnlyChangedControlsAreStoredAndBadEntriesAreRefused) {
    OptionsState s;
    s.settings.playback.RememberPosMinutes = 7;
    s.settings.general.Language = "de";
    const OptionsForm shown = LoadOptionsForm(s);
    struct Case {
        int id;
        FormValue value;
        bool refused;
    };
    const Case cases[] = {
        {573, Text("10"), true},     // EQ bass below 20
        {574, Text("800"), false},   // EQ mid
        {575, Text("abc"), true},    // not a number
        {583, Text("300"), true},    // sequence above 200
        {584, Text("0"), false},     // seek window 0 = automatic
        {585, Text("12.5"), true},   // not whole
        {616, Text(" 440 "), false}, // tonality, blanks around
        {622, Text("0"), true},      // voices below 1
        {902, Text("-5"), true},     // rewind below 0
        {832, Text("rec\n_{year}\t"), false},
        {762, Text("key"), false},
        {506, Pick(6), false},       // 25 %
        {833, Pick(2), false},       // OGG Vorbis
        {834, Pick(7), true},        // beyond the list
    };
    OptionsForm now = shown;
    for (const Case& c : cases) now[c.id] = c.value;
    const std::vector<int> refused = StoreOptionsForm(shown, now, s);
    for (const Case& c : cases)
        EXPECT_EQ(std::count(refused.begin(), refused.end(), c.id), c.refused ? 1 : 0) << c.id;
    const AppSettings d;
    EXPECT_EQ(s.settings.advanced.EQBassFreq, d.advanced.EQBassFreq);
    EXPECT_EQ(s.settings.advanced.EQMidFreq, 800.0);
    EXPECT_EQ(s.settings.advanced.EQTrebleFreq, d.advanced.EQTrebleFreq);
    EXPECT_EQ(s.settings.soundTouch.SequenceMs, d.soundTouch.SequenceMs);
    EXPECT_EQ(s.settings.soundTouch.SeekWindowMs, 0);
    EXPECT_EQ(s.settings.soundTouch.OverlapMs, d.soundTouch.OverlapMs);
    EXPECT_EQ(s.settings.signalsmith.TonalityLimit, 440);
    EXPECT_EQ(s.settings.midi.MaxVoices, d.midi.MaxVoices);
    EXPECT_EQ(s.settings.playback.RewindOnPauseMs, 0);
    EXPECT_EQ(s.settings.recording.Template, "rec_{year}");  // a line break would break the file
    EXPECT_EQ(s.settings.youtube.ApiKey, "key");
    EXPECT_FLOAT_EQ(s.settings.playback.VolumeStep, 0.25f);
    EXPECT_EQ(s.settings.recording.Format, 2);
    EXPECT_EQ(s.settings.recording.Bitrate, d.recording.Bitrate);
    // Left alone: kept, even what the lists cannot show.
    EXPECT_EQ(s.settings.playback.RememberPosMinutes, 7);
    EXPECT_EQ(s.settings.general.Language, "de");
    // Chosen: stored.
    StoreOptionsForm(shown, Changed(shown, {{505, Pick(1)}, {1310, Pick(1)}}), s);
    EXPECT_EQ(s.settings.playback.RememberPosMinutes, 5);
    EXPECT_EQ(s.settings.general.Language, "fr");
}

TEST(OptionsTable, StoringLeavesThePlayerStateAlone) {
    // The dialog's state holds preferences only: OK applies no preference's
    // rule to the volume, the seek unit or the stream effect; the player
    // moves them through its own operations (OptionsApplyTest).
    OptionsState s;
    s.settings.playback.AllowAmplify = true;
    const OptionsForm shown = LoadOptionsForm(s);
    StoreOptionsForm(shown, Changed(shown, {{503, On(false)}, {511, On(false)}, {900, On(false)}, {550, On(false)}}),
                     s);
    EXPECT_FALSE(s.settings.playback.AllowAmplify);
    EXPECT_FALSE(s.settings.movement.Seek5s);
    EXPECT_FALSE(s.settings.movement.ChapterSeek);
    EXPECT_FALSE(s.settings.effects.Volume);
}

TEST(OptionsTable, CleanSettingText) {
    EXPECT_EQ(CleanSettingText("  /music/a b  ", 100), "/music/a b");
    EXPECT_EQ(CleanSettingText("a\r\nb\x7f" "c\x01", 100), "abc");
    EXPECT_EQ(CleanSettingText("é\xff", 100), "é\xEF\xBF\xBD");  // bad UTF-8 repaired
    EXPECT_EQ(CleanSettingText("abcdef", 3), "abc");
}

// The operations OK runs, written down by fakes.
struct Recorder {
    std::vector<std::string> calls;
    OptionsActions actions() {
        OptionsActions a;
        a.refreshTitle = [this] { calls.push_back("title"); };
        a.switchDevice = [this](int d) { calls.push_back("device " + std::to_string(d)); };
        a.capVolume = [this] { calls.push_back("volume cap"); };
        a.keepSeekUnit = [this] { calls.push_back("seek unit"); };
        a.keepCurrentEffect = [this] { calls.push_back("current effect"); };
        a.registerFileTypes = [this](bool on) { calls.push_back(on ? "register" : "unregister"); };
        a.setReverb = [this](int c) { calls.push_back("reverb " + std::to_string(c)); };
        a.setDsp = [this](int e, bool on) { calls.push_back("dsp " + std::to_string(e) + (on ? " on" : " off")); };
        a.setImpulseResponse = [this](const std::string& path) { calls.push_back("ir " + path); };
        a.configureOutput = [this](int b, int p) {
            calls.push_back("output " + std::to_string(b) + " " + std::to_string(p));
        };
        a.legacyVolumeChanged = [this](bool on) { calls.push_back(on ? "legacy on" : "legacy off"); };
        a.languageChanged = [this](const std::string& code) { calls.push_back("language " + code); };
        a.save = [this] {
            calls.push_back("save");
            return true;
        };
        return a;
    }
};

class OptionsApplyTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = Settings(); }
    void TearDown() override { Settings() = saved_; }
    AppSettings saved_;
};

// OK on a player, with the program's own operations (nothing is saved).
void PressOk(tavtest::OfflinePlayer& player, std::initializer_list<std::pair<int, FormValue>> changes) {
    const OptionsState before = CaptureOptionsState(player.core);
    OptionsState after = before;
    const OptionsForm shown = LoadOptionsForm(before);
    StoreOptionsForm(shown, Changed(shown, changes), after);
    OptionsActions actions = ProgramOptionsActions(player.core);
    actions.save = [] { return true; };
    actions.configureOutput = nullptr;
    ApplyOptionsState(player.core.settings, before, after, actions);
}

TEST_F(OptionsApplyTest, NothingChangedStillConfiguresTheOutputAndSaves) {
    OptionsState s;
    s.device = 1;
    Recorder r;
    EXPECT_TRUE(ApplyOptionsState(Settings(), s, s, r.actions()));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"output 500 100", "save"}));
}

TEST_F(OptionsApplyTest, RunsTheOperationsOfWhatChangedInOrder) {
    OptionsState before;
    before.device = 1;
    before.settings.playback.AllowAmplify = true;
    before.settings.general.Language = "en";
    before.dsp = {false, true, false, false, false, false, false, false};
    OptionsState after = before;
    after.device = 3;
    after.settings.playback.ShowTitleInWindow = false;
    after.settings.playback.AllowAmplify = false;
    after.settings.playback.RegisterFileTypes = true;
    after.settings.movement.Seek1s = true;
    after.settings.effects.Pitch = true;
    after.settings.effects.ReverbAlgorithm = 2;
    after.dsp[1] = false;    // echo off
    after.dsp[6] = true;     // convolution on
    after.dsp[7] = true;     // 3D audio on
    after.settings.advanced.BufferSize = 1000;
    after.settings.advanced.LegacyVolume = true;
    after.settings.general.Language = "fr";
    SetLanguage("en");
    Recorder r;
    ApplyOptionsState(Settings(), before, after, r.actions());
    EXPECT_EQ(r.calls, (std::vector<std::string>{"title", "device 3", "volume cap", "seek unit", "register",
                                                 "current effect", "reverb 2", "dsp 1 off", "dsp 6 on", "dsp 7 on",
                                                 "output 1000 100", "legacy on", "language fr", "save"}));
    EXPECT_EQ(Settings().general.Language, "fr");
}

TEST_F(OptionsApplyTest, ANewResponseFileIsHandedOverFirstAndAnUnchangedOneNot) {
    OptionsState before;
    before.convolutionIR = "/irs/hall.wav";
    OptionsState after = before;
    Recorder same;
    ApplyOptionsState(Settings(), before, after, same.actions());
    EXPECT_EQ(same.calls, (std::vector<std::string>{"output 500 100", "save"}));
    after.convolutionIR = "/irs/room.wav";
    after.settings.playback.ShowTitleInWindow = !before.settings.playback.ShowTitleInWindow;
    Recorder changed;
    ApplyOptionsState(Settings(), before, after, changed.actions());
    EXPECT_EQ(changed.calls, (std::vector<std::string>{"ir /irs/room.wav", "title", "output 500 100", "save"}));
}

// The program's own actions work on the player of the core they are given.
TEST_F(OptionsApplyTest, TheProgramsActionsChangeTheEffectsOfTheCoresPlayer) {
    tavtest::OfflinePlayer player;
    ASSERT_TRUE(player.started());
    tavtest::TempDir dir;
    const std::string ir = dir.file("room.wav");
    ASSERT_TRUE(tavtest::MakeTone(ir, 1000, 0.2));
    Effects& fx = player.player.effects();
    const OptionsState before = CaptureOptionsState(player.core);
    OptionsState after = before;
    after.convolutionIR = ir;
    after.settings.effects.ReverbAlgorithm = 3;
    after.dsp[kDspEcho] = true;
    EXPECT_TRUE(ApplyOptionsState(Settings(), before, after, ProgramOptionsActions(player.core)));
    EXPECT_EQ(fx.stored().ConvolutionIR, ir);
    EXPECT_TRUE(fx.convolution().info().loaded);
    EXPECT_EQ(fx.convolution().info().path, ir);
    EXPECT_EQ(fx.reverbChoice(), 3);
    EXPECT_TRUE(fx.dspFlag(kDspEcho));
    EXPECT_TRUE(fx.stored().enabled[kDspEcho]);
    // What the dialog shows next time is what the player now has.
    const OptionsState shown = CaptureOptionsState(player.core);
    EXPECT_EQ(shown.convolutionIR, ir);
    EXPECT_EQ(shown.settings.effects.ReverbAlgorithm, 3);
    EXPECT_TRUE(shown.dsp[kDspEcho]);
}

TEST_F(OptionsApplyTest, FileTypesAreRemovedWhenUntickedAndTheLanguageOnlyWhenItDiffersFromTheOneInUse) {
    OptionsState before;
    before.settings.playback.RegisterFileTypes = true;
    before.settings.general.Language = "de";  // English in use
    OptionsState after = before;
    after.settings.playback.RegisterFileTypes = false;
    after.settings.general.Language = "en";  // the language in use already
    SetLanguage("en");
    Recorder r;
    ApplyOptionsState(Settings(), before, after, r.actions());
    EXPECT_EQ(r.calls, (std::vector<std::string>{"unregister", "output 500 100", "save"}));
    EXPECT_EQ(Settings().general.Language, "en");
}

// Unticking "Allow volume above 100%" at 250 % brings the volume down
// through the volume operation, which says the new volume as Up and Down do.
TEST(OptionsOk, TheVolumeCapIsSaid) {
    tavtest::OfflinePlayer player;
    ASSERT_TRUE(player.started());
    player.core.settings.playback.AllowAmplify = true;
    player.player.setVolume(2.5f);
    player.spoken();
    PressOk(player, {{503, On(false)}});
    EXPECT_FALSE(player.core.settings.playback.AllowAmplify);
    EXPECT_FLOAT_EQ(player.player.state().Volume, 1.0f);
    EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Volume 100%"}));

    // Below 100 %, or with the box ticked again, the volume stays and nothing is said.
    player.player.setVolume(0.8f);
    PressOk(player, {{503, On(true)}});
    PressOk(player, {{503, On(false)}});
    EXPECT_FLOAT_EQ(player.player.state().Volume, 0.8f);
    EXPECT_EQ(player.spoken(), std::vector<std::string>{});
    // Volume speech off: capped, silently.
    player.core.settings.speech.Volume = false;
    player.core.settings.playback.AllowAmplify = true;
    player.player.setVolume(3.0f);
    PressOk(player, {{503, On(false)}});
    EXPECT_FLOAT_EQ(player.player.state().Volume, 1.0f);
    EXPECT_EQ(player.spoken(), std::vector<std::string>{});
}

// An audiobook listener's chapter unit stays through OK; only switching the
// chapters off moves it, to the first unit still on.
TEST(OptionsOk, TheChapterUnitStaysWhileChaptersAreOn) {
    tavtest::OfflinePlayer player;
    ASSERT_TRUE(player.started());
    PlayerState& state = player.player.state();
    state.CurrentSeek = 12;
    PressOk(player, {});
    EXPECT_EQ(state.CurrentSeek, 12);
    PressOk(player, {{511, On(false)}, {514, On(true)}});  // 5 seconds off, 1 minute on
    EXPECT_EQ(state.CurrentSeek, 12);
    PressOk(player, {{900, On(false)}});  // chapters off
    EXPECT_EQ(state.CurrentSeek, 4);
    // A time unit switched off moves to the first one still on.
    PressOk(player, {{546, On(true)}});
    state.CurrentSeek = 8;
    PressOk(player, {{514, On(false)}});
    EXPECT_EQ(state.CurrentSeek, 8);
    PressOk(player, {{546, On(false)}, {517, On(true)}});
    EXPECT_EQ(state.CurrentSeek, 9);
    EXPECT_EQ(player.spoken(), std::vector<std::string>{});
}

TEST(OptionsOk, TheCurrentStreamEffectMovesOffOneSwitchedOff) {
    tavtest::OfflinePlayer player;
    ASSERT_TRUE(player.started());
    PlayerState& state = player.player.state();
    PressOk(player, {{552, On(true)}});  // Tempo in the cycle
    state.CurrentEffect = 2;
    PressOk(player, {{551, On(true)}});  // Pitch too: Tempo stays current
    EXPECT_EQ(state.CurrentEffect, 2);
    PressOk(player, {{550, On(false)}, {552, On(false)}});  // Volume and Tempo out
    EXPECT_EQ(state.CurrentEffect, 1);
}

}  // namespace
}  // namespace tav
