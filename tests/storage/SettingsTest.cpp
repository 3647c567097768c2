// Loading the preferences and the player state (the number rules of the
// file, the state kept valid for the preferences), writing them back in the
// file's formats, and what a save keeps of the rest of the file.
#include <functional>
#include <string>

#include "StorageTestUtil.h"
#include "TestState.h"

using tav::AppSettings;
using tav::IniFile;

namespace {

// Settings and player state are read in one call, because the reader keeps the state valid for the
// preferences read with it.
struct Records {
    AppSettings settings;
    tav::PlayerState state;
};

// Parses the text and reads it into default-constructed records, so every key absent from the text
// keeps its default value.
Records Read(const std::string& text) {
    IniFile ini;
    ini.parse(text);
    Records r;
    tav::ReadSettings(ini, r.settings, r.state);
    return r;
}

// What the reader makes of a text, beyond the range each key accepts (the
// table test of SettingsSchemaTest.cpp): the profile functions' number
// rules, and the rules that tie the player state to the preferences.
TEST(SettingsLoad, NumberRulesAndTheStateKeptValidForThePreferences) {
    struct Case {
        const char* name;
        const char* ini;
        // Each case picks one field and widens it to double, so bool, int and float fields share
        // one table and one comparison.
        std::function<double(const Records&)> get;
        double expected;
    };
    using R = const Records&;
    // In the file, volume is a percentage: 250 reads as 2.5 with AllowAmplify, is held to 1.0
    // without it, and 900 stops at 4.0. A non-number reads as 0, so BufferSize=abc lands below its
    // range and takes the lowest value, 100, while 1500ms keeps its leading digits. A
    // CurrentEffect or CurrentSeek that points at a switched-off entry, or whose index is out of
    // range, moves to one that is on: effects 2 and 5 become 1 when only pitch is on, and seeks 3
    // and 20 become 4 with Seek1m on.
    const Case cases[] = {
        {"volume 250 without amplify", "[Playback]\nVolume=250\nAllowAmplify=0\n",
         [](R r) { return r.state.Volume; }, 1.0},
        {"volume 250 with amplify", "[Playback]\nVolume=250\nAllowAmplify=1\n", [](R r) { return r.state.Volume; },
         2.5},
        {"volume 900 with amplify", "[Playback]\nVolume=900\nAllowAmplify=1\n", [](R r) { return r.state.Volume; },
         4.0},
        {"pitch decimal", "[Playback]\nPitch=-3.25\n", [](R r) { return r.state.Pitch; }, -3.25},
        {"pitch beyond float", "[Playback]\nPitch=1e300\n", [](R r) { return r.state.Pitch; }, 12},
        {"non-number integer", "[Recording]\nBitrate=fast\n", [](R r) { return r.settings.recording.Bitrate; }, 0},
        {"non-number bool", "[Playback]\nBringToFront=yes\n",
         [](R r) { return r.settings.playback.BringToFront; }, 0},
        {"any non-zero is true", "[Playback]\nShuffle=-3\n", [](R r) { return r.state.Shuffle; }, 1},
        {"leading digits", "[Advanced]\nBufferSize=1500ms\n", [](R r) { return r.settings.advanced.BufferSize; },
         1500},
        {"non-number below range", "[Advanced]\nBufferSize=abc\n",
         [](R r) { return r.settings.advanced.BufferSize; }, 100},
        {"non-number decimal", "[Advanced]\nEQMidFreq=loud\n", [](R r) { return r.settings.advanced.EQMidFreq; },
         200},
        {"current effect 2, only pitch", "[Effects]\nVolume=0\nPitch=1\nTempo=0\nCurrentEffect=2\n",
         [](R r) { return r.state.CurrentEffect; }, 1},
        {"current effect 5, only pitch", "[Effects]\nVolume=0\nPitch=1\nCurrentEffect=5\n",
         [](R r) { return r.state.CurrentEffect; }, 1},
        {"current effect, none enabled", "[Effects]\nVolume=0\nCurrentEffect=3\n",
         [](R r) { return r.state.CurrentEffect; }, 0},
        {"current seek 3, only 1m and 10t", "[Movement]\nSeek5s=0\nSeek30s=0\nSeek1m=1\nSeek10t=1\nCurrentSeek=3\n",
         [](R r) { return r.state.CurrentSeek; }, 4},
        {"current seek 20, only 1m", "[Movement]\nSeek5s=0\nSeek1m=1\nCurrentSeek=20\n",
         [](R r) { return r.state.CurrentSeek; }, 4},
        // The chapter unit saved at exit is the unit of the next run while
        // chapter seeking is on.
        {"current seek chapters", "[Movement]\nCurrentSeek=12\n", [](R r) { return r.state.CurrentSeek; }, 12},
        {"current seek chapters, chapter seeking off", "[Movement]\nChapterSeek=0\nSeek1m=1\nCurrentSeek=12\n",
         [](R r) { return r.state.CurrentSeek; }, 1},
        {"current seek chapters, only 1h", "[Movement]\nChapterSeek=0\nSeek5s=0\nSeek1h=1\nCurrentSeek=12\n",
         [](R r) { return r.state.CurrentSeek; }, 8},
        {"current seek, none enabled", "[Movement]\nSeek5s=0\nCurrentSeek=0\n",
         [](R r) { return r.state.CurrentSeek; }, 1},
    };
    // The tolerance replaces exact equality so that values held in single precision still match
    // their double expectation; the case name identifies a failing row.
    for (const Case& c : cases) EXPECT_NEAR(c.get(Read(c.ini)), c.expected, 1e-6) << c.name;
}

// Covers a key the reader skips and a value that holds only whitespace.
TEST(SettingsLoad, WhatIsNeverReadAndBlankTexts) {
    const Records r = Read("[YouTube]\nYtdlpPath=/somewhere/yt-dlp\n[Recording]\nTemplate=  \n");
    EXPECT_EQ(r.settings.youtube.YtdlpPath, "");  // located afresh, never taken from the file
    EXPECT_EQ(r.settings.recording.Template, "");  // blank is empty, not the default
}

// These records write exactly kUnusualText, as the next test checks.
Records Unusual() {
    Records r;
    AppSettings& s = r.settings;
    auto& p = s.playback;
    p.DeviceName = "Speakers (USB)";
    p.RewindOnPauseMs = 250;
    p.AllowAmplify = true;
    p.RememberState = true;
    p.RememberPosMinutes = 20;
    p.BringToFront = false;
    p.MinimizeToTray = false;
    p.LoadFolder = true;
    p.RegisterFileTypes = true;
    // VolumeStep is a fraction but is written in percent, so 0.05f appears as VolumeStep=5.
    p.VolumeStep = 0.05f;
    p.ShowTitleInWindow = false;
    // AllowAmplify must be set for the round trip, because reading 175 without it would hold the
    // volume to 1.0.
    r.state.Volume = 1.75f;
    r.state.Pitch = -3.5f;
    r.state.Tempo = 33.3f;
    // Rate is written with two decimals (1.50), while Pitch and Tempo keep one.
    r.state.Rate = 1.5f;
    r.state.Shuffle = true;
    p.AutoAdvance = false;
    r.state.RepeatMode = 2;
    p.PlaylistFollow = false;
    p.CheckForUpdates = false;
    p.AllowMultipleInstances = true;
    p.Gapless = false;
    p.Levelling = 2;
    // Braced lists fill members in declaration order, and the text shows the mapping from
    // BufferSize=1200 to EQTrebleFreq=9000.0. Reordering a struct's members changes which key gets
    // which value.
    s.advanced = {1200, 50, 2, true, true, 80.0, 1500.5, 9000.0};
    s.soundTouch = {false, 64, true, 40, 15, 12, true, 2};
    s.speedy.NonlinearSpeedup = false;
    s.signalsmith = {1, 8000};
    // All effect flags except Volume are on, so the reader keeps CurrentEffect=2 below in the
    // round-trip test.
    s.effects = {3, false, true, true, true, 1};
    r.state.CurrentEffect = 2;
    s.midi = {"/usr/share/sounds/sf2/TimGM6mb.sf2", 256, true};
    // YtdlpPath is written but never read.
    s.youtube = {"/usr/bin/yt-dlp", "KEY-123", true};
    s.downloads = {"/home/u/Podcasts", true};
    s.recording = {"/home/u/Rec", "rec_%H%M", 3, 320};
    s.speech = {true, false, false, true};
    auto& m = s.movement;
    m.Seek1s = true;
    m.Seek5s = false;
    m.Seek10s = true;
    m.Seek1h = true;
    m.Seek10t = true;
    m.ChapterSeek = false;
    // CurrentSeek=2 reads back unchanged in the round-trip test, so the unit it names is among the
    // ones turned on here.
    r.state.CurrentSeek = 2;
    s.video = {false, "x11"};
    s.general.Language = "fr";
    return r;
}

// This is the writer's exact text: sections in a fixed order separated by one blank line, booleans
// as 0 or 1, volume and step as whole percents, and no blank line after the last section.
const char* const kUnusualText =
    "[Playback]\n"
    "DeviceName=Speakers (USB)\n"
    "RewindOnPauseMs=250\n"
    "AllowAmplify=1\n"
    "RememberState=1\n"
    "RememberPosMinutes=20\n"
    "BringToFront=0\n"
    "MinimizeToTray=0\n"
    "LoadFolder=1\n"
    "RegisterFileTypes=1\n"
    "VolumeStep=5\n"
    "ShowTitleInWindow=0\n"
    "Volume=175\n"
    "Pitch=-3.5\n"
    "Tempo=33.3\n"
    "Rate=1.50\n"
    "Shuffle=1\n"
    "AutoAdvance=0\n"
    "RepeatMode=2\n"
    "PlaylistFollow=0\n"
    "CheckForUpdates=0\n"
    "AllowMultipleInstances=1\n"
    "Gapless=0\n"
    "Levelling=2\n"
    "\n[Advanced]\n"
    "BufferSize=1200\n"
    "UpdatePeriod=50\n"
    "TempoAlgorithm=2\n"
    "LegacyVolume=1\n"
    "DisableBatchDelay=1\n"
    "EQBassFreq=80.0\n"
    "EQMidFreq=1500.5\n"
    "EQTrebleFreq=9000.0\n"
    "\n[SoundTouch]\n"
    "AntiAliasFilter=0\n"
    "AAFilterLength=64\n"
    "QuickAlgorithm=1\n"
    "SequenceMs=40\n"
    "SeekWindowMs=15\n"
    "OverlapMs=12\n"
    "PreventClick=1\n"
    "Algorithm=2\n"
    "\n[Speedy]\n"
    "NonlinearSpeedup=0\n"
    "\n[Signalsmith]\n"
    "Preset=1\n"
    "TonalityLimit=8000\n"
    "\n[Effects]\n"
    "ReverbAlgorithm=3\n"
    "Volume=0\n"
    "Pitch=1\n"
    "Tempo=1\n"
    "Rate=1\n"
    "CurrentEffect=2\n"
    "RateStepMode=1\n"
    "\n[MIDI]\n"
    "SoundFont=/usr/share/sounds/sf2/TimGM6mb.sf2\n"
    "MaxVoices=256\n"
    "SincInterp=1\n"
    "\n[YouTube]\n"
    "YtdlpPath=/usr/bin/yt-dlp\n"
    "ApiKey=KEY-123\n"
    "VideoMode=1\n"
    "\n[Downloads]\n"
    "Path=/home/u/Podcasts\n"
    "OrganizeByFeed=1\n"
    "\n[Recording]\n"
    "Path=/home/u/Rec\n"
    "Template=rec_%H%M\n"
    "Format=3\n"
    "Bitrate=320\n"
    "\n[Speech]\n"
    "TrackChange=1\n"
    "Volume=0\n"
    "Effect=0\n"
    "ConsoleSpeech=1\n"
    "\n[Movement]\n"
    "Seek1s=1\n"
    "Seek5s=0\n"
    "Seek10s=1\n"
    "Seek30s=0\n"
    "Seek1m=0\n"
    "Seek5m=0\n"
    "Seek10m=0\n"
    "Seek30m=0\n"
    "Seek1h=1\n"
    "Seek1t=0\n"
    "Seek5t=0\n"
    "Seek10t=1\n"
    "ChapterSeek=0\n"
    "CurrentSeek=2\n"
    "\n[Video]\n"
    "HardwareDecoding=0\n"
    "VideoOutput=x11\n"
    "\n[General]\n"
    "Language=fr\n";

// Writing into an empty IniFile shows the writer's own section and key order. A file that already
// holds keys keeps their places, as the DSP test shows.
TEST(SettingsWrite, EveryKeyInItsFormat) {
    IniFile ini;
    const Records r = Unusual();
    tav::WriteSettings(ini, r.settings, r.state);
    EXPECT_EQ(ini.serialize(), kUnusualText);
}

// Reading kUnusualText and writing it again must reproduce it byte for byte, so reader and writer
// agree on every key's format and range.
TEST(SettingsWrite, ReadingTheWrittenTextGivesTheSameText) {
    Records back = Read(kUnusualText);
    back.settings.youtube.YtdlpPath = "/usr/bin/yt-dlp";  // not read back by design
    IniFile again;
    tav::WriteSettings(again, back.settings, back.state);
    EXPECT_EQ(again.serialize(), kUnusualText);
}

// Percentages round to the nearest whole number: 0.294 is 29.4 and writes 29, 0.296 is 29.6 and
// writes 30. A step of 0.0149 writes 1 and 0.016 writes 2.
TEST(SettingsWrite, PercentRounding) {
    struct Case {
        float volume, step;
        const char *volumeText, *stepText;
    };
    const Case cases[] = {{0.294f, 0.0149f, "29", "1"}, {0.296f, 0.016f, "30", "2"}, {4.0f, 0.25f, "400", "25"}};
    for (const Case& c : cases) {
        Records r;
        r.state.Volume = c.volume;
        r.settings.playback.VolumeStep = c.step;
        IniFile ini;
        tav::WriteSettings(ini, r.settings, r.state);
        EXPECT_EQ(ini.getString("Playback", "Volume"), c.volumeText);
        EXPECT_EQ(ini.getString("Playback", "VolumeStep"), c.stepText);
    }
}

using SettingsFile = tavtest::StorageTest;

// Loading brings a step of 50 down to 25, so the save writes 25, the same text a 0.25 step gives
// in PercentRounding.
TEST_F(SettingsFile, StepOf50IsWrittenBackAs25) {
    writeIni("[Playback]\nVolumeStep=50\n");
    tav::LoadSettings(tav::Settings(), tav::ThePlayerState());
    // This is an ASSERT because the checks after it read the file the save wrote.
    ASSERT_TRUE(tav::SaveSettings(tav::Settings(), tav::ThePlayerState(), dsp_, tav::TheRecentFiles().entries));
    EXPECT_EQ(loadIni().getString("Playback", "VolumeStep"), "25");
}

// A load followed by a save through the real file must keep a leading comment line, unknown keys
// in known sections, and whole sections the settings code does not own, with their order and
// values.
TEST_F(SettingsFile, SaveKeepsWhatOthersWrote) {
    const std::string others =
        "; hand-written note\n"
        "[Playback]\n"
        "Volume=40\n"
        "FutureOption=7\n"
        "[Presets]\n"
        "Count=1\n"
        "Name0=Warm\n"
        "[Preset_Warm]\n"
        "StreamEnabled0=1\n"
        "Pitch=1.5000\n"
        "Param14=250.000000\n"
        "[Hotkeys]\n"
        "Enabled=1\n"
        "Count=1\n"
        "Hotkey0=3,80,0\n"
        "[State]\n"
        "TrackCount=1\n"
        "[Playlist]\n"
        "Track0=/music/a.mp3\n"
        "[YouTube]\n"
        "YtdlpVersion=2024.01.01\n"
        "[Plugins]\n"
        "Anything=goes\n";
    writeIni(others);
    tav::LoadSettings(tav::Settings(), tav::ThePlayerState());
    // Volume=40 is a percentage, loads as 0.4 and is written back as 40.
    EXPECT_FLOAT_EQ(tav::ThePlayerState().Volume, 0.4f);
    ASSERT_TRUE(tav::SaveSettings(tav::Settings(), tav::ThePlayerState(), dsp_, tav::TheRecentFiles().entries));

    IniFile before, after = loadIni();
    before.parse(others);
    // Key lists are compared first, in order, so each key check below reads a key known to be in
    // both files.
    for (const char* section : {"Presets", "Preset_Warm", "Hotkeys", "State", "Playlist", "Plugins"}) {
        ASSERT_EQ(after.keys(section), before.keys(section)) << section;
        for (const std::string& key : before.keys(section))
            EXPECT_EQ(after.getString(section, key), before.getString(section, key)) << section << "/" << key;
    }
    EXPECT_EQ(after.getString("YouTube", "YtdlpVersion"), "2024.01.01");
    EXPECT_EQ(after.getString("Playback", "FutureOption"), "7");
    EXPECT_EQ(after.getString("Playback", "Volume"), "40");
    // rfind from position 0 only matches at the start, so the note must still be the file's first
    // line.
    EXPECT_EQ(readIni().rfind("; hand-written note\n", 0), 0u);
    // Before the DSP state is loaded, a save must not invent it.
    EXPECT_FALSE(after.hasSection("DSPEffects"));
    EXPECT_FALSE(after.hasSection("RecentFiles"));
}

// DSP flags read a non-zero number as on and a non-number as off (EQ=5 on, Echo=abc off).
// Parameters keep no value when empty but read a non-number as 0 (CompRatio=x). Recent entries
// skip empty keys and stop before File10.
TEST_F(SettingsFile, DspStateAndRecentFilesAsRead) {
    writeIni(
        "[DSPEffects]\nReverb=1\nEcho=abc\nEQ=5\nConvolutionIR=/ir/hall.wav\n"
        "[DSPParams]\nReverbMix=0.35\nDX8ReverbHFRatio=0.1234\nEchoDelay=\nCompRatio=x\nSpatialZ=-2.5\n"
        "[RecentFiles]\nFile0=/m/a.mp3\nFile1=\nFile2=/m/b.mp3\nFile10=/m/never.mp3\n");
    tav::LoadDspSettings(dsp_, tav::TheRecentFiles().entries);
    const tav::StoredDspSettings& dsp = dsp_;
    EXPECT_TRUE(dsp.loaded);
    EXPECT_EQ(dsp.enabled, (std::array<bool, 8>{true, false, true, false, false, false, false, false}));
    EXPECT_EQ(dsp.ConvolutionIR, "/ir/hall.wav");
    // Parameter slots follow DspParamKey's indexes: 4 is ReverbMix and 37 is SpatialZ, as the
    // key-name test checks.
    EXPECT_DOUBLE_EQ(dsp.params[4].value_or(-1), 0.35);
    EXPECT_DOUBLE_EQ(dsp.params[8].value_or(-1), 0.1234);
    EXPECT_FALSE(dsp.params[14].has_value());  // empty: the built-in default stays
    EXPECT_DOUBLE_EQ(dsp.params[22].value_or(-1), 0.0);
    EXPECT_DOUBLE_EQ(dsp.params[37].value_or(-1), -2.5);
    EXPECT_FALSE(dsp.params[5].has_value());
    EXPECT_EQ(tav::TheRecentFiles().entries, (std::vector<std::string>{"/m/a.mp3", "/m/b.mp3"}));

    // Saved back: every effect flag, the parameters that have values, the
    // recent list renumbered.
    tav::TheRecentFiles().entries.insert(tav::TheRecentFiles().entries.begin(), "/m/c.mp3");
    ASSERT_TRUE(tav::SaveSettings(tav::Settings(), tav::ThePlayerState(), dsp_, tav::TheRecentFiles().entries));
    const IniFile after = loadIni();
    // Keys already in the file keep their place; the missing ones follow.
    EXPECT_EQ(after.keys("DSPEffects"),
              (std::vector<std::string>{"Reverb", "Echo", "EQ", "ConvolutionIR", "Compressor", "StereoWidth",
                                        "CenterCancel", "Convolution", "SpatialAudio"}));
    // Written back, flags become 0 or 1 and parameters take per-key decimal counts: two places for
    // ReverbMix, three for DX8ReverbHFRatio (0.1234 becomes 0.123), and CompRatio's 0 becomes
    // 0.00.
    EXPECT_EQ(after.getString("DSPEffects", "Echo"), "0");
    EXPECT_EQ(after.getString("DSPEffects", "EQ"), "1");
    EXPECT_EQ(after.getString("DSPParams", "ReverbMix"), "0.35");
    EXPECT_EQ(after.getString("DSPParams", "DX8ReverbHFRatio"), "0.123");
    EXPECT_EQ(after.getString("DSPParams", "CompRatio"), "0.00");
    EXPECT_EQ(after.getString("DSPParams", "SpatialZ"), "-2.50");
    EXPECT_EQ(after.getString("DSPParams", "EchoDelay"), "");
    // Entries are renumbered from File0 with /m/c.mp3 first, so the old empty File1 and File10 are
    // gone.
    EXPECT_EQ(after.keys("RecentFiles"), (std::vector<std::string>{"File0", "File1", "File2"}));
    EXPECT_EQ(after.getString("RecentFiles", "File0"), "/m/c.mp3");
    EXPECT_EQ(after.getString("RecentFiles", "File2"), "/m/b.mp3");
}

// With twelve entries in the list, only the first ten are written, File0 to File9 holding /m/0 to
// /m/9.
TEST_F(SettingsFile, AtMostTenRecentFilesAreWritten) {
    tav::LoadDspSettings(dsp_, tav::TheRecentFiles().entries);
    for (int i = 0; i < 12; ++i) tav::TheRecentFiles().entries.push_back("/m/" + std::to_string(i));
    ASSERT_TRUE(tav::SaveSettings(tav::Settings(), tav::ThePlayerState(), dsp_, tav::TheRecentFiles().entries));
    const IniFile after = loadIni();
    EXPECT_EQ(after.keys("RecentFiles").size(), 10u);
    EXPECT_EQ(after.getString("RecentFiles", "File9"), "/m/9");
}

// Effect key 8 lies past SpatialAudio at 7, and parameter index 3 has no key, so both give nullptr
// instead of a name.
TEST(SettingsKeys, DspKeyNames) {
    EXPECT_STREQ(tav::DspEffectKey(7), "SpatialAudio");
    EXPECT_EQ(tav::DspEffectKey(8), nullptr);
    EXPECT_EQ(tav::DspParamKey(3), nullptr);
    EXPECT_STREQ(tav::DspParamKey(4), "ReverbMix");
    EXPECT_STREQ(tav::DspParamKey(21), "CompThreshold");
    EXPECT_STREQ(tav::DspParamKey(33), "SpatialMode");
    EXPECT_STREQ(tav::DspParamKey(37), "SpatialZ");
}

}  // namespace
