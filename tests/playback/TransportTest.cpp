// The transport over generated media on the "No sound" device: starting
// entries, skipping what cannot be played, pause with rewind, play, stop, and
// what live streams do instead.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "IcyServer.h"
#include "Player.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "controls/Transport.h"
#include "playback/engine/Engine.h"
#include "playback/tempo/TempoProcessor.h"
#include "playlist/Navigation.h"
#include "playlist/Playlist.h"
#include "storage/AppSettings.h"

using namespace tavtest;
namespace eng = tav::engine;

namespace {

// Fixture with two generated tones shared by the suite: a 62-second mono 8 kHz file long enough to
// seek to 60 s, and a one-second stereo 44.1 kHz file. s is a read-only view of the global
// session.
class Transport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        // Small and cheap: mono 8 kHz.
        ASSERT_TRUE(MakeTone(dir_->file("long.flac"), 440, 62, {"-ar", "8000"}, 8000, 1));
        ASSERT_TRUE(MakeTone(dir_->file("short.flac"), 440, 1, {}, 44100, 2));
    }
    static void TearDownTestSuite() { delete dir_; }
    static std::string File(const char* name) { return dir_->file(name); }
    static TempDir* dir_;
    OfflinePlayer player;
    tav::Playlist& pl = tav::ThePlaylist();
    const tav::PlaybackSession& s = tav::Session();
    double Position() { return CurrentPlayer().position(); }
};
TempDir* Transport::dir_ = nullptr;

// Entries 0–4 are playable and 5–19 are missing. Starting at 5 tries ten entries, 5 through 14,
// and stops on 14. It loads no stream, shows no box, clears trackChanging and never wraps to 0–4.
TEST_F(Transport, MissingEntriesAreSkippedForTenAttemptsWithoutWrapping) {
    pl.entries.clear();
    for (int i = 0; i < 20; ++i) pl.entries.push_back(i < 5 ? File("short.flac") : dir_->file("gone" + std::to_string(i) + ".mp3"));
    tav::StartTrack(CurrentCore(), 5, true);
    EXPECT_EQ(pl.current, 14);
    EXPECT_EQ(s.playStream, 0u);
    EXPECT_TRUE(player.ui.boxes.empty());
    EXPECT_FALSE(s.trackChanging);
}

// A lone missing entry, unlike the ten-entry skip run, shows exactly one message box and keeps the
// current index at 0.
TEST_F(Transport, SingleMissingEntryShowsOneBox) {
    pl.entries = {dir_->file("gone.mp3")};
    tav::StartTrack(CurrentCore(), 0, true);
    EXPECT_EQ(player.ui.boxes.size(), 1u);
    EXPECT_EQ(pl.current, 0);
}

// A rewind of 2000 ms: pausing at 1.5 s clamps to 0, and pausing at 60 s lands on 58.
TEST_F(Transport, PauseRewindsByTheSetting) {
    tav::Settings().playback.RewindOnPauseMs = 2000;
    pl.entries = {File("long.flac")};
    tav::StartTrack(CurrentCore(), 0, true);
    struct {
        double at, expected;
    } cases[] = {{1.5, 0.0}, {60.0, 58.0}};
    for (auto c : cases) {
        tav::GetTempoProcessor()->seek(c.at);
        // Play comes first, so each case pauses from a playing state after the seek.
        tav::Play(CurrentCore());
        tav::PausePlayback(CurrentCore());
        EXPECT_EQ(eng::ChannelIsActive(s.playStream), eng::kPaused);
        EXPECT_NEAR(Position(), c.expected, 0.01) << "paused at " << c.at;
    }
}

// Play during playback restarts at 0. While paused, rendering yields no frames. PlayPause then
// resumes at the paused position, not at the start.
TEST_F(Transport, PlayWhilePlayingRestartsAndPlayAfterPauseResumes) {
    pl.entries = {File("long.flac")};
    tav::StartTrack(CurrentCore(), 0, true);
    player.render(2.0);
    EXPECT_NEAR(Position(), 2.0, 0.05);
    tav::Play(CurrentCore());
    EXPECT_NEAR(Position(), 0.0, 0.01);
    player.render(1.0);
    tav::PausePlayback(CurrentCore());
    const double paused = Position();
    EXPECT_EQ(player.render(0.5, 0.2).frames(), 0u);  // nothing is heard while paused
    tav::PlayPause(CurrentCore());
    EXPECT_EQ(eng::ChannelIsActive(s.playStream), eng::kPlaying);
    EXPECT_NEAR(Position(), paused, 0.01);
}

