// Saving the playlist at exit and restoring it at start.
#include <optional>
#include <string>
#include <vector>

#include "StorageTestUtil.h"
#include "platform/Ui.h"
#include "playback/Player.h"
#include "playback/PlaybackSession.h"
#include "TestState.h"

namespace {


// Fixture that swaps the playlist's media hooks for lambdas, so each test can see what a save or
// restore asked of the player.
class PlaylistState : public tavtest::StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        tav::PlaylistMedia m;
        // Each open appends its location to opened and answers with openSucceeds as it stands at
        // call time, so a loop can change the answer between LoadState calls without a new SetUp.
        m.open = [this](const std::string& location) {
            opened.push_back(location);
            return openSucceeds;
        };
        m.hasKnownLength = [this] { return knownLength; };
        // seekedTo stays empty until a seek arrives, which lets a test tell "never seeked" apart
        // from a seek to 0.0.
        m.seek = [this](double seconds) { seekedTo = seconds; };
        // SaveState takes the position through this hook; for example, 12.5 is written as
        // "LastPosition=12.50".
        m.position = [this] { return position; };
        media_ = m;
    }

    std::vector<std::string> opened;
    std::optional<double> seekedTo;
    bool openSucceeds = true;
    bool knownLength = true;
    double position = 0.0;
};

TEST_F(PlaylistState, SaveWithRememberState) {
    // The old file holds four tracks and the new playlist three, and the expected text has no
    // Track3, so saving replaces the whole [Playlist] section instead of merging keys into it.
    writeIni("[Playlist]\nTrack0=/old/0.mp3\nTrack1=/old/1.mp3\nTrack2=/old/2.mp3\nTrack3=/old/3.mp3\n");
    tav::Settings().playback.RememberState = true;
    tav::ThePlaylist().entries = {"/m/a.mp3", "http://radio.example/stream", "/m/c.flac"};
    tav::ThePlaylist().current = 1;
    position = 12.5;
    ASSERT_TRUE(SaveState());
    // [Playlist] keeps its place at the top of the file, and the new [State] section follows it
    // after a blank line; LastFile repeats the current entry, here index 1.
    EXPECT_EQ(readIni(),
              "[Playlist]\n"
              "Track0=/m/a.mp3\n"
              "Track1=http://radio.example/stream\n"
              "Track2=/m/c.flac\n"
              "\n[State]\n"
              "TrackCount=3\n"
              "CurrentTrack=1\n"
              "LastFile=http://radio.example/stream\n"
              "LastPosition=12.50\n");
}

TEST_F(PlaylistState, SaveWithoutACurrentEntry) {
    tav::Settings().playback.RememberState = true;
    tav::ThePlaylist().entries = {"/m/a.mp3"};
    // current is left unset, so the hook's 40.0 is not written: with no current entry the saved
    // position is 0, and LastFile is written as an empty value (the "missing" fallback shows the
    // key exists).
    position = 40.0;
    ASSERT_TRUE(SaveState());
    const tav::IniFile ini = loadIni();
    EXPECT_EQ(ini.getString("State", "CurrentTrack"), "-1");
    EXPECT_TRUE(ini.hasKey("State", "LastFile"));
    EXPECT_EQ(ini.getString("State", "LastFile", "missing"), "");
    EXPECT_EQ(ini.getString("State", "LastPosition"), "0");
}

TEST_F(PlaylistState, SaveWithoutRememberStateKeepsNothing) {
    writeIni("[State]\nTrackCount=2\nCurrentTrack=1\nLastFile=/m/b.mp3\nLastPosition=3.00\n"
             "[Playlist]\nTrack0=/m/a.mp3\nTrack1=/m/b.mp3\n");
    tav::ThePlaylist().entries = {"/m/a.mp3", "/m/b.mp3"};
    tav::ThePlaylist().current = 1;
    ASSERT_TRUE(SaveState());
    // Without RememberState the save keeps the section order but writes zeroed [State] values and
    // an empty [Playlist] section, so nothing from the old playlist survives.
    EXPECT_EQ(readIni(), "[State]\nTrackCount=0\nCurrentTrack=0\nLastFile=\nLastPosition=0\n\n[Playlist]\n");
}

