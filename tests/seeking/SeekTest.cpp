// Seeking through the real opening path: where playback goes on after a
// seek, clamping at both ends, the movement units on Left and Right, and the
// cases where a seek must do nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Fixtures.h"
#include "Player.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "controls/Seeking.h"
#include "controls/Transport.h"
#include "playback/engine/Engine.h"
#include "playback/tempo/TempoProcessor.h"
#include "playlist/Navigation.h"
#include "playlist/Playlist.h"
#include "storage/AppSettings.h"

using namespace tavtest;

namespace {

// The gap ends 0.3 s after kGapStart, so a landing just before 4.0 s shows in the rendered audio
// as a quiet stretch that begins kGapStart minus the landing point into the output.
constexpr double kGapStart = 4.0;  // the fixture is silent from 4.0 to 4.3 s
constexpr double kLength = 10.0;
// A sentinel rather than a position: seeks clamp at 0, so -1 can never be a real landing, and the
// test swaps it for Length() because the decoded length only has to be within 0.001 of kLength.
constexpr double kAtEnd = -1.0;

// Counts the jumps the player reports (MPRIS sends Seeked for each, the
// status line shows the new place): a seek that is made reports one, a
// refused one none.
class JumpCounter final : public tav::PlayerListener {
public:
    // Registers on construction and unregisters on destruction, so a counter must not outlive the
    // player it listens to.
    explicit JumpCounter(tav::Player& player) : player_(player) { player_.addListener(this); }
    ~JumpCounter() override { player_.removeListener(this); }
    // Only the number of reports matters here; the new position is checked separately through
    // position().
    void playerPositionJumped(double) override { ++jumps; }
    int jumps = 0;

private:
    tav::Player& player_;
};

// A 10 s tone with a gap of silence: where the gap begins in what is heard
// tells where playback went on.
class Seeks : public ::testing::Test {
protected:
    // Builds the FLAC once for the whole suite: 10 s of a 440 Hz tone at amplitude 0.4, 44100 Hz,
    // two channels, with silence between 4.0 and 4.3 s. A failed ASSERT here ends only this setup
    // function.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        path_ = dir_->file("gap.flac");
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i",
                            "aevalsrc='if(between(t,4.0,4.3),0,0.4*sin(2*PI*440*t))':s=44100:d=10", "-ac", "2",
                            path_}));
    }
    // Frees the directory object that SetUpTestSuite allocated.
    static void TearDownTestSuite() { delete dir_; }
    // Reads the length of whatever track is loaded now, so TrackUnitsMoveThroughThePlaylist can
    // tell the 2 s file from the 10 s one.
    static double Length() { return tav::GetTempoProcessor()->getLength(); }
    static TempDir* dir_;
    static std::string path_;
};
// The suite's shared directory and path, set once in SetUpTestSuite and read by every Seeks-based
// test.
TempDir* Seeks::dir_ = nullptr;
std::string Seeks::path_;

struct SeekCase {
    const char* name;
    // The units switched on and the current one.
    std::function<void(tav::AppSettings::Movement&, int& unit)> settings;
    // The position set directly on the tempo processor before the action runs.
    double from;
    std::function<void()> action;
    double expected;  // kAtEnd: the length
};

class SeekLands : public Seeks, public ::testing::WithParamInterface<SeekCase> {};

// Opens the gap file through StartTrack, puts playback at c.from, runs one action, then checks the
// landing both in the reported position and in what is rendered next.
TEST_P(SeekLands, WhereAskedAndIsHeardThere) {
    const SeekCase& c = GetParam();
    OfflinePlayer player;
    if (c.settings) c.settings(tav::Settings().movement, tav::ThePlayerState().CurrentSeek);
    tav::ThePlaylist().entries = {path_};
    tav::StartTrack(CurrentCore(), 0, true);
    ASSERT_NE(tav::Session().playStream, 0u);
    ASSERT_NEAR(Length(), kLength, 0.001);
    tav::GetTempoProcessor()->seek(c.from);
    // Created after the setup seek, so only jumps made by the action are counted.
    JumpCounter jumps(player.player);
    c.action();
    const double expected = c.expected == kAtEnd ? Length() : c.expected;
    EXPECT_NEAR(CurrentPlayer().position(), expected, 0.001);
    // A report is expected only when the position changed; for example, jump_letters_does_nothing
    // stays at 2 and expects none, while seek_by_past_the_end_clamps moves from 9 to 10 and
    // expects one.
    EXPECT_EQ(jumps.jumps, expected != c.from ? 1 : 0);

    // 1.2 s is long enough to reach the gap from any landing up to 1.1 s before it.
    Audio a = player.render(1.2);
    // At the end, almost nothing is left to render and the player reports that it ended.
    if (c.expected == kAtEnd) {
        EXPECT_LT(a.seconds(), 0.05);
        EXPECT_TRUE(player.ended());
    } else if (expected < kGapStart && expected > kGapStart - 1.1) {
        // The first 4410 frames are the first 0.1 s, which must be tone, not silence.
        EXPECT_GT(Rms(a.channel(0, 0, 4410)), 0.05);
        EXPECT_NEAR(static_cast<double>(FirstQuietFrame(a, 0.01)) / a.rate, kGapStart - expected, 0.02);
    } else {
        // Tone from the first frame and no gap in what was heard.
        EXPECT_GT(Rms(a.channel(0, 0, 4410)), 0.05);
        // As used here, FirstQuietFrame returning the frame count means that no quiet frame was
        // found.
        EXPECT_EQ(FirstQuietFrame(a, 0.01), a.frames());
    }
}

