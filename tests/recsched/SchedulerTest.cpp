// Scheduled events on a test clock: the repeat rules in wall-clock time, the
// month roll-over, missed periods, the days the clocks change, and what firing
// and ending an event do to the real player (playlist, recording, mute, the
// duration timer, what is said).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "Fixtures.h"
#include "IcyServer.h"
#include "Player.h"
#include "RecordTestUtil.h"
#include "platform/WindowTimers.h"
#include "playback/PlaybackSession.h"
#include "playback/Recording.h"
#include "playback/engine/Engine.h"
#include "playlist/Playlist.h"
#include "scheduler/LocalTime.h"
#include "scheduler/Scheduler.h"
#include "storage/AppSettings.h"
#include "storage/Database.h"

using namespace tavtest;
using tav::WallTime;

namespace {

// The local zone of a test: a POSIX rule, so no zone files are needed. The
// United States rule: clocks go forward at 02:00 on the second Sunday of
// March and back at 02:00 on the first Sunday of November.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

// Sets the TZ variable for the lifetime of the object, then puts back the earlier value or removes
// TZ if there was none. tzset() is called both times so that localtime_r and the code under test
// read the new zone at once.
class LocalZone {
public:
    explicit LocalZone(const char* tz) {
        // The old value is copied into a std::string because the pointer from getenv may be
        // overwritten by the later setenv.
        if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~LocalZone() {
        if (had_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    bool had_ = false;
};

// Turns a local wall-clock minute into an instant in seconds through tav::InstantOf, so it depends
// on whichever LocalZone is active.
int64_t At(int y, int mo, int d, int h, int mi) { return tav::InstantOf(WallTime{y, mo, d, h, mi}); }

// Formats an instant as local time with the zone abbreviation. The tests compare against this text
// and print it in failure messages; 64 bytes is more than this format needs.
std::string Local(int64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &tm);
    return text;
}

TEST(LocalTime, WallTimesAcrossTheClockChanges) {
    LocalZone zone(kNewYork);
    // An ordinary time and back.
    EXPECT_EQ(Local(At(2024, 6, 1, 7, 0)), "2024-06-01 07:00:00 EDT");
    EXPECT_EQ(tav::WallTimeOf(At(2024, 6, 1, 7, 0)), (WallTime{2024, 6, 1, 7, 0}));
    // Skipped (02:00 to 03:00 on 10 March 2024): due at 03:00, read back as asked.
    const int64_t skipped = At(2024, 3, 10, 2, 30);
    // A skipped wall time lands a few seconds into the first minute after the gap, yet WallTimeOf
    // still gives back the minute that was asked for.
    EXPECT_EQ(Local(skipped), "2024-03-10 03:00:31 EDT");
    EXPECT_EQ(tav::WallTimeOf(skipped), (WallTime{2024, 3, 10, 2, 30}));
    EXPECT_EQ(Local(At(2024, 3, 10, 2, 0)), "2024-03-10 03:00:01 EDT");
    EXPECT_EQ(tav::WallTimeOf(At(2024, 3, 10, 2, 0)), (WallTime{2024, 3, 10, 2, 0}));
    EXPECT_EQ(Local(At(2024, 3, 10, 3, 0)), "2024-03-10 03:00:00 EDT");
    EXPECT_EQ(tav::WallTimeOf(At(2024, 3, 10, 3, 0)), (WallTime{2024, 3, 10, 3, 0}));
    // Repeated (01:00 to 02:00 twice on 3 November 2024): the first one.
    EXPECT_EQ(Local(At(2024, 11, 3, 1, 30)), "2024-11-03 01:30:00 EDT");
    // 01:30 resolves to its first, EDT occurrence. From there, 30 minutes reach the first 02:00,
    // which becomes 01:00 EST, and one more hour reaches 02:00 EST: 90 minutes in all.
    EXPECT_EQ(At(2024, 11, 3, 2, 0) - At(2024, 11, 3, 1, 30), 90 * 60);
    // Calendar arithmetic.
    EXPECT_EQ(tav::AddDays({2024, 2, 28, 7, 0}, 2), (WallTime{2024, 3, 1, 7, 0}));
    EXPECT_EQ(tav::AddDays({2024, 12, 31, 23, 59}, 1), (WallTime{2025, 1, 1, 23, 59}));
    EXPECT_EQ(tav::DayOfWeek({2025, 3, 7, 0, 0}), 5);  // a Friday
    EXPECT_EQ(tav::DaysInMonth(2024, 2), 29);
    // 2100 is divisible by 100 but not by 400, so it is not a leap year.
    EXPECT_EQ(tav::DaysInMonth(2100, 2), 28);
}

// Each case converts its wall time, asks for the next occurrence, and compares the result in
// wall-clock terms, so a daily rule keeps its hour across clock changes.
TEST(RepeatRules, NextTimeByEachRule) {
    LocalZone zone(kNewYork);
    struct Case {
        const char* what;
        WallTime from;
        int repeat;
        WallTime next;
    };
    // Monthly keeps the day number and lets any overflow carry into the next month. For example,
    // 31 February 2025 is 3 days past 28 February, giving 3 March; in 2024, February has 29 days,
    // giving 2 March.
    const Case cases[] = {
        {"daily", {2025, 3, 1, 7, 0}, tav::kRepeatDaily, {2025, 3, 2, 7, 0}},
        {"daily at the year's end", {2024, 12, 31, 22, 15}, tav::kRepeatDaily, {2025, 1, 1, 22, 15}},
        {"weekly", {2025, 2, 26, 18, 30}, tav::kRepeatWeekly, {2025, 3, 5, 18, 30}},
        {"weekdays: Friday to Monday", {2025, 3, 7, 7, 0}, tav::kRepeatWeekdays, {2025, 3, 10, 7, 0}},
        {"weekdays: Wednesday to Thursday", {2025, 3, 5, 7, 0}, tav::kRepeatWeekdays, {2025, 3, 6, 7, 0}},
        {"weekdays: Saturday to Monday", {2025, 3, 8, 7, 0}, tav::kRepeatWeekdays, {2025, 3, 10, 7, 0}},
        {"weekends: Sunday to Saturday", {2025, 3, 9, 9, 0}, tav::kRepeatWeekends, {2025, 3, 15, 9, 0}},
        {"weekends: Saturday to Sunday", {2025, 3, 8, 9, 0}, tav::kRepeatWeekends, {2025, 3, 9, 9, 0}},
        {"weekends: Tuesday to Saturday", {2025, 3, 4, 9, 0}, tav::kRepeatWeekends, {2025, 3, 8, 9, 0}},
        {"monthly: 31 January rolls over", {2025, 1, 31, 8, 0}, tav::kRepeatMonthly, {2025, 3, 3, 8, 0}},
        {"monthly: in a leap year", {2024, 1, 31, 8, 0}, tav::kRepeatMonthly, {2024, 3, 2, 8, 0}},
        {"monthly: 15 December to January", {2024, 12, 15, 8, 0}, tav::kRepeatMonthly, {2025, 1, 15, 8, 0}},
        {"monthly: into summer time", {2025, 2, 15, 7, 0}, tav::kRepeatMonthly, {2025, 3, 15, 7, 0}},
        {"daily across spring forward", {2024, 3, 9, 7, 0}, tav::kRepeatDaily, {2024, 3, 10, 7, 0}},
        {"daily across fall back", {2024, 11, 2, 7, 0}, tav::kRepeatDaily, {2024, 11, 3, 7, 0}},
        {"daily into the skipped hour", {2024, 3, 9, 2, 30}, tav::kRepeatDaily, {2024, 3, 10, 2, 30}},
        {"daily out of the skipped hour", {2024, 3, 10, 2, 30}, tav::kRepeatDaily, {2024, 3, 11, 2, 30}},
        {"daily at the start of the skipped hour", {2024, 3, 10, 2, 0}, tav::kRepeatDaily, {2024, 3, 11, 2, 0}},
        {"weekly into the skipped hour", {2024, 3, 3, 2, 15}, tav::kRepeatWeekly, {2024, 3, 10, 2, 15}},
    };
    for (const Case& c : cases) {
        const int64_t from = tav::InstantOf(c.from);
        // Here now equals the event's own time, so each result is the first occurrence after it.
        const int64_t next = tav::NextScheduledTime(from, c.repeat, from);
        EXPECT_EQ(tav::WallTimeOf(next), c.next) << c.what << ": " << Local(next);
    }
    // Whole days of the clock, not of seconds: 23 hours across spring forward.
    EXPECT_EQ(tav::NextScheduledTime(At(2024, 3, 9, 7, 0), tav::kRepeatDaily, 0) - At(2024, 3, 9, 7, 0), 23 * 3600);
    // Once and unknown rules keep the time.
    const int64_t t = At(2025, 3, 1, 7, 0);
    // Once returns the time unchanged, and so does 9, which matches no rule.
    EXPECT_EQ(tav::NextScheduledTime(t, tav::kRepeatOnce, t), t);
    EXPECT_EQ(tav::NextScheduledTime(t, 9, t), t);
}

// Now lies well past the event's time; the result is the first occurrence after now, reached in
// one call rather than one period at a time.
TEST(RepeatRules, MissedPeriodsMoveOnToTheFirstTimeAfterNow) {
    LocalZone zone(kNewYork);
    struct Case {
        const char* what;
        WallTime from;
        int repeat;
        WallTime now;
        WallTime next;
    };
    // The monthly case steps from each rolled-over date, not from the original day 31. 31 January
    // goes to 3 March, then 3 April, 3 May and 3 June, which is still before 10 June, so the
    // result is 3 July. The weekends case starts on Saturday 1 March; the Sunday 9 March
    // occurrence at 10:00 is already past at 11:00, so the next one is 15 March.
    const Case cases[] = {
        {"daily, off for four days", {2025, 3, 1, 7, 0}, tav::kRepeatDaily, {2025, 3, 5, 12, 0}, {2025, 3, 6, 7, 0}},
        {"daily, back just before the time", {2025, 3, 1, 7, 0}, tav::kRepeatDaily, {2025, 3, 5, 6, 59}, {2025, 3, 5, 7, 0}},
        {"weekly, off for three weeks", {2025, 3, 3, 20, 0}, tav::kRepeatWeekly, {2025, 3, 25, 9, 0}, {2025, 3, 31, 20, 0}},
        {"weekdays, off over a weekend", {2025, 3, 6, 7, 0}, tav::kRepeatWeekdays, {2025, 3, 8, 12, 0}, {2025, 3, 10, 7, 0}},
        {"weekends, off for a week", {2025, 3, 1, 10, 0}, tav::kRepeatWeekends, {2025, 3, 9, 11, 0}, {2025, 3, 15, 10, 0}},
        {"monthly, off for months", {2025, 1, 31, 8, 0}, tav::kRepeatMonthly, {2025, 6, 10, 0, 0}, {2025, 7, 3, 8, 0}},
        {"daily, off for years", {2015, 5, 1, 6, 45}, tav::kRepeatDaily, {2025, 5, 1, 6, 45}, {2025, 5, 2, 6, 45}},
    };
    for (const Case& c : cases) {
        const int64_t next = tav::NextScheduledTime(tav::InstantOf(c.from), c.repeat, tav::InstantOf(c.now));
        EXPECT_EQ(tav::WallTimeOf(next), c.next) << c.what << ": " << Local(next);
    }
}

// ---- Firing, with the real player and database -------------------------------------------------

class RecordedTimers final : public tav::WindowTimers {
public:
    // Each startTimer request is kept as (id, milliseconds), so tests can check the duration timer
    // that an event asks for; killTimer is only counted.
    std::vector<std::pair<int, int>> started;
    int killed = 0;
    void startTimer(int id, int ms) override { started.emplace_back(id, ms); }
    void killTimer(int) override { ++killed; }
};

// Uses the real player, a fresh database per test and the recording timer double. The tone files
// are made once for the whole suite.
class Firing : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        media_ = new TempDir();
        // The two sources differ in frequency, 440 Hz and 660 Hz, so a test can tell from the
        // rendered audio which one is playing.
        ASSERT_TRUE(MakeTone(media_->file("morning.flac"), 440, 4));
        ASSERT_TRUE(MakeTone(media_->file("evening.flac"), 660, 4));
    }
    static void TearDownTestSuite() { delete media_; }
    static TempDir* media_;

