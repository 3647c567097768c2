// Add Folder's two spoken results, and the scan on its own thread reaching
// the UI thread through a posted message.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "PlaylistTestUtil.h"
#include "Player.h"
#include "app/AppTestUtil.h"
#include "platform/UiThread.h"
#include "playlist/AddFolder.h"
#include "playlist/Core.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"

namespace {

using pltest::Put;
using pltest::Relative;
using pltest::Strings;

// The fixture points the poster, UI services and announcement queue output at test doubles.
// TearDown stops any scan first and then undoes the setup in reverse order.
class AddFolder : public ::testing::Test {
protected:
    void SetUp() override {
        tav::SetPoster(&poster);
        tav::SetUiServices(&ui);
        queue().setOutput(&speech);
        queue().init();
    }
    void TearDown() override {
        tav::StopFolderScan();
        queue().shutdown();
        queue().setOutput(nullptr);
        tav::SetUiServices(nullptr);
        tav::SetPoster(nullptr);
    }
    static tav::AnnouncementQueue& queue() { return tav::AnnouncementQueue::instance(); }

    // Runs what was posted, as the main window does; returns the texts said.
    Strings pump() {
        // Posted messages are run on the test thread. An announce message drains the queue, and a
        // call-on-UI message runs its function. any_cast on a pointer gives null for another
        // payload type, so such messages are skipped.
        for (const tav::PostedMessage& m : poster.take()) {
            if (m.id == tav::kMsgAnnounce) queue().drain();
            if (m.id == tav::kMsgCallOnUi)
                if (const auto* fn = std::any_cast<std::function<void()>>(&m.payload)) (*fn)();
        }
        queue().drain();
        Strings said;
        for (const auto& u : speech.said) {
            // Every result announcement is expected to interrupt earlier speech.
            EXPECT_TRUE(u.interrupt) << u.text;
            said.push_back(u.text);
        }
        speech.said.clear();
        return said;
    }

    // Waits (bounded) for the scan's result to be spoken.
    Strings waitForSpeech() {
        Strings said;
        // Polls every 10 ms for up to 1000 rounds, about ten seconds, and stops as soon as
        // anything is said.
        for (int i = 0; i < 1000 && said.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            said = pump();
        }
        return said;
    }

    tavtest::TempDir dir;
    tavtest::TestLogCapture log{dir};
    tavtest::QueuePoster poster;
    tavtest::SpokenTexts speech;
    tavtest::RecordingUi ui;
    tav::Core core;
};

TEST_F(AddFolder, AFolderWithoutAudioSaysSoAndKeepsThePlaylist) {
    Put(dir, "docs/readme.txt");
    Put(dir, "docs/sub/cover.jpg");
    core.playlist.entries = {"/kept.mp3"};
    core.playlist.current = 0;
    // The folder holds only a text file and an image, so nothing is collected. The playlist and
    // current index stay as they were.
    tav::FinishAddFolder(core, tav::CollectFolder(dir.file("docs")));
    EXPECT_EQ(pump(), Strings{"No audio files found"});
    EXPECT_EQ(core.playlist.entries, Strings{"/kept.mp3"});
    EXPECT_EQ(core.playlist.current, 0);
    // The log records StartTrack calls, so an empty log means no track was started.
    EXPECT_TRUE(log.lines().empty()) << "nothing starts";
}

TEST_F(AddFolder, TheFilesReplaceThePlaylistTheFirstStartsAndTheCountIsSpoken) {
    Put(dir, "album/track10.mp3");
    Put(dir, "album/track2.mp3");
    Put(dir, "album/Bonus/extra.ogg");
    Put(dir, "album/booklet.pdf");
    core.playlist.entries = {"/old.mp3", "/older.mp3"};
    // The PDF is left out, and the three audio files land in the order listed below, track2 before
    // track10.
    tav::StartAddFolderScan(core, dir.file("album"));
    const Strings said = waitForSpeech();
    ASSERT_FALSE(said.empty()) << "the scan's result arrives";
    EXPECT_EQ(said.back(), "3 files loaded");
    const Strings files = {"album/Bonus/extra.ogg", "album/track2.mp3", "album/track10.mp3"};
    EXPECT_EQ(Relative(dir, core.playlist.entries), files);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().front(), "starttrack\t0\t" + dir.file(files[0]) + "\t" + dir.file(files[1]) + "\t" + dir.file(files[2]));
}

// Two scans started back to back produce one announcement, and the playlist comes from the second
// folder only.
TEST_F(AddFolder, OnlyTheNewestScanCounts) {
    Put(dir, "first/a.mp3");
    Put(dir, "second/b.mp3");
    Put(dir, "second/c.mp3");
    tav::StartAddFolderScan(core, dir.file("first"));
    tav::StartAddFolderScan(core, dir.file("second"));
    const Strings said = waitForSpeech();
    EXPECT_EQ(said, Strings{"2 files loaded"});
    EXPECT_EQ(Relative(dir, core.playlist.entries), (Strings{"second/b.mp3", "second/c.mp3"}));
}

}  // namespace