// Clears only the kMovementUnitRows time and track rows; ChapterSeek is not one of them and keeps
// its value.
void Only(tav::AppSettings::Movement& m, std::initializer_list<bool tav::AppSettings::Movement::*> on) {
    for (int u = 0; u < tav::kMovementUnitRows; ++u) m.*tav::SeekUnitFlag(u) = false;
    for (auto k : on) m.*k = true;
}

using M = tav::AppSettings::Movement;

// Unit indices: 0–8 are time rows from 1 s to 1 h, 9–11 are 1, 5 and 10 tracks, and 12 is
// chapters; the default current unit moves by 5 s. In the fallback cases, track units are
// unavailable with a single entry, so the first enabled time row is used: 1 s ranks before 1 h,
// and 4.5 minus 1 gives 3.5.
INSTANTIATE_TEST_SUITE_P(
    Seeking, SeekLands,
    ::testing::Values(
        SeekCase{"seek_to", nullptr, 0, [] { CurrentPlayer().seekTo(3.5); }, 3.5},
        SeekCase{"seek_by_forward", nullptr, 1, [] { CurrentPlayer().seekBy(2.5); }, 3.5},
        SeekCase{"seek_by_back", nullptr, 5.5, [] { CurrentPlayer().seekBy(-2); }, 3.5},
        SeekCase{"jump_seconds", nullptr, 0, [] { tav::JumpToTime(CurrentPlayer(), "3.5"); }, 3.5},
        SeekCase{"jump_minutes", nullptr, 0, [] { tav::JumpToTime(CurrentPlayer(), "0:03"); }, 3},
        SeekCase{"jump_letters_does_nothing", nullptr, 2, [] { tav::JumpToTime(CurrentPlayer(), "abc"); }, 2},
        SeekCase{"jump_negative_does_nothing", nullptr, 2, [] { tav::JumpToTime(CurrentPlayer(), "-1"); }, 2},
        SeekCase{"jump_past_the_end_does_nothing", nullptr, 2, [] { tav::JumpToTime(CurrentPlayer(), "0:20"); }, 2},
        SeekCase{"jump_with_text_after_the_time_does_nothing", nullptr, 2,
                 [] { tav::JumpToTime(CurrentPlayer(), "0:05x"); }, 2},
        SeekCase{"seek_by_past_the_end_clamps", nullptr, 9, [] { CurrentPlayer().seekBy(100); }, kAtEnd},
        SeekCase{"seek_by_before_the_start_clamps", nullptr, 2, [] { CurrentPlayer().seekBy(-100); }, 0},
        SeekCase{"seek_to_negative_clamps", nullptr, 2, [] { CurrentPlayer().seekTo(-3); }, 0},
        SeekCase{"seek_to_past_the_end_clamps", nullptr, 2, [] { CurrentPlayer().seekTo(1e9); }, kAtEnd},
        SeekCase{"beginning", nullptr, 6, [] { tav::SeekToBeginning(CurrentCore()); }, 0},
        SeekCase{"right_by_default_unit", nullptr, 0, [] { tav::SeekForward(CurrentCore()); }, 5},
        SeekCase{"left_by_default_unit", nullptr, 8.5, [] { tav::SeekBackward(CurrentCore()); }, 3.5},
        SeekCase{"right_near_the_end", nullptr, 7, [] { tav::SeekForward(CurrentCore()); }, kAtEnd},
        SeekCase{"left_near_the_start", nullptr, 3, [] { tav::SeekBackward(CurrentCore()); }, 0},
        SeekCase{"right_by_one_second",
                 [](M& m, int& unit) { Only(m, {&M::Seek1s}); unit = 0; }, 2.5,
                 [] { tav::SeekForward(CurrentCore()); }, 3.5},
        // One entry: a track unit seeks by the first enabled time unit.
        SeekCase{"track_unit_falls_back_to_five_seconds",
                 [](M& m, int& unit) { Only(m, {&M::Seek5s, &M::Seek1t}); unit = 9; }, 0,
                 [] { tav::SeekForward(CurrentCore()); }, 5},
        SeekCase{"track_unit_falls_back_to_the_first_time_row",
                 [](M& m, int& unit) { Only(m, {&M::Seek1h, &M::Seek1s, &M::Seek5t}); unit = 10; }, 4.5,
                 [] { tav::SeekBackward(CurrentCore()); }, 3.5},
        SeekCase{"track_unit_without_time_units_does_nothing",
                 [](M& m, int& unit) { Only(m, {&M::Seek1t}); unit = 9; }, 2,
                 [] { tav::SeekForward(CurrentCore()); }, 2},
        // The chapter unit without chapters does nothing.
        SeekCase{"chapter_unit_without_chapters",
                 [](M&, int& unit) { unit = 12; }, 2, [] { tav::SeekForward(CurrentCore()); }, 2}),
    [](const auto& p) { return std::string(p.param.name); });

