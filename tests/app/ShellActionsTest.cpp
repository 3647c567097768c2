// What Open URL, Open and the recent files do to the playlist.
#include <gtest/gtest.h>

#include "Player.h"

#include "AppTestUtil.h"
#include "app/ShellActions.h"
#include "playlist/OpenEntries.h"
#include "playlist/Core.h"
#include "playlist/Playlist.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"

namespace {


// SetUp gives the playlist, the recent files and the settings of core fresh default values;
// TearDown does the same again. The player commands each action sends are recorded in log.
class ShellActions : public ::testing::Test {
protected:
    void SetUp() override {
        core.playlist = tav::Playlist{};
        core.recent = tav::RecentFiles{};
        core.settings = tav::AppSettings{};
    }
    void TearDown() override { SetUp(); }

    tavtest::TempDir dir;
    // Each player command is recorded as one tab-separated line: "starttrack", the index to start
    // at, then every playlist entry.
    tavtest::TestLogCapture log{dir};
    tav::Core core;
};

TEST_F(ShellActions, AnAddressBecomesTheOnlyEntryAndPlays) {
    core.playlist.entries = {"/old/a.mp3", "/old/b.mp3"};
    core.playlist.current = 1;
    // The address replaces the whole playlist, and playback starts at index 0 whatever current was
    // before.
    tav::OpenUrlEntry(core, "http://127.0.0.1:1/stream");
    EXPECT_EQ(core.playlist.entries, (std::vector<std::string>{"http://127.0.0.1:1/stream"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"starttrack\t0\thttp://127.0.0.1:1/stream"}));
}

TEST_F(ShellActions, AnEmptyAddressChangesNothing) {
    core.playlist.entries = {"/old/a.mp3"};
    // An empty address sends no player command and leaves the playlist as it was.
    tav::OpenUrlEntry(core, "");
    EXPECT_EQ(core.playlist.entries, (std::vector<std::string>{"/old/a.mp3"}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ShellActions, ARecentEntryReplacesThePlaylist) {
    core.recent.entries = {"/m/new.mp3", "/m/older.mp3"};
    core.playlist.entries = {"/x.mp3"};
    // The recent list has 2 entries, so 5 and -1 are out of range and ignored.
    tav::OpenRecentEntry(core, 5);  // past the list
    tav::OpenRecentEntry(core, -1);
    EXPECT_EQ(core.playlist.entries, (std::vector<std::string>{"/x.mp3"}));
    // Only the chosen entry is loaded, not the whole recent list.
    tav::OpenRecentEntry(core, 1);
    EXPECT_EQ(core.playlist.entries, (std::vector<std::string>{"/m/older.mp3"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"starttrack\t0\t/m/older.mp3"}));
}

TEST_F(ShellActions, ChosenFilesReplaceThePlaylistInOrder) {
    core.playlist.entries = {"/x.mp3"};
    tav::OpenChosenFiles(core, {"/m/1.mp3", "/m/2.ogg", "/m/3.flac"});
    EXPECT_EQ(core.playlist.entries, (std::vector<std::string>{"/m/1.mp3", "/m/2.ogg", "/m/3.flac"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"starttrack\t0\t/m/1.mp3\t/m/2.ogg\t/m/3.flac"}));
    // Only the size is checked here: the three files from the last call stay.
    tav::OpenChosenFiles(core, {});  // cancelled: nothing happens
    EXPECT_EQ(core.playlist.size(), 3);
}

TEST_F(ShellActions, ClipboardTextPrefillsOnlyWebAddresses) {
    struct Case {
        const char* text;
        bool prefill;
    };
    const Case cases[] = {
        {"http://radio.example/stream", true}, {"HTTPS://Radio.Example/x", true}, {"https://", true},
        {"ftp://files.example/a.mp3", false},  {" http://x", false},             {"/home/me/a.mp3", false},
        {"", false},                           {"http:/x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(tav::IsUrlPrefill(c.text), c.prefill) << c.text;
}

TEST_F(ShellActions, ChosenPlaylistsContributeTheirEntriesInOrder) {
    // The m3u entries are relative, so they resolve against the folder of the playlist file, as
    // dir.file("a.mp3") in the expected list shows.
    tavtest::WriteFile(dir.file("one.m3u"), "a.mp3\nb.mp3\n");
    tavtest::WriteFile(dir.file("two.pls"), "[playlist]\nFile1=http://127.0.0.1:1/x\n");
    core.settings.playback.LoadFolder = true;  // several files: no folder loading
    tav::OpenChosenFiles(core, {dir.file("one.m3u"), dir.file("two.pls"), "/m/c.mp3"});
    // Each chosen file adds its entries in the order of choice: two from one.m3u, one from
    // two.pls, then the plain file.
    const std::vector<std::string> expected = {dir.file("a.mp3"), dir.file("b.mp3"), "http://127.0.0.1:1/x", "/m/c.mp3"};
    EXPECT_EQ(core.playlist.entries, expected);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"starttrack\t0\t" + expected[0] + "\t" + expected[1] + "\t" +
                                                     expected[2] + "\t" + expected[3]}));
}

TEST_F(ShellActions, OneChosenFileWithLoadFolderStartsAtItsPlaceInItsFolder) {
    // The folder holds x.wav, a.mp3, notes.txt and list.m3u. Loading the folder of x.wav keeps
    // only a.mp3 and x.wav, in that order.
    for (const char* n : {"x.wav", "a.mp3", "notes.txt"}) tavtest::WriteFile(dir.file(n), "x");
    tavtest::WriteFile(dir.file("list.m3u"), "a.mp3\n");
    core.settings.playback.LoadFolder = true;
    tav::OpenChosenFiles(core, {dir.file("x.wav")});
    EXPECT_EQ(core.playlist.entries, (std::vector<std::string>{dir.file("a.mp3"), dir.file("x.wav")}));
    // A chosen playlist is its entries, with or without LoadFolder.
    tav::OpenChosenFiles(core, {dir.file("list.m3u")});
    EXPECT_EQ(core.playlist.entries, (std::vector<std::string>{dir.file("a.mp3")}));
    core.settings.playback.LoadFolder = false;
    tav::OpenChosenFiles(core, {dir.file("x.wav")});
    EXPECT_EQ(core.playlist.entries, (std::vector<std::string>{dir.file("x.wav")}));
    const std::vector<std::string> lines = log.lines();
    // Three opens, so three starttrack lines. The third is not checked.
    ASSERT_EQ(lines.size(), 3u);
    // Index 1 is where the chosen x.wav sits in its loaded folder.
    EXPECT_EQ(lines[0], "starttrack\t1\t" + dir.file("a.mp3") + "\t" + dir.file("x.wav"));
    EXPECT_EQ(lines[1], "starttrack\t0\t" + dir.file("a.mp3"));
}

TEST_F(ShellActions, APlaylistFileWithNothingPlayableKeepsThePlaylistAndSaysSo) {
    // The queue speaks into speech; it needs setOutput and init before use, and drain before the
    // check.
    tavtest::SpokenTexts speech;
    tavtest::RecordingPoster poster;
    tavtest::ScopedPoster scopedPoster(&poster);
    tav::AnnouncementQueue::instance().setOutput(&speech);
    tav::AnnouncementQueue::instance().init();
    // An empty list, and one of binary data whose "entries" are not there.
    tavtest::WriteFile(dir.file("empty.m3u"), "#EXTM3U\n");
    // sizeof minus 1 drops only the final terminator and keeps the embedded null bytes, which
    // std::string built from a bare char pointer would cut off at the first one.
    static const char kNoise[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\nname\n\xff\xd8\0";
    tavtest::WriteFile(dir.file("noise.m3u8"), std::string(kNoise, sizeof kNoise - 1));
    for (const char* name : {"empty.m3u", "noise.m3u8"}) {
        SCOPED_TRACE(name);
        speech.said.clear();
        core.playlist.entries = {"/old.mp3"};
        core.playlist.current = 0;
        tav::OpenChosenFiles(core, {dir.file(name)});
        // A failed playlist file changes neither the entries nor current, and sends no player
        // command.
        EXPECT_EQ(core.playlist.entries, std::vector<std::string>{"/old.mp3"});
        EXPECT_EQ(core.playlist.current, 0);
        EXPECT_TRUE(log.lines().empty());
        // Empties the queue into speech, so exactly one announcement is there to check.
        tav::AnnouncementQueue::instance().drain();
        ASSERT_EQ(speech.said.size(), 1u);
        EXPECT_EQ(speech.said[0].text, "The playlist file holds no playable entries");
    }
    // shutdown and setOutput(nullptr) make the queue stop pointing at speech, which goes out of
    // scope when the test ends.
    tav::AnnouncementQueue::instance().shutdown();
    tav::AnnouncementQueue::instance().setOutput(nullptr);
}

}  // namespace