TEST_F(PlaylistState, RestoreChoosesEntries) {
    struct Case {
        const char* name;
        std::string ini;
        std::vector<std::string> entries;
        int current;
    };
    // The cases cover these rules: a CurrentTrack outside the list or negative falls back to 0;
    // empty values are dropped, and CurrentTrack indexes the list that is left (2 picks "/d");
    // only TrackCount entries are read; with no count, LastFile becomes the only entry; "track1"
    // in lower case still matches; and with an INT_MAX count, Track9 is read but Track09 is not
    // taken for index 9.
    const Case cases[] = {
        {"current 1 of 3", "[State]\nTrackCount=3\nCurrentTrack=1\n[Playlist]\nTrack0=/a\nTrack1=/b\nTrack2=/c\n",
         {"/a", "/b", "/c"}, 1},
        {"current 7 of 3", "[State]\nTrackCount=3\nCurrentTrack=7\n[Playlist]\nTrack0=/a\nTrack1=/b\nTrack2=/c\n",
         {"/a", "/b", "/c"}, 0},
        {"current -1", "[State]\nTrackCount=2\nCurrentTrack=-1\n[Playlist]\nTrack0=/a\nTrack1=/b\n", {"/a", "/b"}, 0},
        {"empty values skipped, index into what is left",
         "[State]\nTrackCount=4\nCurrentTrack=2\n[Playlist]\nTrack0=/a\nTrack1=\nTrack2=/c\nTrack3=/d\n",
         {"/a", "/c", "/d"}, 2},
        {"only TrackCount keys", "[State]\nTrackCount=1\n[Playlist]\nTrack0=/a\nTrack1=/b\n", {"/a"}, 0},
        {"no count, only LastFile", "[State]\nTrackCount=0\nLastFile=/m/last.mp3\n[Playlist]\nTrack0=/a\n",
         {"/m/last.mp3"}, 0},
        {"keys out of order", "[State]\nTrackCount=3\nCurrentTrack=2\n[Playlist]\nTrack2=/c\nTrack0=/a\ntrack1=/b\n",
         {"/a", "/b", "/c"}, 2},
        {"a huge count", "[State]\nTrackCount=2147483647\n[Playlist]\nTrack0=/a\nTrack9=/j\nTrack09=/x\n",
         {"/a", "/j"}, 0},
    };
    tav::Settings().playback.RememberState = true;
    for (const Case& c : cases) {
        writeIni(c.ini);
        // The fixture lives across the loop, so opens from the previous case must not count toward
        // this one.
        opened.clear();
        LoadState();
        EXPECT_EQ(tav::ThePlaylist().entries, c.entries) << c.name;
        EXPECT_EQ(tav::ThePlaylist().current, c.current) << c.name;
        // A restore opens exactly one entry, the one at current.
        EXPECT_EQ(opened, std::vector<std::string>{c.entries[static_cast<size_t>(c.current)]}) << c.name;
    }
}

TEST_F(PlaylistState, NothingToRestore) {
    tav::Settings().playback.RememberState = true;
    tav::ThePlaylist().entries = {"/stale"};
    // With a count of 0 and an empty LastFile, the restore clears the stale playlist, sets current
    // to -1 and opens nothing.
    writeIni("[State]\nTrackCount=0\nLastFile=\n");
    LoadState();
    EXPECT_TRUE(tav::ThePlaylist().entries.empty());
    EXPECT_EQ(tav::ThePlaylist().current, -1);
    EXPECT_TRUE(opened.empty());
}

TEST_F(PlaylistState, RestoreNeedsRememberState) {
    // RememberState is left at its default here, so LoadState must keep the playlist given on the
    // command line.
    writeIni("[State]\nTrackCount=1\nLastPosition=5\n[Playlist]\nTrack0=/a\n");
    tav::ThePlaylist().entries = {"/cmdline.mp3"};
    LoadState();
    EXPECT_EQ(tav::ThePlaylist().entries, std::vector<std::string>{"/cmdline.mp3"});
    EXPECT_TRUE(opened.empty());
}

TEST_F(PlaylistState, SeekAfterRestore) {
    struct Case {
        const char* name;
        const char* lastPosition;  // nullptr: no key
        bool openSucceeds, knownLength;
        std::optional<double> seek;
    };
    // A seek happens only when the open succeeds, the media reports a known length, and
    // LastPosition parses to a number above zero.
    const Case cases[] = {
        {"position of a file", "12.5", true, true, 12.5},
        {"live stream", "12.5", true, false, std::nullopt},
        {"open failed", "12.5", false, true, std::nullopt},
        {"zero", "0", true, true, std::nullopt},
        {"negative", "-4", true, true, std::nullopt},
        {"missing", nullptr, true, true, std::nullopt},
        {"not a number", "soon", true, true, std::nullopt},
    };
    tav::Settings().playback.RememberState = true;
    for (const Case& c : cases) {
        // TrackCount=0 makes LastFile the single entry that gets opened.
        std::string text = "[State]\nTrackCount=0\nLastFile=/m/last.mp3\n";
        if (c.lastPosition) text += std::string("LastPosition=") + c.lastPosition + "\n";
        writeIni(text);
        openSucceeds = c.openSucceeds;
        knownLength = c.knownLength;
        // Cleared so that a case expecting no seek is not judged by the previous case's value.
        seekedTo.reset();
        LoadState();
        EXPECT_EQ(seekedTo, c.seek) << c.name;
    }
}

