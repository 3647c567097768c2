// Bookmarks without the window: the M key's result and its words, the
// dialog's lists and deletions, and the jump into the playlist or beyond it.
#include "DbTestUtil.h"
#include "Player.h"
#include "playback/AudioBackend.h"
#include "controls/Seeking.h"
#include "controls/Transport.h"
#include "playlist/Bookmarks.h"
#include "playlist/Navigation.h"
#include "playlist/Playlist.h"
#include "speech/AnnouncementQueue.h"

namespace {

using namespace tavtest;

// Makes three tone files once for the whole suite in a shared temporary folder. Each test then
// starts with the offline player running and the database open.
class Bookmarks : public DatabaseTest {
protected:
    static void SetUpTestSuite() {
        media_ = new TempDir();
        for (const char* name : {"a.flac", "b.flac", "c.flac"})
            ASSERT_TRUE(MakeTone(media_->file(name), 440, 60, {}, 8000, 1));
    }
    static void TearDownTestSuite() { delete media_; }
    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_TRUE(player.started());
        ASSERT_TRUE(open());
    }
    static std::string File(const char* name) { return media_->file(name); }
    // Counts the playlist-changed messages the player has posted so far.
    int playlistChanges() { return player.poster.count(tav::kMsgPlaylistChanged); }

    static TempDir* media_;
    OfflinePlayer player;
    // The global playlist, which the tests edit directly.
    tav::Playlist& pl = tav::ThePlaylist();
};
TempDir* Bookmarks::media_ = nullptr;

TEST_F(Bookmarks, TheKeyMarksTheCurrentPlaceAndSaysWhatHappened) {
    // With no current entry nothing is spoken and nothing is stored.
    tav::AddBookmarkHere(CurrentCore());
    EXPECT_TRUE(player.spoken().empty()) << "no current entry: nothing happens";
    EXPECT_TRUE(tav::ListBookmarks().empty());

    pl.entries = {File("a.flac")};
    tav::StartTrack(CurrentCore(), 0, true);
    CurrentPlayer().seekTo(42.5);
    tav::AddBookmarkHere(CurrentCore());
    EXPECT_EQ(player.spoken(), std::vector<std::string>{"Bookmark added"});
    // The confirmation shows in spoken() while speech.said stays empty.
    EXPECT_TRUE(player.speech.said.empty());
    const std::vector<tav::Bookmark> list = tav::ListBookmarks();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, File("a.flac"));
    EXPECT_NEAR(list[0].position, 42.5, 0.05);

    tav::CloseDatabase();
    // With the database closed the failure goes through the announcement queue: it is drained
    // before clearing so older speech is not counted, and drained again to deliver the new
    // message, which interrupts.
    tav::AnnouncementQueue::instance().drain();
    player.speech.said.clear();
    tav::AddBookmarkHere(CurrentCore());
    tav::AnnouncementQueue::instance().drain();
    ASSERT_EQ(player.speech.said.size(), 1u);
    EXPECT_EQ(player.speech.said[0].text, "Bookmark not saved");
    EXPECT_TRUE(player.speech.said[0].interrupt);
}

// Builds a bookmark as the chooser lists it, with the display text BookmarkDisplayText makes and 0
// as its last field.
tav::Bookmark Mark(int id, const std::string& path, double at) {
    return tav::Bookmark{id, path, at, tav::BookmarkDisplayText(path, at), 0};
}

TEST_F(Bookmarks, TheDialogListsTheCurrentFileOrAll) {
    tav::AddBookmark("/m/a.mp3", 10);
    const int b1 = tav::AddBookmark("/m/b.mp3", 20);
    tav::AddBookmark("/m/a.mp3", 30);
    tav::BookmarkChooser chooser("/m/a.mp3", tav::ListBookmarks());
    EXPECT_FALSE(chooser.showsAll());
    // Only the current file's bookmarks are shown, the later-added 0:30 one first.
    EXPECT_EQ(chooser.lines(), (std::vector<std::string>{"a.mp3 @ 0:30", "a.mp3 @ 0:10"}));
    chooser.setShowAll(true);
    EXPECT_EQ(chooser.lines(), (std::vector<std::string>{"a.mp3 @ 0:30", "b.mp3 @ 0:20", "a.mp3 @ 0:10"}));
    // at() indexes the shown lines and gives null outside 0 to size-1.
    ASSERT_NE(chooser.at(1), nullptr);
    EXPECT_EQ(chooser.at(1)->id, b1);
    EXPECT_EQ(chooser.at(3), nullptr);
    EXPECT_EQ(chooser.at(-1), nullptr);
    // A file differing only in letter case is another file here.
    tav::BookmarkChooser other("/m/A.mp3", tav::ListBookmarks());
    EXPECT_TRUE(other.lines().empty());

    // No current file: all bookmarks; "Current file" then shows none.
    tav::BookmarkChooser none("", tav::ListBookmarks());
    EXPECT_TRUE(none.showsAll());
    EXPECT_EQ(none.shown().size(), 3u);
    none.setShowAll(false);
    EXPECT_TRUE(none.lines().empty());
}

