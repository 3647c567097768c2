// The sleep timer on a test clock: the sound fades in the last 30 seconds and
// playback pauses at the end, with the place kept and saved; the time left is
// said and shown; the end of a chapter and of a track are ends too.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Fixtures.h"
#include "Player.h"
#include "controls/SleepTimer.h"
#include "playback/AudioBackend.h"
#include "playback/engine/Engine.h"
#include "playlist/Navigation.h"
#include "playlist/Playlist.h"
#include "storage/AppSettings.h"
#include "storage/Database.h"

using namespace tavtest;

namespace {

constexpr int kTimerRate = 44100;

class Tracks : public ::testing::Environment {
public:
    void SetUp() override {
        dir = new TempDir();
        // Two minutes of tone, with chapters at 0:00, 0:40 and 1:20.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "aevalsrc='0.5*sin(2*PI*440*t)':s=44100:d=120", "-ac", "2",
                            "-metadata", "CHAPTER001=00:00:00.000", "-metadata", "CHAPTER001NAME=One", "-metadata",
                            "CHAPTER002=00:00:40.000", "-metadata", "CHAPTER002NAME=Two", "-metadata",
                            "CHAPTER003=00:01:20.000", "-metadata", "CHAPTER003NAME=Three", dir->file("book.flac")}));
        ASSERT_TRUE(MakeTone(dir->file("short.flac"), 440, 50));
        ASSERT_TRUE(MakeTone(dir->file("next.flac"), 660, 20));
    }
    void TearDown() override { delete dir; }
    static std::string file(const std::string& name) { return dir->file(name); }
    static TempDir* dir;
};
TempDir* Tracks::dir = nullptr;
const auto* const kTracks = ::testing::AddGlobalTestEnvironment(new Tracks);

class Sleep : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(player.started());
        ASSERT_TRUE(tav::OpenDatabaseAt(db.file("Tavrolune.db")));
        tav::Settings().playback.RememberPosMinutes = 1;
        player.spoken();
    }
    void TearDown() override { tav::CloseDatabase(); }

    void Start(const std::vector<std::string>& entries, double at = 0) {
        CurrentCore().playlist.entries = entries;
        tav::StartTrack(CurrentCore(), 0, true);
        if (at > 0) ASSERT_TRUE(CurrentPlayer().seekTo(at));
        player.spoken();
    }
    // Plays seconds of sound, moving the test clock with it and ticking as
    // the window does, four times a second; an end of track goes where the
    // window sends it.
    Audio Play(double seconds) {
        Audio a;
        std::vector<float> buf(static_cast<size_t>(kTimerRate / 4) * 2);
        const size_t quarter = kTimerRate / 4;
        for (double done = 0; done < seconds; done += 0.25) {
            const uint32_t got = tav::engine::RenderOutput(buf.data(), static_cast<uint32_t>(quarter));
            a.samples.insert(a.samples.end(), buf.begin(), buf.begin() + static_cast<long>(got) * 2);
            now += 0.25;
            CurrentPlayer().tick();
            timer.tick();
            for (const auto& m : player.poster.take())
                if (const auto* end = m.as<tav::msg::EndOfTrack>()) {
                    CurrentPlayer().handleEndOfTrack(end->kind);
                    if (!timer.takeEndOfTrack()) tav::NextTrack(CurrentCore(), true);
                }
        }
        return a;
    }
    double Level(const Audio& a, double from, double to) {
        return Rms(a.channel(0, static_cast<size_t>(from * kTimerRate), static_cast<size_t>(to * kTimerRate)));
    }
    bool Paused() { return tav::engine::ChannelIsActive(CurrentPlayer().session().playStream) == tav::engine::kPaused; }

    OfflinePlayer player;
    TempDir db;
    double now = 1000.0;
    tav::SleepTimer timer{CurrentCore(), [this] { return now; }};
};