    // Opens a new database file inside this test's own directory, so events never carry from one
    // test to the next. Timers go to the recorder, and recordings are written into the same
    // temporary directory.
    void SetUp() override {
        ASSERT_TRUE(player.started());
        ASSERT_TRUE(tav::OpenDatabaseAt(dbDir.file("Tavrolune.db")));
        tav::SetWindowTimers(&timers);
        tav::Session().muted = false;
        tav::Settings().recording.Path = dbDir.path();
    }
    // Any recording is stopped before the database is closed. Mute is cleared both in the session
    // and at the engine output, since recording events mute playback.
    void TearDown() override {
        CurrentPlayer().recording().stop();
        tav::SetWindowTimers(nullptr);
        tav::Session().muted = false;
        tav::engine::SetOutputMute(false);
        tav::CloseDatabase();
    }

    // An empty source selects morning.flac. A negative id from AddScheduledEvent fails the test
    // but is still returned.
    int Add(const std::string& name, int64_t when, int repeat, int action = tav::kActionPlay,
            const std::string& source = "", int duration = 0, int stop = tav::kStopBoth, int sourceType = 0) {
        tav::ScheduledEvent e;
        e.name = name;
        e.action = action;
        e.sourceType = sourceType;
        e.sourcePath = source.empty() ? media_->file("morning.flac") : source;
        e.scheduledTime = when;
        e.repeatType = repeat;
        e.duration = duration;
        e.stopAction = stop;
        const int id = tav::AddScheduledEvent(e);
        EXPECT_GE(id, 0);
        return id;
    }
    // A linear search over the stored events. On a miss it adds a failure and returns a default
    // event, so the test keeps running.
    tav::ScheduledEvent Find(int id) {
        for (const tav::ScheduledEvent& e : tav::ListScheduledEvents())
            if (e.id == id) return e;
        ADD_FAILURE() << "no event " << id;
        return {};
    }
    // Timer 402 at every minute from..to (inclusive); the instants something fired.
    std::vector<int64_t> CheckEveryMinute(int64_t from, int64_t to) {
        std::vector<int64_t> fired;
        for (int64_t now = from; now <= to; now += 60) {
            scheduler.checkDue(now);
            if (!player.spoken().empty()) fired.push_back(now);
        }
        return fired;
    }

