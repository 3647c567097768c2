// Volume and mute as heard, the status line and caption as they read, and
// switching the output device without losing the place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Fixtures.h"
#include "IcyServer.h"
#include "Player.h"
#include "app/StatusLine.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "controls/Transport.h"
#include "controls/Volume.h"
#include "playback/engine/Engine.h"
#include "playback/tempo/TempoProcessor.h"
#include "playlist/Navigation.h"
#include "playlist/Playlist.h"
#include "storage/AppSettings.h"

using namespace tavtest;
namespace eng = tav::engine;

namespace {

// Fixture with three generated files: an 8-second tone, a 4-second 128 kbps MP3 tagged Band/Song,
// and two hours of silent mono 8 kHz audio for the hour-long time format.
class VolumeAndStatus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        ASSERT_TRUE(MakeTone(dir_->file("tone.flac"), 440, 8));
        ASSERT_TRUE(MakeTone(dir_->file("tagged.mp3"), 440, 4,
                             {"-c:a", "libmp3lame", "-b:a", "128k", "-metadata", "title=Song", "-metadata", "artist=Band"}));
        // Seven thousand two hundred seconds is exactly the 2:00:00 that the status line must
        // show.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "7200", dir_->file("two hours.flac")}));
    }
    static void TearDownTestSuite() { delete dir_; }
    static TempDir* dir_;
    void Open(const char* name) {
        pl.entries = {dir_->file(name)};
        tav::StartTrack(CurrentCore(), 0, true);
        ASSERT_NE(tav::Session().playStream, 0u);
    }
    // What is heard once the buffer filled before a change has played out.
    double LevelAfterChange() {
        // The first 0.7 s plays out audio buffered at the old level. Only the following half
        // second is measured, as RMS of channel 0.
        player.render(0.7);
        return Rms(player.render(0.5).channel(0));
    }

    OfflinePlayer player;
    tav::Playlist& pl = tav::ThePlaylist();
    tav::AppSettings::Playback& p = tav::Settings().playback;
    tav::PlayerState& state = tav::ThePlayerState();
};
TempDir* VolumeAndStatus::dir_ = nullptr;

// Without amplify, 0.99 steps to 1.0 and stays there, with both presses spoken as 100%. With
// amplify, 200 steps stop at 4.0. A negative value clamps to 0.
TEST_F(VolumeAndStatus, LimitDependsOnAmplifyAndEveryChangeIsSpoken) {
    state.Volume = 0.99f;
    tav::VolumeUp(CurrentPlayer());
    tav::VolumeUp(CurrentPlayer());
    EXPECT_FLOAT_EQ(state.Volume, 1.0f);
    EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Volume 100%, Volume 100%"}));
    p.AllowAmplify = true;
    for (int i = 0; i < 200; ++i) tav::VolumeUp(CurrentPlayer());
    EXPECT_FLOAT_EQ(state.Volume, 4.0f);
    tav::SetVolume(CurrentPlayer(), -3);
    EXPECT_FLOAT_EQ(state.Volume, 0.0f);
}

// Heard amplitude is the volume squared: 0.5 gives 0.25, which is 20·log10(0.25) ≈ -12.04 dB. A
// step while muted still moves 0.50 to 0.52, and unmuting gives 0.52² ≈ 0.27 of full.
TEST_F(VolumeAndStatus, HeardLevelFollowsTheSquaredVolumeAndMuteSilences) {
    Open("tone.flac");
    const double full = LevelAfterChange();
    tav::SetVolume(CurrentPlayer(), 0.5f);
    EXPECT_NEAR(Db(LevelAfterChange() / full), -12.04, 0.1);
    tav::ToggleMute(CurrentPlayer());
    tav::VolumeUp(CurrentPlayer());  // changes and speaks, but stays silent
    EXPECT_FLOAT_EQ(state.Volume, 0.52f);
    EXPECT_EQ(LevelAfterChange(), 0.0);
    tav::ToggleMute(CurrentPlayer());
    EXPECT_NEAR(LevelAfterChange() / full, 0.52 * 0.52, 0.01);
    EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Volume 50%, Muted, Volume 52%, Unmuted"}));
}

// In legacy mode the stream's volume attribute carries the squared value, 0.5 → 0.25, and mute
// sets it to 0.
TEST_F(VolumeAndStatus, LegacyVolumeUsesTheStreamAttribute) {
    tav::Settings().advanced.LegacyVolume = true;
    state.Volume = 0.5f;
    Open("tone.flac");
    float attr = 0;
    ASSERT_TRUE(eng::ChannelGetAttribute(tav::Session().playStream, eng::kAttribVol, &attr));
    EXPECT_FLOAT_EQ(attr, 0.25f);
    tav::ToggleMute(CurrentPlayer());
    ASSERT_TRUE(eng::ChannelGetAttribute(tav::Session().playStream, eng::kAttribVol, &attr));
    EXPECT_FLOAT_EQ(attr, 0.0f);
}