TEST_F(Sleep, MinutesFadeInTheLastThirtySecondsThenPauseWithThePlaceSaved) {
    Start({Tracks::file("book.flac")});
    timer.choose(tav::SleepChoice::Minutes15);
    EXPECT_EQ(player.spoken(), std::vector<std::string>{"Sleep timer: 15 minutes"});
    // The clock moves on while the book plays on (from its start, as if looped).
    now += 15 * 60 - 45;
    EXPECT_EQ(timer.statusText(), "Sleep 0:45");
    timer.speakRemaining();
    EXPECT_EQ(player.spoken(), std::vector<std::string>{"Sleep in 0:45"});
    const Audio a = Play(44.0);
    const double full = Level(a, 1, 14);
    // Before the last 30 seconds: full; through them the level falls.
    EXPECT_NEAR(Db(Level(a, 10, 14) / full), 0.0, 0.1);
    const double at15 = Level(a, 29.5, 30.5), at5 = Level(a, 39.5, 40.5);
    EXPECT_NEAR(at15 / full, 0.25, 0.06) << "half the time left: a quarter of the level";
    EXPECT_LT(at5, at15 / 4);
    EXPECT_FALSE(Paused());
    const double place = CurrentPlayer().position();
    Play(1.0);
    EXPECT_TRUE(Paused());
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(timer.statusText(), "");
    // Kept where it paused, and saved there.
    EXPECT_NEAR(CurrentPlayer().position(), place + 1.0, 0.3);
    EXPECT_NEAR(tav::LoadPosition(Tracks::file("book.flac")), CurrentPlayer().position(), 0.01);
    // Nothing was said at the end, and playing goes on at full level.
    EXPECT_TRUE(player.spoken().empty());
    CurrentPlayer().play();
    const Audio after = Play(1.0);
    EXPECT_NEAR(Db(Level(after, 0.5, 1.0) / full), 0.0, 0.5);
}

TEST_F(Sleep, TheEndOfTheChapterPausesAtTheNextChaptersStart) {
    Start({Tracks::file("book.flac")}, 45.0);
    timer.choose(tav::SleepChoice::EndOfChapter);
    EXPECT_EQ(player.spoken(), std::vector<std::string>{"Sleep timer: end of this chapter"});
    timer.speakRemaining();
    EXPECT_EQ(player.spoken(), std::vector<std::string>{"Sleep at the end of this chapter, in 0:35"});
    const Audio a = Play(36.0);
    EXPECT_TRUE(Paused());
    EXPECT_NEAR(CurrentPlayer().position(), 80.0, 0.01) << "resume starts chapter three";
    EXPECT_NEAR(tav::LoadPosition(Tracks::file("book.flac")), 80.0, 0.01);
    // The fade ran in the chapter's last 30 seconds, measured in what was heard.
    EXPECT_LT(Level(a, 33, 34), Level(a, 1, 4) / 4);
}

TEST_F(Sleep, AtTempoTheTimeLeftIsTheTimeHeard) {
    CurrentPlayer().state().Tempo = 100;
    Start({Tracks::file("book.flac")}, 20.0);
    timer.choose(tav::SleepChoice::EndOfChapter);
    EXPECT_NEAR(timer.remaining(), 10.0, 0.1) << "20 s of the book at double speed";
}

TEST_F(Sleep, TheEndOfTheTrackLeavesTheNextEntryLoadedAndPaused) {
    Start({Tracks::file("short.flac"), Tracks::file("next.flac")}, 10.0);
    timer.choose(tav::SleepChoice::EndOfTrack);
    EXPECT_EQ(player.spoken(), std::vector<std::string>{"Sleep timer: end of this track"});
    const Audio a = Play(42.0);
    // No gapless join: the track ended and the next one waits.
    EXPECT_EQ(CurrentCore().playlist.current, 1);
    EXPECT_TRUE(Paused());
    EXPECT_NEAR(CurrentPlayer().position(), 0.0, 0.01);
    EXPECT_FALSE(timer.running());
    EXPECT_LT(Level(a, 38.5, 39.5), Level(a, 1, 5) / 10) << "faded out before the end";
    // Gapless joins work again afterwards.
    EXPECT_FALSE(CurrentCore().gapless.held());
}

TEST_F(Sleep, WithoutChaptersOrSomethingThatEndsTheChoiceIsRefused) {
    timer.choose(tav::SleepChoice::EndOfTrack);
    EXPECT_EQ(player.spoken(), std::vector<std::string>{"Nothing playing"});
    Start({Tracks::file("short.flac")});
    timer.choose(tav::SleepChoice::EndOfChapter);
    EXPECT_EQ(player.spoken(), std::vector<std::string>{"This track has no chapters"});
    EXPECT_FALSE(timer.running());
}

TEST_F(Sleep, OffEndsTheTimerAndItsFade) {
    Start({Tracks::file("book.flac")});
    timer.choose(tav::SleepChoice::Minutes30);
    player.spoken();
    now += 30 * 60 - 10;
    Play(1.0);
    EXPECT_LT(CurrentPlayer().effects().level().fade(), 0.2f);
    timer.choose(tav::SleepChoice::Off);
    EXPECT_EQ(player.spoken(), std::vector<std::string>{"Sleep timer off"});
    EXPECT_EQ(CurrentPlayer().effects().level().fade(), 1.0f);
    now += 3600;
    Play(1.0);
    EXPECT_FALSE(Paused());
}

}  // namespace
