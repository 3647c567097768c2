// What the running instance does with handed-over files, on a clock the test
// moves by hand.
#include <gtest/gtest.h>

#include "AppTestUtil.h"
#include "Player.h"
#include "app/HandOverReceiver.h"
#include "playlist/Playlist.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"

namespace {

// The receiver sees a clock and a timer that are plain fields: the test moves now by hand and
// fires the timer through expire.
class HandOver : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) tavtest::WriteFile(dir.file(n), "x");
    }

    tav::HandOverReceiver::Hooks hooks() {
        // In order: the clock, timer start (records the delay), timer stop, start of playback
        // (records the index and a copy of the playlist), bring to front.
        return {
            [this] { return now; },
            [this](int ms) { timer.push_back(ms); timerRunning = true; },
            [this] { timerRunning = false; },
            [this](int index) { started.push_back({index, playlist.entries}); },
            [this] { ++broughtToFront; },
        };
    }

    // The batch timer fires (when it runs).
    void expire(tav::HandOverReceiver& r) {
        // Like a real timer, it fires only when it was started and not stopped since.
        if (timerRunning) r.applyBatch();
    }

    std::string f(const char* name) const { return dir.file(name); }

    struct Start {
        int index;
        std::vector<std::string> playlist;
    };

    tavtest::TempDir dir;
    tav::Playlist playlist;
    tav::AppSettings settings;
    // A 32-bit millisecond tick count, so the test can make it wrap.
    uint32_t now = 5000;
    std::vector<int> timer;
    bool timerRunning = false;
    std::vector<Start> started;
    int broughtToFront = 0;
};

TEST_F(HandOver, FilesRightAfterStartJoinTheCommandLinePlaylist) {
    playlist.entries = {f("a.mp3")};
    playlist.current = 0;
    tav::HandOverReceiver r(playlist, settings, hooks());
    // Records the start time; files that arrive within 300 ms of it join the playlist from the
    // command line.
    r.markStart();
    now += 200;
    // 200 ms after start: appended, with no timer and no restart; receive returns 1.
    EXPECT_EQ(r.receive(1, f("b.mp3")), 1);
    // 299 ms after start, still appended.
    now += 99;  // still inside the 300 ms
    r.receive(2, f("c.mp3"));
    EXPECT_EQ(playlist.entries, (std::vector<std::string>{f("a.mp3"), f("b.mp3"), f("c.mp3")}));
    EXPECT_EQ(playlist.current, 0);
    EXPECT_TRUE(timer.empty());
    EXPECT_TRUE(started.empty());  // playback is not restarted
    EXPECT_EQ(broughtToFront, 0);
}

TEST_F(HandOver, LaterFilesFormOneBatchThatReplacesThePlaylist) {
    playlist.entries = {f("a.mp3")};
    tav::HandOverReceiver r(playlist, settings, hooks());
    r.markStart();
    now += 10000;
    // 10 s after start, outside the window, so files are batched.
    r.receive(1, f("b.mp3"));
    now += 100;
    r.receive(2, f("c.mp3"));
    now += 100;
    r.receive(2, f("d.mp3"));
    // Each file restarts the 300 ms; nothing changes before it expires.
    EXPECT_EQ(timer, (std::vector<int>{300, 300, 300}));
    EXPECT_EQ(playlist.entries, (std::vector<std::string>{f("a.mp3")}));
    EXPECT_EQ(r.pendingBatch().size(), 3u);
    // The batch replaces the playlist, playback starts at index 0, the timer stops and the window
    // is brought to front once.
    expire(r);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].index, 0);
    EXPECT_EQ(started[0].playlist, (std::vector<std::string>{f("b.mp3"), f("c.mp3"), f("d.mp3")}));
    EXPECT_FALSE(timerRunning);
    EXPECT_TRUE(r.pendingBatch().empty());
    EXPECT_EQ(broughtToFront, 1);
}

TEST_F(HandOver, AnEmptyPlaylistAtStartWaitsForTheBatch) {
    // With an empty playlist, even a file 50 ms after start waits for the batch instead of being
    // appended.
    tav::HandOverReceiver r(playlist, settings, hooks());
    r.markStart();
    now += 50;
    r.receive(1, f("a.mp3"));
    EXPECT_TRUE(playlist.entries.empty());
    expire(r);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].playlist, (std::vector<std::string>{f("a.mp3")}));
}

TEST_F(HandOver, WithoutBatchDelayEachFileReplacesThePlaylist) {
    // DisableBatchDelay: each file sets a 0 ms timer and becomes a batch of its own, even 10 ms
    // after start.
    settings.advanced.DisableBatchDelay = true;
    playlist.entries = {f("a.mp3")};
    tav::HandOverReceiver r(playlist, settings, hooks());
    r.markStart();
    now += 10;  // even right after start
    for (const char* name : {"b.mp3", "c.mp3", "d.mp3"}) {
        r.receive(2, f(name));
        expire(r);
        now += 5;
    }
    EXPECT_EQ(timer, (std::vector<int>{0, 0, 0}));
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[0].playlist, (std::vector<std::string>{f("b.mp3")}));
    EXPECT_EQ(started[2].playlist, (std::vector<std::string>{f("d.mp3")}));
    EXPECT_EQ(playlist.entries, (std::vector<std::string>{f("d.mp3")}));
}

