// Next, previous, jumps, shuffle and repeat over a playlist of generated
// files, including what happens at the end of a track.
#include <gtest/gtest.h>

#include <set>

#include "Fixtures.h"
#include "Player.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "controls/Transport.h"
#include "playback/engine/Engine.h"
#include "playback/tempo/TempoProcessor.h"
#include "playlist/Navigation.h"
#include "playlist/Playlist.h"
#include "storage/AppSettings.h"
#include "storage/IniFile.h"

using namespace tavtest;
namespace eng = tav::engine;

namespace {

class Navigation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        ASSERT_TRUE(MakeTone(dir_->file("a.flac"), 440, 6, {"-ar", "8000"}, 8000, 1));
        ASSERT_TRUE(MakeTone(dir_->file("b.flac"), 660, 0.3, {"-ar", "8000"}, 8000, 1));
    }
    static void TearDownTestSuite() { delete dir_; }
    static TempDir* dir_;

    // Fill replaces the playlist with n copies of the same path, so only the positions differ and
    // every entry plays the same tone.
    void Fill(int n, const char* file = "a.flac") { pl.entries.assign(static_cast<size_t>(n), dir_->file(file)); }
    // Plays to the end and runs the end-of-track command as the main window does.
    void PlayToEnd() {
        // Sixty seconds is far longer than b.flac's 0.3 s, so the render reaches the end. Each
        // EndOfTrack message taken from the poster then becomes a NextTrack call, and
        // NextEntryPlays decides from the settings whether the next entry plays or only loads.
        player.render(60);
        for (auto& m : player.poster.take())
            if (m.is<tav::msg::EndOfTrack>())
                tav::NextTrack(CurrentCore(), tav::NextEntryPlays(CurrentCore(), tav::kEndOfTrackDetail));
    }
    // Gives the engine's activity for the session's current stream, which the tests compare with
    // kPlaying, kPaused or kStopped.
    int Active() { return eng::ChannelIsActive(tav::Session().playStream); }

    OfflinePlayer player;
    tav::Playlist& pl = tav::ThePlaylist();
    tav::AppSettings::Playback& p = tav::Settings().playback;
    tav::PlayerState& state = tav::ThePlayerState();
};
TempDir* Navigation::dir_ = nullptr;

TEST_F(Navigation, EndOfTrackFollowsRepeatAndAutoAdvance) {
    // Repeat values as the case names show: 0 is off, 1 repeats the track and 2 repeats all. For
    // example, "repeat all wraps" starts at index 2 of 3 and must end playing index 0.
    struct Case {
        const char* name;
        int repeat;
        bool autoAdvance;
        int startAt, expectIndex, expectActivity;
    } cases[] = {
        {"advance", 0, true, 0, 1, eng::kPlaying},
        {"no auto-advance loads the next paused", 0, false, 0, 1, eng::kPaused},
        {"repeat track restarts it", 1, true, 1, 1, eng::kPlaying},
        {"repeat all wraps", 2, true, 2, 0, eng::kPlaying},
        {"the end of the list stops", 0, true, 2, 2, eng::kStopped},
    };
    // The fixture's state carries over between cases, so each pass resets the entries and
    // overwrites RepeatMode and AutoAdvance before it starts.
    for (const Case& c : cases) {
        pl.entries = {dir_->file("b.flac"), dir_->file("b.flac"), dir_->file("b.flac")};
        state.RepeatMode = c.repeat;
        p.AutoAdvance = c.autoAdvance;
        // The last argument true starts playback; with false the entry is left loaded and paused,
        // as TransportTest checks.
        tav::StartTrack(CurrentCore(), c.startAt, true);
        PlayToEnd();
        EXPECT_EQ(pl.current, c.expectIndex) << c.name;
        EXPECT_EQ(Active(), c.expectActivity) << c.name;
    }
}

// With repeat-track set, the Next key stays on index 1 and rewinds it. After one rendered second
// the position must be back to about 0.
TEST_F(Navigation, NextKeyWithRepeatTrackRestartsTheSameEntry) {
    Fill(3);
    state.RepeatMode = 1;
    tav::StartTrack(CurrentCore(), 1, true);
    player.render(1);
    tav::NextTrack(CurrentCore(), true);
    EXPECT_EQ(pl.current, 1);
    EXPECT_NEAR(CurrentPlayer().position(), 0.0, 0.01);
}

// With only two entries, never picking the current one again forces alternation: odd steps land on
// 1 and even steps on 0.
TEST_F(Navigation, ShuffleWithTwoEntriesAlternates) {
    Fill(2);
    state.Shuffle = true;
    // A fixed seed makes the shuffle order repeat from run to run.
    tav::SeedShuffle(7);
    tav::StartTrack(CurrentCore(), 0, true);
    for (int i = 1; i <= 6; ++i) {
        tav::NextTrack(CurrentCore(), true);
        EXPECT_EQ(pl.current, i % 2);
    }
}