// Every answer of the Jump to Time dialog is heard: the new position, or
// why nothing moved.
TEST_F(Seeks, JumpToTimeSaysWhatItDid) {
    // Each answer must be the only thing spoken for that text.
    struct Case {
        const char* text;
        double from;
        double expected;
        const char* said;
    };
    // " 7.5 " is spoken as "0:07", so the spoken position drops the fraction; "0:75" is refused
    // because seconds after a colon must be below 60, and "0:20" lies past the 10 s end.
    const Case cases[] = {
        {"0:03", 0, 3, "0:03"},
        {" 7.5 ", 0, 7.5, "0:07"},
        {"0:00:09", 2, 9, "0:09"},
        {"99:99:99x", 2, 2, "Invalid time"},
        {"0:75", 2, 2, "Invalid time"},
        {"abc", 2, 2, "Invalid time"},
        {"", 2, 2, "Invalid time"},
        {"0:20", 2, 2, "Past the end of the track"},
    };
    OfflinePlayer player;
    tav::ThePlaylist().entries = {path_};
    tav::StartTrack(CurrentCore(), 0, true);
    ASSERT_NE(tav::Session().playStream, 0u);
    // Discards what opening the track said: each call returns only what was spoken since the
    // previous call, and the loop relies on that.
    player.spoken();
    for (const Case& c : cases) {
        // Each case starts again from its own position, so a refused case can be checked as still
        // standing at 2.
        tav::GetTempoProcessor()->seek(c.from);
        tav::JumpToTime(CurrentPlayer(), c.text);
        EXPECT_NEAR(CurrentPlayer().position(), c.expected, 0.001) << '"' << c.text << '"';
        EXPECT_EQ(player.spoken(), std::vector<std::string>{c.said}) << '"' << c.text << '"';
    }
}

// No track is opened, so the dialog's answer is the only effect.
TEST(JumpToTime, WithNothingLoadedSaysSo) {
    OfflinePlayer player;
    tav::JumpToTime(CurrentPlayer(), "0:03");
    EXPECT_EQ(player.spoken(), std::vector<std::string>{"Nothing playing"});
}

// Each flag is tried on its own and then cleared, so the second pass and the final seekBy are not
// blocked by the first flag.
TEST_F(Seeks, IgnoredWhileATrackChangeOrAnOpenIsInProgress) {
    OfflinePlayer player;
    ASSERT_TRUE(CurrentPlayer().open(path_));
    JumpCounter ui(player.player);
    for (bool tav::PlaybackSession::*flag : {&tav::PlaybackSession::trackChanging, &tav::PlaybackSession::loading}) {
        tav::GetTempoProcessor()->seek(2);
        tav::Session().*flag = true;
        CurrentPlayer().seekBy(3);
        CurrentPlayer().seekTo(6);
        tav::SeekForward(CurrentCore());
        tav::JumpToTime(CurrentPlayer(), "1");
        EXPECT_NEAR(CurrentPlayer().position(), 2, 0.001);
        EXPECT_EQ(ui.jumps, 0);
        tav::Session().*flag = false;
    }
    // With both flags cleared, the same call moves from 2 to 5, which shows that the earlier
    // refusals came from the flags.
    CurrentPlayer().seekBy(3);
    EXPECT_NEAR(CurrentPlayer().position(), 5, 0.001);
}