TEST_F(HandOver, UnusableMessagesAreIgnored) {
    tav::HandOverReceiver r(playlist, settings, hooks());
    r.markStart();
    now += 1000;
    // A first argument of 0 or 3, a missing file and an empty path are each refused: still 1 is
    // returned, but no timer starts.
    EXPECT_EQ(r.receive(0, f("a.mp3")), 1);
    EXPECT_EQ(r.receive(3, f("a.mp3")), 1);
    EXPECT_EQ(r.receive(1, f("missing.mp3")), 1);
    EXPECT_EQ(r.receive(1, ""), 1);
    EXPECT_TRUE(timer.empty());
    EXPECT_TRUE(r.pendingBatch().empty());
    r.applyBatch();  // an empty batch starts nothing
    EXPECT_TRUE(started.empty());
}

TEST_F(HandOver, OneFileWithLoadFolderBringsItsFolderAndPlaysThatFile) {
    // LoadFolder with a single file brings the whole folder, sorted, and starts at that file:
    // c.mp3 is index 2.
    settings.playback.LoadFolder = true;
    playlist.entries = {f("a.mp3")};
    playlist.current = 0;
    tav::HandOverReceiver r(playlist, settings, hooks());
    r.markStart();
    now += 1000;
    r.receive(1, f("c.mp3"));
    expire(r);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].index, 2);
    EXPECT_EQ(started[0].playlist, (std::vector<std::string>{f("a.mp3"), f("b.mp3"), f("c.mp3"), f("d.mp3")}));
    // A replaced playlist has no current entry: nothing is saved for the old one.
    EXPECT_EQ(playlist.current, -1);
}

TEST_F(HandOver, APlaylistFileContributesItsEntries) {
    tavtest::WriteFile(f("list.m3u"), "#EXTM3U\nd.mp3\nhttp://127.0.0.1:9/radio\n");
    // The batch holds two entries, so LoadFolder does not apply; the list's entries come first,
    // then a.mp3.
    settings.playback.LoadFolder = true;  // two entries: no folder loading
    tav::HandOverReceiver r(playlist, settings, hooks());
    r.markStart();
    now += 1000;
    r.receive(1, f("list.m3u"));
    r.receive(2, f("a.mp3"));
    expire(r);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].index, 0);
    EXPECT_EQ(started[0].playlist, (std::vector<std::string>{f("d.mp3"), "http://127.0.0.1:9/radio", f("a.mp3")}));
}

TEST_F(HandOver, BringToFrontOnlyWhenSet) {
    settings.playback.BringToFront = false;
    tav::HandOverReceiver r(playlist, settings, hooks());
    r.markStart();
    now += 1000;
    r.receive(1, f("a.mp3"));
    expire(r);
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(broughtToFront, 0);
}

TEST_F(HandOver, TheTickCountMayWrapAround) {
    // 0xFFFFFF00 is 256 ms before the wrap; 0x40 adds 64, making 320 ms, outside 300, so the timer
    // starts.
    now = 0xFFFFFF00u;
    playlist.entries = {f("a.mp3")};
    tav::HandOverReceiver r(playlist, settings, hooks());
    r.markStart();
    now = 0x40;  // 320 ms later across the wrap
    r.receive(1, f("b.mp3"));
    EXPECT_EQ(timer, (std::vector<int>{300}));
    tav::HandOverReceiver early(playlist, settings, hooks());
    now = 0xFFFFFF00u;
    early.markStart();
    // 256 + 16 = 272 ms, inside 300, so c.mp3 is appended; the first receiver's pending batch has
    // not changed the playlist.
    now = 0x10;  // 272 ms later
    early.receive(1, f("c.mp3"));
    EXPECT_EQ(playlist.entries, (std::vector<std::string>{f("a.mp3"), f("c.mp3")}));
}

TEST_F(HandOver, APlaylistFileWithNothingPlayableIsSaidAndChangesNothing) {
    tavtest::SpokenTexts speech;
    tavtest::RecordingPoster poster;
    tavtest::ScopedPoster scopedPoster(&poster);
    // Speech goes to the capture; drain flushes the queue before the check, and shutdown with
    // setOutput(nullptr) resets the shared queue for other tests.
    tav::AnnouncementQueue::instance().setOutput(&speech);
    tav::AnnouncementQueue::instance().init();
    tavtest::WriteFile(f("empty.m3u"), "#EXTM3U\n# nothing else\n");
    playlist.entries = {f("a.mp3")};
    playlist.current = 0;
    tav::HandOverReceiver r(playlist, settings, hooks());
    r.markStart();
    now += 5000;
    // The empty list is accepted, but nothing is playable: nothing starts, the playlist stays, and
    // one announcement is spoken.
    EXPECT_EQ(r.receive(1, f("empty.m3u")), 1);
    expire(r);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(playlist.entries, std::vector<std::string>{f("a.mp3")});
    tav::AnnouncementQueue::instance().drain();
    ASSERT_EQ(speech.said.size(), 1u);
    EXPECT_EQ(speech.said[0].text, "The playlist file holds no playable entries");
    tav::AnnouncementQueue::instance().shutdown();
    tav::AnnouncementQueue::instance().setOutput(nullptr);
}

}  // namespace