    // Members are built in this order and destroyed in reverse. TZ is therefore set before the
    // player and scheduler exist and restored only after they are gone, and the scheduler is built
    // after the player whose core it takes.
    LocalZone zone{kNewYork};
    OfflinePlayer player;
    tav::Scheduler scheduler{player.core};
    TempDir dbDir;
    RecordedTimers timers;
};
// Set in SetUpTestSuite and deleted in TearDownTestSuite.
TempDir* Firing::media_ = nullptr;

TEST_F(Firing, OnceFiresOnceAndIsThenOff) {
    const int64_t t = At(2025, 3, 1, 7, 0);
    const int id = Add("Wake", t, tav::kRepeatOnce);
    // Thirty seconds early: nothing is said and the playlist stays empty.
    scheduler.checkDue(t - 30);
    EXPECT_TRUE(player.spoken().empty());
    EXPECT_TRUE(tav::ThePlaylist().entries.empty());
    // The event fires 20 seconds late. lastRun records the instant of the check, while
    // scheduledTime keeps the asked time.
    scheduler.checkDue(t + 20);
    EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Scheduled event: Wake"}));
    EXPECT_EQ(tav::ThePlaylist().entries, (std::vector<std::string>{media_->file("morning.flac")}));
    EXPECT_EQ(tav::ThePlaylist().current, 0);
    EXPECT_NE(tav::Session().playStream, 0u);
    EXPECT_FALSE(CurrentPlayer().recording().active());
    const tav::ScheduledEvent e = Find(id);
    EXPECT_FALSE(e.enabled);
    EXPECT_EQ(e.scheduledTime, t);
    EXPECT_EQ(e.lastRun, t + 20);
    EXPECT_EQ(e.display, "[Off] Wake - Play @ 2025-03-01 07:00 (Once)");
    // Later checks, and enabling it again, do not bring it back.
    scheduler.checkDue(t + 80);
    // Once it has run, a Once event stays silent at later checks even after it is switched back
    // on.
    ASSERT_TRUE(tav::SetScheduledEventEnabled(id, true));
    scheduler.checkDue(t + 140);
    EXPECT_TRUE(player.spoken().empty());
    EXPECT_TRUE(timers.started.empty());  // no duration, no timer
}

TEST_F(Firing, DailyFiresAtTheFirstCheckAfterItsTimeAndMovesToTheNextDay) {
    const int64_t t = At(2025, 3, 1, 7, 0);
    const int id = Add("News", t, tav::kRepeatDaily);
    // Checks a minute apart that do not fall on the minute.
    const std::vector<int64_t> fired = CheckEveryMinute(At(2025, 3, 1, 6, 55) + 37, At(2025, 3, 2, 7, 5));
    // The checks fall at 37 seconds past each minute, so each firing is the first check at or
    // after 07:00, that is 07:00:37. After the second firing the event points at 3 March.
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], t + 37);
    EXPECT_EQ(fired[1], At(2025, 3, 2, 7, 0) + 37);
    EXPECT_EQ(Find(id).display, "[On] News - Play @ 2025-03-03 07:00 (Daily)");
}