TEST_F(PlaylistState, SaveThenRestore) {
    tav::Settings().playback.RememberState = true;
    tav::ThePlaylist().entries = {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"};
    tav::ThePlaylist().current = 1;
    position = 12.5;
    ASSERT_TRUE(SaveState());
    // The settings must be saved too: after Settings is reset to defaults, RememberState comes
    // back only through LoadSettings, and without it LoadState would restore nothing.
    ASSERT_TRUE(tav::SaveSettings(tav::Settings(), tav::ThePlayerState(), dsp_, tav::TheRecentFiles().entries));

    tav::ThePlaylist() = tav::Playlist{};
    tav::Settings() = tav::AppSettings{};
    tav::LoadSettings(tav::Settings(), tav::ThePlayerState());
    LoadState();
    EXPECT_EQ(tav::ThePlaylist().entries.size(), 3u);
    EXPECT_EQ(opened, std::vector<std::string>{"/m/b.mp3"});
    EXPECT_EQ(seekedTo, 12.5);
}

}  // namespace

namespace {

// Counts message boxes and answers OK at once, so an open that fails reports its error without
// waiting for a user.
class SilentUi final : public tav::UiServices {
public:
    int boxes = 0;
    int messageBox(const std::string&, const std::string&, tav::BoxIcon, tav::BoxButtons) override {
        ++boxes;
        return tav::kBoxOk;
    }
};

// The real opening and seeking path, on the engine's "No sound" device (the
// position only moves when the mix is pulled, so it stays where the seek put it).
class PlaylistRestoreWithEngine : public tavtest::StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        tav::SetUiServices(&ui_);
        // media_ now takes the real player's hooks, so LoadState opens and seeks through the
        // player.
        media_ = tav::MediaOf(player_);
        ASSERT_TRUE(player_.audio().startWithoutOutput());
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp: the audio stops before the UI services are
        // cleared.
        player_.audio().shutdown();
        tav::SetUiServices(nullptr);
        StorageTest::TearDown();
    }
    SilentUi ui_;
    tav::Player player_{tav::Settings()};
};

TEST_F(PlaylistRestoreWithEngine, OpensTheSavedEntryAtTheSavedPosition) {
    const std::string a = dir_.file("a.wav"), b = dir_.file("b.wav");
    ASSERT_TRUE(tavtest::MakeTone(a, 440, 3));
    ASSERT_TRUE(tavtest::MakeTone(b, 660, 20));
    tav::Settings().playback.RememberState = true;
    writeIni("[State]\nTrackCount=2\nCurrentTrack=1\nLastPosition=12.5\n[Playlist]\nTrack0=" + a +
             "\nTrack1=" + b + "\n");
    LoadState();
    EXPECT_EQ(tav::ThePlaylist().current, 1);
    // A non-zero playStream shows that the open succeeded before the test checks the position.
    ASSERT_NE(player_.session().playStream, 0u);
    EXPECT_NEAR(player_.position(), 12.5, 0.05);

    // And the exit writes that position back.
    ASSERT_TRUE(SaveState());
    EXPECT_EQ(loadIni().getString("State", "LastPosition"), "12.50");
    EXPECT_EQ(loadIni().getString("State", "LastFile"), b);
}

TEST_F(PlaylistRestoreWithEngine, AMissingFileIsNotSeeked) {
    tav::Settings().playback.RememberState = true;
    // The file does not exist: the entry is still listed, but no stream opens, no seek happens,
    // and one message box appears.
    writeIni("[State]\nTrackCount=0\nLastFile=" + dir_.file("gone.mp3") + "\nLastPosition=12.5\n");
    LoadState();
    EXPECT_EQ(tav::ThePlaylist().entries.size(), 1u);
    EXPECT_EQ(player_.session().playStream, 0u);
    EXPECT_EQ(ui_.boxes, 1);  // the opening code's own report
}

}  // namespace
