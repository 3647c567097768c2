// The parameter model as the keys reach it: the cycle, adjustments, resets,
// toggles and their spoken texts, the live-stream refusal, and what start-up
// and saving do with the stored DSP state.
#include <gtest/gtest.h>

#include "Player.h"

#include <cmath>
#include <functional>

#include "EffectsTestUtil.h"
#include "IcyServer.h"
#include "app/Commands.h"
#include "effects/EffectChain.h"
#include "controls/EffectControls.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "playback/engine/Engine.h"
#include "playback/tempo/TempoProcessor.h"
#include "storage/AppSettings.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"

using namespace tavtest;

namespace {

// Command ids as Dispatch receives them. The ids 246 to 249 are used bare below, and
// TogglesSayWhatTheyDid expects them to toggle EQ, compressor, stereo width and center cancel.
enum Cmd : int {
    kPrev = 230, kNext = 231, kUp = 232, kDown = 233, kReset = 234, kMin = 235, kMax = 236,
    kToggleVolume = 240, kTogglePitch = 241, kToggleTempo = 242, kToggleRate = 243,
    kNextReverb = 244, kToggleEcho = 245, kToggle3D = 251, kToggleConvolution = 252,
};

// Runs each command as the window would and collects what each one said.
std::vector<std::string> Press(OfflinePlayer& player, const std::vector<int>& commands) {
    // The texts are read after every command, so the result keeps command order and shows which
    // commands said nothing.
    std::vector<std::string> said;
    for (int c : commands) {
        Dispatch(c);
        for (auto& s : player.spoken()) said.push_back(s);
    }
    return said;
}

// Sets all four stream-effect flags at once. The cases below show that these flags decide whether
// parameters 0 to 3 (volume, pitch, tempo, rate) are in the cycle.
void OnlyStreamEffects(bool volume, bool pitch, bool tempo, bool rate) {
    auto& e = tav::Settings().effects;
    e.Volume = volume;
    e.Pitch = pitch;
    e.Tempo = tempo;
    e.Rate = rate;
}

// One row of the table: setup runs after the full reset and then the commands are pressed.
// Afterwards parameter param must be within 1e-5 of expected, and the spoken texts must match
// exactly; an empty list means silence.
struct EdgeCase {
    const char* what;
    std::function<void()> setup;
    std::vector<int> commands;
    int param;
    float expected;
    std::vector<std::string> spoken;
};

class Params : public EffectsTest {};

TEST_F(Params, EdgeCasesOfTheKeys) {
    auto& pb = tav::Settings().playback;
    const std::vector<EdgeCase> cases = {
        {"only Volume in the cycle: the brackets stay on it and say it again", [] {}, {kNext, kPrev}, 0, 1.0f,
         {"Volume 100%", "Volume 100%"}},
        {"Volume at 100 % without amplification stays", [] {}, {kUp}, 0, 1.0f, {"Volume 100%"}},
        {"Volume at 100 % with amplification goes up one volume step", [&] { pb.AllowAmplify = true; }, {kUp}, 0,
         1.02f, {"Volume 102%"}},
        {"Volume down by the VolumeStep setting", [&] { pb.VolumeStep = 0.05f; }, {kDown, kDown}, 0, 0.9f,
         {"Volume 95%", "Volume 90%"}},
        {"rate in semitone steps", [] {
             OnlyStreamEffects(false, false, false, true);
             // RateStepMode 1 steps the rate by semitones, 2^(1/12) = 1.0595 per press, so two
             // presses give 1.1225, spoken as 1.06x and then 1.12x.
             tav::Settings().effects.RateStepMode = 1;
         },
         {kUp, kUp}, 3, 1.1224620f, {"Rate 1.06x", "Rate 1.12x"}},
        {"rate at its minimum stays there", [] {
             OnlyStreamEffects(false, false, false, true);
             tav::Settings().effects.RateStepMode = 1;
             // The rate floor is 0.25, so a step down leaves it there and repeats the value.
             tav::SetEffectParam(CurrentPlayer(), 3, 0.25f);
         },
         {kDown}, 3, 0.25f, {"Rate 0.25x"}},
        {"3D rotation wraps from -180 down to 175", [] {
             OnlyStreamEffects(false, false, false, false);
             CurrentEffects().setDspEnabled(7, true);
             // Rotation moves in 5 degree steps and wraps, so -180 minus 5 becomes 175 rather than
             // -185.
             tav::SetEffectParam(CurrentPlayer(), 32, -180.0f);
         },
         {kNext, kNext, kDown}, 32, 175.0f, {"3D Width 45 deg", "3D Rotation -180 deg", "3D Rotation 175 deg"}},
        {"3D rotation wraps from 180 up to -175", [] {
             OnlyStreamEffects(false, false, false, false);
             CurrentEffects().setDspEnabled(7, true);
             // The other end wraps the same way: 180 plus 5 becomes -175.
             tav::SetEffectParam(CurrentPlayer(), 32, 180.0f);
         },
         {kNext, kNext, kUp}, 32, -175.0f, {"3D Width 45 deg", "3D Rotation 180 deg", "3D Rotation -175 deg"}},
        {"3D mode toggles with each press", [] {
             OnlyStreamEffects(false, false, false, false);
             CurrentEffects().setDspEnabled(7, true);
         },
         {kNext, kNext, kNext, kUp, kUp}, 33, 0.0f,
         {"3D Width 45 deg", "3D Rotation 0 deg", "3D Mode: Binaural", "3D Mode: 5.1 Surround", "3D Mode: Binaural"}},
        {"3D rear speaker toggles down as well", [] {
             OnlyStreamEffects(false, false, false, false);
             CurrentEffects().setDspEnabled(7, true);
         },
         {kNext, kNext, kNext, kNext, kDown}, 34, 0.0f,
         {"3D Width 45 deg", "3D Rotation 0 deg", "3D Mode: Binaural", "3D Rear Speaker: On", "3D Rear Speaker: Off"}},
        {"reverb choice 3, next: off, and its rows leave the cycle", [] {
             OnlyStreamEffects(false, false, false, false);
             // With reverb choice 3 the I3DL2 rows are in the cycle. Turning reverb off removes
             // them, so the next move finds nothing, and param 10 keeps its default of -1000.
             CurrentEffects().setReverbChoice(3);
         },
         {kNext, kNextReverb, kNext}, 10, -1000.0f, {"I3DL2 Decay 1.49s", "Reverb: Off", "No parameters available"}},
        {"speech of effect values off: adjustments are silent", [] {
             tav::Settings().speech.Effect = false;
             // With effect speech off, the adjustment from 0.5 to 0.52 happens silently, and so
             // does the move after it.
             tav::SetEffectParam(CurrentPlayer(), 0, 0.5f);
         },
         {kUp, kNext}, 0, 0.52f, {}},
        {"tempo to its maximum, minimum and default", [] { OnlyStreamEffects(false, false, true, false); },
         {kMax, kMin, kUp, kReset}, 2, 0.0f, {"Tempo 200%", "Tempo -75%", "Tempo -70%", "Tempo 0%"}},
        {"volume maximum is 100 % without amplification", [] {}, {kMin, kMax}, 0, 1.0f, {"Volume 0%", "Volume 100%"}},
        {"volume maximum is 400 % with amplification", [&] { pb.AllowAmplify = true; }, {kMax}, 0, 4.0f,
         {"Volume 400%"}},
        {"an empty cycle: moves say so, adjustments do nothing", [] { OnlyStreamEffects(false, false, false, false); },
         {kNext, kUp, kReset, kMax}, 0, 1.0f, {"No parameters available"}},
        {"the cycle does not wrap at its ends", [] {
             OnlyStreamEffects(true, true, false, false);
             CurrentEffects().setDspEnabled(1, true);
         },
         {kPrev, kNext, kNext, kNext, kNext, kNext}, 16, 30.0f,
         {"Volume 100%", "Pitch +0 semitones", "Echo Delay 300ms", "Echo Feedback 40%", "Echo Mix 30%", "Echo Mix 30%"}},
        {"a current parameter that left the cycle gives way to the first one", [] {
             // kNext lands on pitch, and the toggle takes pitch out of the cycle. kUp then acts on
             // the first entry, volume, which is already at its 100 % ceiling.
             OnlyStreamEffects(true, true, false, false);
         },
         {kNext, kTogglePitch, kUp}, 0, 1.0f, {"Pitch +0 semitones", "Pitch disabled", "Volume 100%"}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Everything is reset for each case before setup, so one case's toggles, settings and
        // spoken texts cannot leak into the next. The bare spoken() call drops what was said so
        // far.
        ResetEffectState();
        // Assigning into the object that Settings() returns keeps pb, which the setups capture by
        // reference, pointing at the settings in use.
        tav::Settings() = tav::AppSettings{};
        tav::ThePlayerState() = tav::PlayerState{};
        player.spoken();
        c.setup();
        const std::vector<std::string> said = Press(player, c.commands);
        EXPECT_NEAR(tav::GetEffectParam(CurrentPlayer(), c.param), c.expected, 1e-5);
        EXPECT_EQ(said, c.spoken);
    }
}

TEST_F(Params, SpokenTextsAsFormatted) {
    const struct {
        int param;
        float value;
        const char* text;
    } rows[] = {
        {0, 0.8f, "Volume 80%"},          {0, 0.999f, "Volume 100%"},
        {1, 3.0f, "Pitch +3 semitones"},  {1, -12.0f, "Pitch -12 semitones"},
        {1, -0.2f, "Pitch +0 semitones"}, {18, -2.0f, "EQ Bass -2dB"},
        {20, 15.0f, "EQ Treble +15dB"},   {3, 1.25f, "Rate 1.25x"},
        {2, 10.0f, "Tempo 10%"},          {14, 300.0f, "Echo Delay 300ms"},
        {31, 45.0f, "3D Width 45 deg"},   {22, 4.0f, "Comp Ratio 4:1"},
        {10, -1000.0f, "I3DL2 Room -1000mB"}, {35, -3.0f, "3D Listener X -3"},
        {33, 1.0f, "3D Mode: 5.1 Surround"},  {34, 0.0f, "3D Rear Speaker: Off"},
        // Fractions keep their digits instead of rounding to a whole number.
        {8, 0.5f, "DX8 HF Ratio 0.5"},    {11, 1.49f, "I3DL2 Decay 1.49s"},
        {23, 0.01f, "Comp Attack 0.01ms"},
    };
    // Rounding shows in these rows: volume 0.999 reads as 100%, and pitch -0.2 rounds to zero and
    // is written as +0.
    for (const auto& r : rows) EXPECT_EQ(tav::FormatEffectValue(r.param, r.value), r.text);
}

TEST_F(Params, TogglesSayWhatTheyDid) {
    // Echo is toggled on and then off again here, which is why its rows are missing from the cycle
    // checked below.
    EXPECT_EQ(Press(player, {kToggleEcho, kToggleEcho, 246, 247, 248, 249, kToggleConvolution, kToggle3D}),
              (std::vector<std::string>{"Echo enabled", "Echo disabled", "EQ enabled", "Compressor enabled",
                                        "Stereo Width enabled", "Center Cancel enabled", "Convolution enabled",
                                        "3D Audio enabled"}));
    EXPECT_EQ(Press(player, {kToggleVolume, kTogglePitch, kToggleTempo, kToggleRate}),
              (std::vector<std::string>{"Volume disabled", "Pitch enabled", "Tempo enabled", "Rate enabled"}));
    // Four presses of next reverb go Freeverb, DX8, I3DL2 and back to Off.
    EXPECT_EQ(Press(player, {kNextReverb, kNextReverb, kNextReverb, kNextReverb}),
              (std::vector<std::string>{"Reverb: Freeverb", "Reverb: DX8 Reverb", "Reverb: I3DL2 Reverb",
                                        "Reverb: Off"}));
    // Every DSP effect but echo (off again) and reverb, and every stream effect but Volume.
    const std::vector<int> cycle = tav::BuildCycleList(CurrentPlayer());
    EXPECT_EQ(cycle.front(), 1);
    // Pitch, tempo and rate give 3 entries, and the 21 parameters numbered 17 through 37 give the
    // rest. Echo's and reverb's rows are out because both were turned off.
    EXPECT_EQ(cycle.size(), 3u + (37 - 17 + 1));
}

TEST_F(Params, ValuesReachThePlayingStream) {
    TempDir dir;
    const std::string tone = Generate(dir, "tone.wav", "0.3*sin(2*PI*440*t)", 5);
    ASSERT_TRUE(CurrentPlayer().open(tone));
    const tav::engine::Handle s = tav::Session().playStream;
    // Pitch 30 is clamped to the 12 semitone maximum, which both the tempo processor and the
    // player state report.
    tav::SetEffectParam(CurrentPlayer(), 1, 30.0f);  // clamped
    tav::SetEffectParam(CurrentPlayer(), 2, 25.0f);
    tav::SetEffectParam(CurrentPlayer(), 3, 1.5f);
    tav::TempoProcessor* tp = tav::CurrentTempoProcessor();
    ASSERT_NE(tp, nullptr);
    EXPECT_FLOAT_EQ(tp->getPitch(), 12.0f);
    EXPECT_FLOAT_EQ(tp->getTempo(), 25.0f);
    float freq = 0;
    ASSERT_TRUE(tav::engine::ChannelGetAttribute(s, tav::engine::kAttribFreq, &freq));
    // Rate is applied as the channel's frequency attribute: 1.5 × 44100 = 66150 Hz.
    EXPECT_NEAR(freq, 1.5f * 44100, 1);
    EXPECT_FLOAT_EQ(tav::ThePlayerState().Pitch, 12.0f);
    // Heard: an octave up.
    player.render(1.0);
    // Pitch +12 doubles 440 Hz to 880, and rate 1.5 raises that to 1320 Hz. Tempo 25 changes speed
    // without shifting the frequency.
    EXPECT_NEAR(DominantFrequency(player.render(1.0).channel(0), 44100), 880.0 * 1.5, 15.0);
    // Not a number changes nothing.
    tav::SetEffectParam(CurrentPlayer(), 2, std::nanf(""));
    // The NaN is rejected, so the tempo of 25 stays.
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 2), 25.0f);
}