// The stream is freed through the engine, past the session, which still holds the old handle.
TEST_F(Seeks, StreamFreedBehindTheSessionIsForgotten) {
    OfflinePlayer player;
    ASSERT_TRUE(CurrentPlayer().open(path_));
    ASSERT_TRUE(tav::engine::StreamFree(tav::Session().playStream));
    CurrentPlayer().seekBy(3);
    // The failed seek clears both handles, not just the play stream.
    EXPECT_EQ(tav::Session().playStream, 0u);
    EXPECT_EQ(tav::Session().sourceStream, 0u);
    // Nothing is loaded any more: later seeks return at once.
    CurrentPlayer().seekTo(1);
    CurrentPlayer().seekBy(1);
    // An exact 0.0: with nothing loaded, there is no position to report.
    EXPECT_EQ(CurrentPlayer().position(), 0.0);
}

// The playlist holds the gap file, a 2 s 880 Hz tone and the gap file again; the loaded length
// shows which entry is playing.
TEST_F(Seeks, TrackUnitsMoveThroughThePlaylist) {
    OfflinePlayer player;
    const std::string other = dir_->file("other.flac");
    ASSERT_TRUE(MakeTone(other, 880, 2.0));
    auto& m = tav::Settings().movement;
    Only(m, {&M::Seek5s, &M::Seek1t});
    // Unit 9 is one track; it is available because the playlist has more than one entry.
    tav::ThePlayerState().CurrentSeek = 9;
    tav::ThePlaylist().entries = {path_, other, path_};
    tav::StartTrack(CurrentCore(), 0, true);
    tav::GetTempoProcessor()->seek(3);
    tav::SeekForward(CurrentCore());
    EXPECT_EQ(tav::ThePlaylist().current, 1);
    EXPECT_NEAR(Length(), 2.0, 0.01);
    // Five tracks back from entry 1 stops at the first entry.
    m.Seek5t = true;
    // Unit 10 is five tracks; moving back from entry 1 clamps at entry 0 instead of wrapping.
    tav::ThePlayerState().CurrentSeek = 10;
    tav::SeekBackward(CurrentCore());
    EXPECT_EQ(tav::ThePlaylist().current, 0);
    EXPECT_NEAR(Length(), kLength, 0.01);
}

// A local live stream: no length, so no seek may move it.
TEST(LiveStream, SeeksDoNothing) {
    TempDir dir;
    const std::string mp3 = dir.file("radio.mp3");
    ASSERT_TRUE(MakeTone(mp3, 440, 10, {"-c:a", "libmp3lame", "-b:a", "128k"}));
    const int port = FreePort();
    Child server({Python(), SupportFile("icy_server.py"), "--port", std::to_string(port), "--file", mp3});
    ASSERT_TRUE(WaitForPort(port, 10));
    OfflinePlayer player;
    ASSERT_TRUE(OpenUrl("http://127.0.0.1:" + std::to_string(port) + "/stream", false));
    // A live stream has no length, which is why every seek below must be refused.
    ASSERT_TRUE(tav::Session().isLive);
    // Rendering a second moves the position on, so a refused seek toward 0 can be told apart from
    // one that was made.
    player.render(1.0);
    const double p = CurrentPlayer().position();
    EXPECT_GT(p, 0.5);
    JumpCounter ui(player.player);
    CurrentPlayer().seekBy(-0.5);
    CurrentPlayer().seekTo(0);
    tav::SeekToBeginning(CurrentCore());
    tav::SeekForward(CurrentCore());
    // Clears earlier speech, so only the dialog's answer is compared.
    player.spoken();
    tav::JumpToTime(CurrentPlayer(), "0:00");
    EXPECT_EQ(player.spoken(), std::vector<std::string>{"Not available for live streams"});
    EXPECT_EQ(CurrentPlayer().position(), p);
    EXPECT_EQ(ui.jumps, 0);
    // The refusals leave the stream open.
    EXPECT_NE(tav::Session().playStream, 0u);
    // No box was added to the player's UI for any of the refused seeks.
    EXPECT_TRUE(player.ui.boxes.empty());
}

}  // namespace