// Stop keeps the stream handle non-zero, stopped and rewound to 0, so PlayPause plays the same
// file again.
TEST_F(Transport, StopKeepsAFileLoadedAtItsStart) {
    pl.entries = {File("long.flac")};
    tav::StartTrack(CurrentCore(), 0, true);
    player.render(1.0);
    tav::StopPlayback(CurrentCore());
    EXPECT_NE(s.playStream, 0u);
    EXPECT_EQ(eng::ChannelIsActive(s.playStream), eng::kStopped);
    EXPECT_NEAR(Position(), 0.0, 0.01);
    tav::PlayPause(CurrentCore());
    EXPECT_EQ(eng::ChannelIsActive(s.playStream), eng::kPlaying);
}

// With a playlist but no stream loaded, Play starts entry 0.
TEST_F(Transport, PlayWithNothingLoadedStartsTheFirstEntry) {
    pl.entries = {File("short.flac")};
    tav::Play(CurrentCore());
    EXPECT_EQ(pl.current, 0);
    EXPECT_EQ(eng::ChannelIsActive(s.playStream), eng::kPlaying);
}

TEST_F(Transport, StartPausedLeavesTheTrackLoadedAtItsStart) {
    pl.entries = {File("short.flac")};
    tav::StartTrack(CurrentCore(), 0, false);
    EXPECT_EQ(eng::ChannelIsActive(s.playStream), eng::kPaused);
    EXPECT_NEAR(Position(), 0.0, 0.001);
}

// With artist and title tags the announcement is "artist - title". With only an artist it falls
// back to the file name, extension included.
TEST_F(Transport, TrackChangeAnnouncesTagsOrTheFileName) {
    tav::Settings().speech.TrackChange = true;
    ASSERT_TRUE(MakeTone(dir_->file("tagged.mp3"), 440, 0.5,
                         {"-c:a", "libmp3lame", "-metadata", "title=Song", "-metadata", "artist=Band"}));
    ASSERT_TRUE(MakeTone(dir_->file("artist only.mp3"), 440, 0.5, {"-c:a", "libmp3lame", "-metadata", "artist=Band"}));
    pl.entries = {dir_->file("tagged.mp3"), dir_->file("artist only.mp3")};
    tav::StartTrack(CurrentCore(), 0, true);
    EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Band - Song"}));
    tav::StartTrack(CurrentCore(), 1, true);
    EXPECT_EQ(player.spoken(), (std::vector<std::string>{"artist only.mp3"}));
}

// IcyServer serves radio.mp3 as a live stream. Pause is refused aloud and playback goes on. Space
// frees the stream: the handle becomes 0 and the engine reports kErrHandle for the old one. Space
// again reconnects and audio renders.
TEST_F(Transport, LiveStreamRefusesPauseStopsOnSpaceAndReconnects) {
    ASSERT_TRUE(MakeTone(dir_->file("radio.mp3"), 440, 10, {"-c:a", "libmp3lame", "-b:a", "128k"}));
    IcyServer server(dir_->file("radio.mp3"));
    ASSERT_TRUE(server.ready());
    pl.entries = {server.url()};
    tav::StartTrack(CurrentCore(), 0, true);
    ASSERT_TRUE(s.isLive);
    // Discards what was said while the stream started, so the next check sees only the pause
    // reply.
    player.spoken();
    tav::PausePlayback(CurrentCore());
    EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Cannot pause live stream"}));
    EXPECT_EQ(eng::ChannelIsActive(s.playStream), eng::kPlaying);
    const eng::Handle before = s.playStream;
    tav::PlayPause(CurrentCore());  // Space
    EXPECT_EQ(s.playStream, 0u);
    EXPECT_EQ(eng::ChannelIsActive(before), eng::kStopped);
    EXPECT_EQ(eng::ErrorGetCode(), eng::kErrHandle);  // freed, not paused
    tav::PlayPause(CurrentCore());  // Space again
    ASSERT_NE(s.playStream, 0u);
    EXPECT_TRUE(s.isLive);
    EXPECT_GT(player.render(0.5).frames(), 0u);
}

}  // namespace