TEST_F(Firing, EventMissedForDaysFiresOnceThenKeepsItsTime) {
    const int id = Add("Lecture", At(2025, 3, 1, 9, 0), tav::kRepeatDaily);
    const int64_t back = At(2025, 3, 5, 14, 10);  // the program was off for four days
    scheduler.checkDue(back);
    EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Scheduled event: Lecture"}));
    // Four missed days give one announcement, not four, and the event moves to the first 09:00
    // after the return.
    EXPECT_EQ(tav::WallTimeOf(Find(id).scheduledTime), (WallTime{2025, 3, 6, 9, 0}));
    // It goes on firing every day, once.
    const std::vector<int64_t> fired = CheckEveryMinute(back + 60, At(2025, 3, 7, 9, 30));
    // These checks start at 14:11:00, exactly on the minute, so the firings match the scheduled
    // instants.
    EXPECT_EQ(fired, (std::vector<int64_t>{At(2025, 3, 6, 9, 0), At(2025, 3, 7, 9, 0)}));
}

TEST_F(Firing, TwoEventsAtOneCheckBothRunAndTheLaterSourcePlays) {
    const int64_t t = At(2025, 3, 1, 7, 0);
    // Added first but due later; the event's time, not the order it was added, decides which runs
    // last.
    Add("Second", t + 30, tav::kRepeatWeekly, tav::kActionPlay, media_->file("evening.flac"));
    Add("First", t, tav::kRepeatOnce);
    scheduler.checkDue(t + 45);
    // Both firings come out as one spoken string, in time order. The playlist ends up holding only
    // the later event's source.
    EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Scheduled event: First, Scheduled event: Second"}));
    EXPECT_EQ(tav::ThePlaylist().entries, (std::vector<std::string>{media_->file("evening.flac")}));
    // Half a second of rendered audio, peaking at 660 Hz, shows that evening.flac is what actually
    // sounds.
    EXPECT_NEAR(DominantFrequency(player.render(0.5).channel(0), 44100), 660, 3);
}