// Forty shuffled steps over five entries must never repeat the current entry, and must visit all
// five indices at least once.
TEST_F(Navigation, ShufflePicksAnotherEntryEachTime) {
    Fill(5);
    state.Shuffle = true;
    tav::SeedShuffle(1);
    tav::StartTrack(CurrentCore(), 2, true);
    std::set<int> seen;
    for (int i = 0; i < 40; ++i) {
        const int before = pl.current;
        tav::NextTrack(CurrentCore(), true);
        EXPECT_NE(pl.current, before);
        seen.insert(pl.current);
    }
    EXPECT_EQ(seen.size(), 5u);
}

// Seeking to 2 s on entry 5 and pressing Previous goes back to 4. At 4 s the same key restarts
// entry 4 at 0 instead. On entry 0 it stays put.
TEST_F(Navigation, PreviousRestartsAfterThreeSecondsElseGoesBack) {
    Fill(6);
    tav::StartTrack(CurrentCore(), 5, true);
    tav::GetTempoProcessor()->seek(2.0);
    tav::PreviousTrack(CurrentCore());
    EXPECT_EQ(pl.current, 4);
    tav::GetTempoProcessor()->seek(4.0);
    tav::PreviousTrack(CurrentCore());
    EXPECT_EQ(pl.current, 4);
    EXPECT_NEAR(CurrentPlayer().position(), 0.0, 0.01);
    tav::StartTrack(CurrentCore(), 0, true);
    tav::PreviousTrack(CurrentCore());  // never wraps
    EXPECT_EQ(pl.current, 0);
}

// From 95 of 100, a move of +10 clamps to 99. A second +10 from the last entry leaves the same
// stream handle, so nothing reloads. A move of -1000 clamps to 0.
TEST_F(Navigation, MoveByTracksClampsAndDoesNothingAtTheEnd) {
    Fill(100, "b.flac");
    tav::StartTrack(CurrentCore(), 95, true);
    tav::MoveByTracks(CurrentCore(), 10);
    EXPECT_EQ(pl.current, 99);
    const eng::Handle stream = tav::Session().playStream;
    tav::MoveByTracks(CurrentCore(), 10);
    EXPECT_EQ(tav::Session().playStream, stream);  // not restarted
    tav::MoveByTracks(CurrentCore(), -1000);
    EXPECT_EQ(pl.current, 0);
}

// Each toggle and cycle is announced, and the five are collected in one string. Three cycles bring
// repeat back to 0. The final toggle turns shuffle on again, and the ini in the player's home then
// holds Shuffle=1 and RepeatMode=0.
TEST_F(Navigation, ShuffleAndRepeatAreSpokenCheckedAndSaved) {
    tav::ToggleShuffle(CurrentCore());
    tav::CycleRepeatMode(CurrentCore());
    tav::CycleRepeatMode(CurrentCore());
    tav::CycleRepeatMode(CurrentCore());
    tav::ToggleShuffle(CurrentCore());
    EXPECT_EQ(player.spoken(),
              (std::vector<std::string>{"Shuffle on, Repeat track, Repeat all, Repeat off, Shuffle off"}));
    tav::ToggleShuffle(CurrentCore());
    tav::IniFile ini;
    ASSERT_TRUE(ini.load(player.home.file("Tavrolune.ini")));
    EXPECT_EQ(ini.getInt("Playback", "Shuffle", -1), 1);
    EXPECT_EQ(ini.getInt("Playback", "RepeatMode", -1), 0);
}

TEST_F(Navigation, RecentFilesNewestFirstAtMostTenLocalOnly) {
    tav::AddRecentFile(CurrentCore(), "/m/a.mp3");
    tav::AddRecentFile(CurrentCore(), "/m/b.mp3");
    tav::AddRecentFile(CurrentCore(), "/m/a.mp3");
    tav::AddRecentFile(CurrentCore(), "http://radio.example/stream");
    tav::AddRecentFile(CurrentCore(), "/m/A.MP3");  // another file on Linux
    EXPECT_EQ(tav::TheRecentFiles().entries, (std::vector<std::string>{"/m/A.MP3", "/m/a.mp3", "/m/b.mp3"}));
    for (int i = 0; i < 12; ++i) tav::AddRecentFile(CurrentCore(), "/m/" + std::to_string(i) + ".mp3");
    ASSERT_EQ(tav::TheRecentFiles().entries.size(), 10u);
    EXPECT_EQ(tav::TheRecentFiles().entries.front(), "/m/11.mp3");
    EXPECT_EQ(tav::TheRecentFiles().entries.back(), "/m/2.mp3");
}

// Starting a track is enough to put its path on the recent list.
TEST_F(Navigation, StartTrackAddsTheFileToTheRecentList) {
    pl.entries = {dir_->file("b.flac")};
    tav::StartTrack(CurrentCore(), 0, true);
    EXPECT_EQ(tav::TheRecentFiles().entries, (std::vector<std::string>{dir_->file("b.flac")}));
}

}  // namespace