TEST_F(Params, LiveStreamRefusesTempoAndRateEvenWhenEffectSpeechIsOff) {
    TempDir dir;
    // An MP3 is served by a local ICY server, so the session opens it as a live stream.
    ASSERT_TRUE(MakeTone(dir.file("radio.mp3"), 440, 10, {"-c:a", "libmp3lame", "-b:a", "128k"}));
    IcyServer server(dir.file("radio.mp3"));
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(OpenUrl(server.url(), true));
    ASSERT_TRUE(tav::Session().isLive);
    tav::Settings().speech.Effect = false;
    // With volume out, the cycle holds pitch, tempo and rate in that order.
    OnlyStreamEffects(false, true, true, true);
    player.spoken();
    // Pitch is allowed; tempo and rate are refused and keep their values.
    EXPECT_EQ(Press(player, {kUp, kNext, kUp, kMax, kNext, kDown, kReset}),
              (std::vector<std::string>{"Not available for live streams", "Not available for live streams",
                                        "Not available for live streams", "Not available for live streams"}));
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 1), 1.0f);
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 2), 0.0f);
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 3), 1.0f);
}

TEST_F(Params, StartUpAppliesTheStoredStateAndSavingWritesItBack) {
    const std::string path = player.home.file("Tavrolune.ini");
    WriteFile(path,
              "[Effects]\nReverbAlgorithm=2\n"
              "[DSPEffects]\nEcho=1\nEQ=1\nReverb=0\n"
              "[DSPParams]\nEchoDelay=5000\nEQBass=-4\nDX8ReverbHFRatio=0.3\nCompRatio=abc\n");
    // Settings load first, then the stored DSP state. Parameters are reset to their defaults
    // before the stored values are applied on top.
    tav::LoadSettings(tav::Settings(), tav::ThePlayerState());
    tav::LoadDspSettings(CurrentEffects().stored(), tav::TheRecentFiles().entries);
    tav::ResetEffectParameters(CurrentPlayer());
    tav::ApplyStoredDspSettings(CurrentPlayer());
    EXPECT_TRUE(CurrentEffects().isDspEnabled(1));
    EXPECT_TRUE(CurrentEffects().isDspEnabled(2));
    // isDspEnabled(0) follows the reverb choice of 2, while the raw flag read from Reverb=0 stays
    // false.
    EXPECT_TRUE(CurrentEffects().isDspEnabled(0));  // a reverb is chosen
    EXPECT_FALSE(CurrentEffects().dspFlag(0));
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 14), 2000.0f);  // clamped
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 18), -4.0f);
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 22), 1.0f);     // a non-number reads as 0, clamped
    EXPECT_FLOAT_EQ(tav::GetEffectParam(CurrentPlayer(), 23), 20.0f);    // missing: the default

    Dispatch(246);  // EQ off
    // Parameter 16 is the one written as EchoMix below.
    tav::SetEffectParam(CurrentPlayer(), 16, 55.0f);
    ASSERT_TRUE(tav::SaveSettings(tav::Settings(), tav::ThePlayerState(), CurrentEffects().stored(),
                                  tav::TheRecentFiles().entries));
    tav::IniFile ini;
    ASSERT_TRUE(ini.load(path));
    EXPECT_EQ(ini.getString("DSPEffects", "EQ"), "0");
    EXPECT_EQ(ini.getString("DSPEffects", "Echo"), "1");
    EXPECT_EQ(ini.getString("DSPEffects", "Reverb"), "1");  // a reverb is chosen
    // Echo delay is written as the clamped 2000 with two decimals, while DX8ReverbHFRatio gets
    // three.
    EXPECT_EQ(ini.getString("DSPParams", "EchoDelay"), "2000.00");
    EXPECT_EQ(ini.getString("DSPParams", "EchoMix"), "55.00");
    EXPECT_EQ(ini.getString("DSPParams", "DX8ReverbHFRatio"), "0.300");
    EXPECT_EQ(ini.getString("DSPParams", "SpatialZ"), "0.00");  // defaults are written too
}

// Lookup accepts the display name "EQ Bass", the ini key EQBass and its lower case form. A number
// is taken only within 0 to 37. An oversized number, a partial name or an empty string gives -1.
TEST_F(Params, FindsParametersByNameKeyOrNumber) {
    EXPECT_EQ(tav::FindEffectParam("EQ Bass"), 18);
    EXPECT_EQ(tav::FindEffectParam("eqbass"), 18);
    EXPECT_EQ(tav::FindEffectParam("EQBass"), 18);
    EXPECT_EQ(tav::FindEffectParam("I3DL2DecayTime"), 11);
    EXPECT_EQ(tav::FindEffectParam("37"), 37);
    EXPECT_EQ(tav::FindEffectParam("38"), -1);
    EXPECT_EQ(tav::FindEffectParam("99999999999"), -1);
    EXPECT_EQ(tav::FindEffectParam("Bass"), -1);
    EXPECT_EQ(tav::FindEffectParam(""), -1);
}

}  // namespace