TEST_F(Bookmarks, DeletingSelectsTheNextLineOrTheNewLastOne) {
    for (double at : {1.0, 2.0, 3.0, 4.0}) ASSERT_GE(tav::AddBookmark("/m/a.mp3", at), 0);
    tav::BookmarkChooser chooser("/m/a.mp3", tav::ListBookmarks());  // 4 3 2 1
    EXPECT_EQ(chooser.remove(1), 1) << "the line that moved up";
    EXPECT_EQ(chooser.lines(), (std::vector<std::string>{"a.mp3 @ 0:04", "a.mp3 @ 0:02", "a.mp3 @ 0:01"}));
    // Removing the last of three lines selects the new last, index 1. An index past the end gives
    // nullopt, and removing the only line gives -1.
    EXPECT_EQ(chooser.remove(2), 1) << "the last line: the new last one";
    EXPECT_EQ(chooser.remove(5), std::nullopt) << "no such line";
    EXPECT_EQ(chooser.remove(0), 0);
    EXPECT_EQ(chooser.remove(0), -1) << "the only line: none is left";
    EXPECT_TRUE(chooser.lines().empty());
    EXPECT_TRUE(tav::ListBookmarks().empty());
    chooser.setShowAll(true);
    EXPECT_TRUE(chooser.lines().empty()) << "gone from the full list too";

    // A row the database keeps stays in the list.
    ASSERT_GE(tav::AddBookmark("/m/a.mp3", 5), 0);
    tav::BookmarkChooser kept("/m/a.mp3", tav::ListBookmarks());
    // With the database closed the row cannot be deleted, so remove gives nullopt and the line
    // stays.
    tav::CloseDatabase();
    EXPECT_EQ(kept.remove(0), std::nullopt);
    EXPECT_EQ(kept.lines().size(), 1u);
}

TEST_F(Bookmarks, AJumpSwitchesWithinThePlaylistOrOpensTheFileAlone) {
    pl.entries = {File("a.flac"), File("b.flac")};
    tav::StartTrack(CurrentCore(), 0, true);
    CurrentPlayer().seekTo(5);

    // Another entry of the playlist: switched to, then seeked.
    EXPECT_TRUE(tav::OpenBookmark(CurrentCore(), Mark(1, File("b.flac"), 33)));
    EXPECT_EQ(pl.current, 1);
    EXPECT_EQ(pl.entries.size(), 2u);
    EXPECT_NEAR(CurrentPlayer().position(), 33, 0.05);

    // The current file: only seeked, not started again.
    const int changes = playlistChanges();
    EXPECT_TRUE(tav::OpenBookmark(CurrentCore(), Mark(2, File("b.flac"), 12)));
    EXPECT_EQ(playlistChanges(), changes);
    EXPECT_NEAR(CurrentPlayer().position(), 12, 0.05);

    // A file outside the playlist becomes its only entry.
    EXPECT_TRUE(tav::OpenBookmark(CurrentCore(), Mark(3, File("c.flac"), 50)));
    EXPECT_EQ(pl.entries, std::vector<std::string>{File("c.flac")});
    EXPECT_EQ(pl.current, 0);
    EXPECT_NEAR(CurrentPlayer().position(), 50, 0.05);

    // A file that is gone: the transport reports it; nothing is seeked.
    pl.entries = {File("a.flac"), File("gone.flac"), File("b.flac")};
    tav::StartTrack(CurrentCore(), 0, true);
    // A missing entry fails, and playback moves on to the next entry at its start.
    EXPECT_FALSE(tav::OpenBookmark(CurrentCore(), Mark(4, File("gone.flac"), 20)));
    EXPECT_LT(CurrentPlayer().position(), 1.0) << "the next entry plays from its start";
    EXPECT_FALSE(tav::OpenBookmark(CurrentCore(), Mark(5, File("gone-too.flac"), 20)));
    // Across the two failed jumps exactly one message box was shown.
    EXPECT_EQ(player.ui.boxes.size(), 1u);
}

}  // namespace