TEST_F(Firing, RecordingWithDurationPlaysMutedRecordsAndEndsBoth) {
    const int64_t t = At(2025, 3, 1, 7, 0);
    // A 30-minute duration, so the event asks for an end timer.
    Add("Radio show", t, tav::kRepeatOnce, tav::kActionRecord, "", 30, tav::kStopBoth);
    scheduler.checkDue(t);
    EXPECT_TRUE(CurrentPlayer().recording().active());
    EXPECT_TRUE(tav::Session().muted);
    EXPECT_TRUE(scheduler.muted());
    EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Recording started, Scheduled event: Radio show"}));
    ASSERT_EQ(timers.started.size(), 1u);
    // On the real clock, 30 minutes become 30 * 60000 ms for the end timer.
    EXPECT_EQ(timers.started[0], std::make_pair(tav::kTimerScheduledEventEnd, 30 * 60000));
    const std::string path = CurrentPlayer().recording().currentPath();
    // Silent to the listener, not to the recording.
    const Audio heard = player.render(1.0);
    // The listener hears silence while the recording is running.
    EXPECT_EQ(Peak(heard.samples), 0.0);

    // endEvent stands in for the end timer going off: it stops recording and playback, lifts the
    // mute, and says both.
    scheduler.endEvent();
    EXPECT_FALSE(CurrentPlayer().recording().active());
    EXPECT_FALSE(tav::Session().muted);
    EXPECT_FALSE(scheduler.muted());
    EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Recording stopped, Scheduled event ended"}));
    EXPECT_NE(tav::engine::ChannelIsActive(tav::Session().playStream), tav::engine::kPlaying);
    Audio recorded;
    ASSERT_TRUE(DecodeFile(path, &recorded));
    // The recording covers the one second that was rendered. Its 440 Hz tone and a level above -30
    // dB show that the mute did not reach the recording.
    EXPECT_NEAR(recorded.seconds(), 1.0, 0.01);
    EXPECT_NEAR(DominantFrequency(recorded.channel(0), 44100), 440, 2);
    EXPECT_GT(Db(Rms(recorded.channel(0))), -30);
    // Nothing pending any more.
    scheduler.endEvent();
    EXPECT_TRUE(player.spoken().empty());
}