// The three status texts are time, volume, and state with bitrate. With nothing loaded they are
// placeholders and the caption is the bare name. Seeking to 3903 s reads as 1:05:03, since 3903 =
// 3600 + 5·60 + 3.
TEST_F(VolumeAndStatus, StatusAndCaptionAsTheyRead) {
    EXPECT_EQ(tav::StatusTexts(CurrentCore()), (std::array<std::string, 3>{"--:-- / --:--", "Vol: 100%", ""}));
    EXPECT_EQ(tav::WindowCaption(CurrentCore()), "Tavrolune");

    Open("tagged.mp3");
    EXPECT_EQ(tav::StatusTexts(CurrentCore())[0], "0:00 / 0:04");
    EXPECT_EQ(tav::StatusTexts(CurrentCore())[2], "Playing | 128 kbps");
    EXPECT_EQ(tav::WindowCaption(CurrentCore()), "Tavrolune - Band - Song");
    tav::PausePlayback(CurrentCore());
    EXPECT_EQ(tav::StatusTexts(CurrentCore())[2], "Paused | 128 kbps");
    p.ShowTitleInWindow = false;
    // With the title option off, the caption drops the track even while one is loaded.
    EXPECT_EQ(tav::WindowCaption(CurrentCore()), "Tavrolune");
    p.ShowTitleInWindow = true;

    Open("two hours.flac");
    tav::GetTempoProcessor()->seek(3903);
    EXPECT_EQ(tav::StatusTexts(CurrentCore())[0], "1:05:03 / 2:00:00");
    // rfind from position 0 only matches at the start, so this checks a prefix. The streamed
    // output is printed if it fails.
    EXPECT_EQ(tav::StatusTexts(CurrentCore())[2].rfind("Playing | ~", 0), 0u) << tav::StatusTexts(CurrentCore())[2];
    EXPECT_EQ(tav::WindowCaption(CurrentCore()), "Tavrolune - two hours.flac");
}

// The window reads what is loaded: after an open that failed, nothing is,
// and the caption no longer names the track before it.
TEST_F(VolumeAndStatus, FailedOpenLeavesCaptionAndStatusEmpty) {
    Open("tagged.mp3");
    ASSERT_EQ(tav::WindowCaption(CurrentCore()), "Tavrolune - Band - Song");
    // The window's views follow what the player reports.
    struct TrackChanges final : tav::PlayerListener {
        // Counts playerTrackChanged calls, to show the failed open still reports a change.
        void playerTrackChanged() override { ++count; }
        int count = 0;
    } changes;
    // The listener is a local object, so it is removed again at the end of the test.
    player.player.addListener(&changes);
    pl.entries = {dir_->file("missing.mp3")};
    tav::StartTrack(CurrentCore(), 0, true);
    ASSERT_EQ(player.ui.boxes.size(), 1u);
    EXPECT_GT(changes.count, 0);
    EXPECT_EQ(tav::WindowCaption(CurrentCore()), "Tavrolune");
    EXPECT_EQ(tav::StatusTexts(CurrentCore()), (std::array<std::string, 3>{"--:-- / --:--", "Vol: 100%", ""}));

    // Play with the broken entry current: it is tried again and fails again.
    const int again = changes.count;
    // Play with the broken entry current retries it, reports another change and leaves the caption
    // bare.
    tav::Play(CurrentCore());
    EXPECT_GT(changes.count, again);
    EXPECT_EQ(tav::WindowCaption(CurrentCore()), "Tavrolune");
    player.player.removeListener(&changes);
}

TEST_F(VolumeAndStatus, LiveStreamShowsNoTimeAndItsBitrate) {
    ASSERT_TRUE(MakeTone(dir_->file("radio.mp3"), 440, 10, {"-c:a", "libmp3lame", "-b:a", "128k"}));
    // The server sends "Band - Song" as the stream title. The caption takes it, while the time
    // field keeps its placeholders.
    IcyServer server(dir_->file("radio.mp3"), {"--titles", "Band - Song"});
    ASSERT_TRUE(server.ready());
    pl.entries = {server.url()};
    tav::StartTrack(CurrentCore(), 0, true);
    ASSERT_TRUE(tav::Session().isLive);
    EXPECT_EQ(tav::StatusTexts(CurrentCore())[0], "--:-- / --:--");
    EXPECT_EQ(tav::StatusTexts(CurrentCore())[2], "Playing | 128 kbps");
    EXPECT_EQ(tav::WindowCaption(CurrentCore()), "Tavrolune - Band - Song");
}

TEST(DeviceSwitch, KeepsThePlaceAndThePausedState) {
    TempDir dir;
    ASSERT_TRUE(MakeTone(dir.file("long.flac"), 440, 200, {"-ar", "8000"}, 8000, 1));
    // The environment variable is set before the engine is restarted below, so the restart opens
    // SDL's dummy driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    OfflinePlayer player;  // settings, speech and boxes captured; its engine is replaced below
    // Shutting down and starting again replaces the offline engine with one on the dummy device.
    CurrentPlayer().audio().shutdown();
    ASSERT_TRUE(CurrentPlayer().audio().start());
    tav::ThePlaylist().entries = {dir.file("long.flac")};
    tav::StartTrack(CurrentCore(), 0, true);
    tav::GetTempoProcessor()->seek(180);
    tav::PausePlayback(CurrentCore());
    // The dummy device plays in real time until the pause: compare with where it stopped.
    const double placeBefore = CurrentPlayer().position();
    EXPECT_NEAR(placeBefore, 180.0, 0.5);
    const auto items = tav::DeviceMenuItems(CurrentPlayer());
    ASSERT_FALSE(items.empty());
    // Exactly one menu item is checked, the device currently in use.
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](auto& i) { return i.checked; }), 1);
    player.spoken();
    // A menu command minus 5000 is the device index, as the deviceIndex check below confirms.
    tav::SwitchToDevice(CurrentCore(), items[0].command - 5000);
    EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Switched to " + items[0].name}));
    EXPECT_EQ(tav::Settings().playback.DeviceName, items[0].name);
    ASSERT_NE(tav::Session().playStream, 0u);
    EXPECT_EQ(eng::ChannelIsActive(tav::Session().playStream), eng::kPaused);
    EXPECT_NEAR(CurrentPlayer().position(), placeBefore, 0.01);
    EXPECT_EQ(CurrentPlayer().audio().deviceIndex(), items[0].command - 5000);
}

}  // namespace