TEST_F(Firing, StopActionsAndTheirTexts) {
    struct Case {
        int action;
        int stop;
        bool playingAfter;
        bool recordingAfter;
        const char* said;
    };
    const Case cases[] = {
        {tav::kActionBoth, tav::kStopPlayback, false, true, "Scheduled playback ended"},
        {tav::kActionBoth, tav::kStopRecording, true, false, "Recording stopped, Scheduled recording ended"},
        {tav::kActionPlay, tav::kStopRecording, true, false, ""},  // nothing to stop: nothing said
        {tav::kActionPlay, 7, true, false, ""},
    };
    int64_t t = At(2025, 3, 1, 7, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        // Each case runs an hour after the previous one, with a new Once event due exactly at its
        // own check.
        t += 3600;
        Add("Show", t, tav::kRepeatOnce, c.action, "", 5, c.stop);
        scheduler.checkDue(t);
        EXPECT_EQ(CurrentPlayer().recording().active(), c.action != tav::kActionPlay);
        // An event that plays as well as records is played aloud, so nothing is muted.
        EXPECT_FALSE(tav::Session().muted);  // played aloud
        ASSERT_FALSE(timers.started.empty());
        EXPECT_EQ(timers.started.back().second, 5 * 60000);
        // Throws away the firing announcement, so only the end text is compared.
        player.spoken();
        scheduler.endEvent();
        EXPECT_EQ(tav::engine::ChannelIsActive(tav::Session().playStream) == tav::engine::kPlaying, c.playingAfter);
        EXPECT_EQ(CurrentPlayer().recording().active(), c.recordingAfter);
        const std::vector<std::string> said = player.spoken();
        EXPECT_EQ(said, c.said[0] ? std::vector<std::string>{c.said} : std::vector<std::string>{});
        // Stops any recording that is left over, and discards what that says, before the next
        // case.
        CurrentPlayer().recording().stop();
        player.spoken();
    }
}

TEST_F(Firing, RadioEventPlaysAndRecordsTheStation) {
    TempDir dir;
    // A 20-second 550 Hz MP3, served by a local ICY server as a live station.
    ASSERT_TRUE(MakeTone(dir.file("station.mp3"), 550, 20, {"-c:a", "libmp3lame", "-b:a", "128k"}));
    IcyServer server(dir.file("station.mp3"));
    ASSERT_TRUE(server.ready());
    const int station = tav::AddRadioFavorite("Local Radio", server.url());
    const int64_t t = At(2025, 3, 1, 7, 0);
    tav::ScheduledEvent e;
    e.name = "Morning radio";
    e.action = tav::kActionBoth;
    e.sourceType = tav::kSourceRadio;
    e.sourcePath = server.url();
    e.radioStationId = station;
    e.scheduledTime = t;
    ASSERT_GE(tav::AddScheduledEvent(e), 0);
    scheduler.checkDue(t);
    // The playlist holds the stream URL and the session is marked live.
    EXPECT_EQ(tav::ThePlaylist().entries, (std::vector<std::string>{server.url()}));
    EXPECT_TRUE(tav::Session().isLive);
    ASSERT_TRUE(CurrentPlayer().recording().active());
    const std::string path = CurrentPlayer().recording().currentPath();
    const Audio heard = player.render(1.5);
    CurrentPlayer().recording().stop();
    Audio recorded;
    ASSERT_TRUE(DecodeFile(path, &recorded));
    // The recording is as long as the audio the player rendered.
    EXPECT_NEAR(recorded.seconds(), heard.seconds(), 0.01);
    EXPECT_NEAR(DominantFrequency(recorded.channel(0, recorded.frames() / 4), 44100), 550, 3);
}

TEST_F(Firing, UnknownActionIsOnlyAnnounced) {
    const int64_t t = At(2025, 3, 1, 7, 0);
    // Action 5 matches no action, and its 10-minute duration asks for no timer.
    Add("Odd", t, tav::kRepeatDaily, 5, "", 10);
    scheduler.checkDue(t);
    EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Scheduled event: Odd"}));
    EXPECT_TRUE(tav::ThePlaylist().entries.empty());
    EXPECT_TRUE(timers.started.empty());
}

TEST_F(Firing, SpringForwardDayFiresOnceAtTheEndOfTheSkippedHour) {
    // 02:30 daily; on 10 March 2024 the clocks go from 02:00 straight to 03:00.
    Add("Night recording", At(2024, 3, 9, 2, 30), tav::kRepeatDaily, 5);
    // On 10 March the first check after the due instant, 03:00:37 EDT, fires once, and the event
    // goes back to 02:30 the day after.
    const std::vector<int64_t> fired = CheckEveryMinute(At(2024, 3, 9, 0, 0) + 37, At(2024, 3, 12, 0, 0));
    std::vector<std::string> when;
    for (int64_t f : fired) when.push_back(Local(f));
    EXPECT_EQ(when, (std::vector<std::string>{"2024-03-09 02:30:37 EST", "2024-03-10 03:00:37 EDT",
                                              "2024-03-11 02:30:37 EDT"}));
}

TEST_F(Firing, FallBackDayFiresOnceInTheRepeatedHour) {
    // 01:30 daily; on 3 November 2024 the hour from 01:00 to 02:00 comes twice.
    Add("Night recording", At(2024, 11, 2, 1, 30), tav::kRepeatDaily, 5);
    // The event fires at the first 01:30, in EDT, but not again at the repeated 01:30 in EST; the
    // next day's 01:30 is EST.
    const std::vector<int64_t> fired = CheckEveryMinute(At(2024, 11, 2, 0, 0), At(2024, 11, 5, 0, 0));
    std::vector<std::string> when;
    for (int64_t f : fired) when.push_back(Local(f));
    EXPECT_EQ(when, (std::vector<std::string>{"2024-11-02 01:30:00 EDT", "2024-11-03 01:30:00 EDT",
                                              "2024-11-04 01:30:00 EST"}));
}

TEST(SchedulerClock, TestClockRunsFasterAndShrinksTheTimers) {
    // The clock starts at 1700000000 and runs 60 times faster than real time.
    tav::SetSchedulerClock(1700000000, 60);
    const int64_t now = tav::SchedulerNow();
    EXPECT_GE(now, 1700000000);
    // Ten real seconds at 60 times speed make 600 clock seconds, which leaves room for a slow run.
    EXPECT_LT(now, 1700000000 + 600);
    // Both intervals are scaled down by 60: the one-minute check becomes 60000 / 60 = 1000 ms, and
    // 30 minutes become 1800000 / 60 = 30000 ms.
    EXPECT_EQ(tav::SchedulerCheckIntervalMs(), 1000);
    EXPECT_EQ(tav::SchedulerMinutesToMs(30), 30000);
    // Zero for both values goes back to the real clock and the real intervals.
    tav::SetSchedulerClock(0, 0);
    EXPECT_NEAR(static_cast<double>(tav::SchedulerNow()), static_cast<double>(std::time(nullptr)), 2);
    EXPECT_EQ(tav::SchedulerCheckIntervalMs(), 60000);
    EXPECT_EQ(tav::SchedulerMinutesToMs(30), 1800000);
}

}  // namespace
