// The database operations against a real SQLite file: every table's add,
// list, update, delete and order, their failure values, and what a new file
// holds.
#include <ctime>

#include "platform/Paths.h"

#include "DbTestUtil.h"

namespace {

using namespace tav;
using tavtest::DatabaseTest;
using tavtest::RawDb;

// Projects each list onto its names so a whole order can be checked in one EXPECT_EQ. The
// overloads at 22 and 27 do the same for subscriptions and for song titles.
std::vector<std::string> Names(const std::vector<RadioFavorite>& list) {
    std::vector<std::string> out;
    for (const auto& f : list) out.push_back(f.name);
    return out;
}
std::vector<std::string> Names(const std::vector<PodcastSubscription>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.name);
    return out;
}
std::vector<std::string> Titles(const std::vector<SongHistoryEntry>& list) {
    std::vector<std::string> out;
    for (const auto& h : list) out.push_back(h.title);
    return out;
}

// Builds a timestamp from local wall-clock fields so the display texts, which print local time,
// show the same fields back. tm_year counts from 1900 and tm_mon from 0, so March 2025 becomes 125
// and 2. tm_isdst = -1 lets mktime work out daylight saving itself.
int64_t LocalTime(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

TEST_F(DatabaseTest, ANewFileGetsEveryTableAndColumnInWalMode) {
    ASSERT_TRUE(open());
    // A second open on an open connection must report success rather than fail or reopen with an
    // error.
    EXPECT_TRUE(open()) << "opening again while open succeeds";
    EXPECT_TRUE(DatabaseIsOpen());
    RawDb raw(dbPath());
    // Reads through a separate raw connection, so these values are what was written to the file,
    // not what the tested code reports.
    EXPECT_EQ(raw.value("PRAGMA journal_mode;"), "wal");
    EXPECT_EQ(raw.columns("file_positions"), (std::vector<std::string>{"path", "position", "last_updated"}));
    EXPECT_EQ(raw.columns("bookmarks"), (std::vector<std::string>{"id", "path", "position", "created"}));
    EXPECT_EQ(raw.columns("radio_favorites"), (std::vector<std::string>{"id", "name", "url", "created", "sort_order"}));
    EXPECT_EQ(raw.columns("podcast_subscriptions"),
              (std::vector<std::string>{"id", "name", "feed_url", "image_url", "last_updated", "sort_order"}));
    EXPECT_EQ(raw.columns("scheduled_events"),
              (std::vector<std::string>{"id", "name", "action", "source_type", "source_path", "radio_station_id",
                                        "scheduled_time", "repeat_type", "enabled", "last_run", "duration",
                                        "stop_action"}));
    EXPECT_EQ(raw.columns("song_history"), (std::vector<std::string>{"id", "title", "timestamp"}));
    // The migrations fail on a new file (their columns exist) and say nothing.
    CloseDatabase();
    EXPECT_FALSE(DatabaseIsOpen());
    ASSERT_TRUE(open());
    // The log sits in the state directory under XDG_STATE_HOME. No "DATABASE" text there after the
    // reopen means the second schema pass left no error lines.
    EXPECT_EQ(logText().find("DATABASE"), std::string::npos) << logText();
}

TEST_F(DatabaseTest, PositionsAreStoredPerPathAndOverwritten) {
    ASSERT_TRUE(open());
    // A path full of quotes, a semicolon and SQL text must come back unchanged and leave the table
    // standing, which the row count of 3 below also checks.
    const std::string path = "/music/it's \"quoted\"; DROP TABLE file_positions; --.mp3";
    EXPECT_EQ(LoadPosition(path), 0.0) << "never saved";
    // Taken before the saves so last_updated can be bracketed between this time and the time read
    // after.
    const int64_t before = std::time(nullptr);
    SavePosition(path, 240.5);
    // A second save for the same path replaces the first: four saves over three paths leave three
    // rows.
    SavePosition(path, 312.25);
    SavePosition("/music/Ünïcödé ♫.ogg", 61.0);
    SavePosition("http://radio.example/stream", 5.0);
    EXPECT_DOUBLE_EQ(LoadPosition(path), 312.25);
    EXPECT_DOUBLE_EQ(LoadPosition("/music/Ünïcödé ♫.ogg"), 61.0);
    EXPECT_DOUBLE_EQ(LoadPosition("http://radio.example/stream"), 5.0);
    // Differs only in the case of two letters. The lookup finds nothing and returns 0.0, the value
    // for a path never saved.
    EXPECT_EQ(LoadPosition("/music/ünïcödé ♫.ogg"), 0.0) << "paths compare exactly";
    RawDb raw(dbPath());
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM file_positions;"), "3");
    // The row is found by its position because the path itself is awkward to quote.
    const int64_t written = std::stoll(raw.value("SELECT last_updated FROM file_positions WHERE position = 312.25;"));
    EXPECT_GE(written, before);
    EXPECT_LE(written, std::time(nullptr));
}

TEST_F(DatabaseTest, BookmarksListNewestFirstWithTheirDisplayText) {
    ASSERT_TRUE(open());
    const int a = AddBookmark("/home/me/Talk.mp3", 3725.9);
    const int b = AddBookmark("/home/me/Book/Chapter 1.m4b", 59.9);
    const int c = AddBookmark("http://host/live/stream", 3600);
    // A non-negative id means success (-1 is the failure value, as the no-database test shows),
    // and each new bookmark gets a larger id.
    ASSERT_GE(a, 0);
    EXPECT_GT(b, a);
    EXPECT_GT(c, b);
    RawDb raw(dbPath());
    // An older bookmark made in another second: it sorts last whatever its id.
    const int d = AddBookmark("/old.mp3", 1);
    // exec returns "" on success. Moving created 1000 seconds back puts d, the largest id, last in
    // the list, so the listing orders by creation time. c, b, a come newest first whether or not
    // they share a second.
    ASSERT_EQ(raw.exec("UPDATE bookmarks SET created = created - 1000 WHERE id = " + std::to_string(d) + ";"), "");

    const std::vector<Bookmark> list = ListBookmarks();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].id, c);
    // A URL is shown whole. 3600 seconds is at least an hour, so hours appear: 1:00:00.
    EXPECT_EQ(list[0].display, "http://host/live/stream @ 1:00:00");
    EXPECT_EQ(list[1].id, b);
    EXPECT_EQ(list[1].path, "/home/me/Book/Chapter 1.m4b");
    EXPECT_DOUBLE_EQ(list[1].position, 59.9);
    // Only the name after the last slash is shown. 59.9 is under an hour, so it shows as m:ss with
    // the fraction dropped, giving 0:59.
    EXPECT_EQ(list[1].display, "Chapter 1.m4b @ 0:59");
    EXPECT_EQ(list[2].id, a);
    // 3725.9 seconds is 1 h 2 min 5.9 s. The fraction is cut off rather than rounded, so the
    // display is 1:02:05, not 1:02:06.
    EXPECT_EQ(list[2].display, "Talk.mp3 @ 1:02:05");
    EXPECT_EQ(list[3].id, d);
    EXPECT_GT(list[0].created, 0);

    EXPECT_TRUE(DeleteBookmark(b));
    // DeleteBookmark reports that the statement ran, not that a row was removed.
    EXPECT_TRUE(DeleteBookmark(9999)) << "the delete ran, though no row matched";
    std::vector<int> ids;
    for (const Bookmark& bm : ListBookmarks()) ids.push_back(bm.id);
    EXPECT_EQ(ids, (std::vector<int>{c, a, d}));
}

// Local paths are cut after the last '/' or '\\', while URLs, a path ending in a separator and a
// bare name stay whole. Negative seconds show as 0:00, and 36000 seconds as 10:00:00.
TEST_F(DatabaseTest, BookmarkDisplayTexts) {
    struct Case {
        std::string path;
        double seconds;
        std::string shown;
    } cases[] = {
        {"/a/b/Talk.mp3", 3725.9, "Talk.mp3 @ 1:02:05"},
        {"/a/b/Talk.mp3", 59.9, "Talk.mp3 @ 0:59"},
        {"/a/b/Talk.mp3", 3600, "Talk.mp3 @ 1:00:00"},
        {"/a/b/Talk.mp3", 0, "Talk.mp3 @ 0:00"},
        {"/a/b/Talk.mp3", -5, "Talk.mp3 @ 0:00"},
        {"C:\\Music\\Win.mp3", 61, "Win.mp3 @ 1:01"},
        {"https://example.org/a/b.mp3", 10, "https://example.org/a/b.mp3 @ 0:10"},
        {"/folder/", 10, "/folder/ @ 0:10"},
        {"plain", 36000, "plain @ 10:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(BookmarkDisplayText(c.path, c.seconds), c.shown) << c.path << " " << c.seconds;
}

TEST_F(DatabaseTest, FavouritesAreAlphabeticalUntilReorderedByHand) {
    ASSERT_TRUE(open());
    const int a = AddRadioFavorite("A", "http://a/");
    const int lowerB = AddRadioFavorite("b", "http://b/");
    const int c = AddRadioFavorite("C", "http://c/");
    ASSERT_GE(a, 0);
    // With every sortOrder still 0, the list falls back to name order that ignores case, which
    // puts "b" between "A" and "C".
    EXPECT_EQ(Names(ListRadioFavorites()), (std::vector<std::string>{"A", "b", "C"}));
    for (const RadioFavorite& f : ListRadioFavorites()) EXPECT_EQ(f.sortOrder, 0);

    std::vector<RadioFavorite> order = ListRadioFavorites();
    std::swap(order[0], order[2]);  // C b A
    std::swap(order[1], order[2]);  // C A b
    // The saved order C, A, b now wins over names. The favourite added next gets sortOrder 4 and
    // is listed after the three saved entries.
    EXPECT_TRUE(SaveRadioFavoriteOrder(order));
    const int b2 = AddRadioFavorite("B2", "http://b2/");
    std::vector<RadioFavorite> list = ListRadioFavorites();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"C", "A", "b", "B2"}));
    EXPECT_EQ(list[3].sortOrder, 4);
    EXPECT_EQ(list[3].id, b2);
    EXPECT_EQ(list[3].url, "http://b2/");
    EXPECT_GT(list[3].created, 0);

    EXPECT_TRUE(UpdateRadioFavorite(lowerB, "Bee", "http://bee/"));
    EXPECT_TRUE(DeleteRadioFavorite(c));
    list = ListRadioFavorites();
    // Renaming keeps the entry's place, and deleting C closes the gap without a reset.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "Bee", "B2"}));
    EXPECT_EQ(list[1].url, "http://bee/");

    EXPECT_TRUE(ResetRadioFavoriteOrder());
    // Reset returns to name order: "B2" precedes "Bee" because '2' sorts before 'e'.
    EXPECT_EQ(Names(ListRadioFavorites()), (std::vector<std::string>{"A", "B2", "Bee"}));
    EXPECT_TRUE(SaveRadioFavoriteOrder({})) << "an empty order writes nothing";
}

TEST_F(DatabaseTest, PodcastSubscriptionsHaveUniqueFeedsAndTheSameOrdering) {
    ASSERT_TRUE(open());
    const int x = AddPodcastSubscription("zeta", "http://feeds/z.xml", "http://img/z.png");
    const int y = AddPodcastSubscription("Alpha", "http://feeds/a.xml", "");
    ASSERT_GE(x, 0);
    ASSERT_GE(y, 0);
    // A feed URL already subscribed is refused with -1, even under another name.
    EXPECT_EQ(AddPodcastSubscription("Other name", "http://feeds/z.xml", ""), -1) << "the same feed again";
    std::vector<PodcastSubscription> list = ListPodcastSubscriptions();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Alpha");
    EXPECT_EQ(list[0].imageUrl, "");
    EXPECT_EQ(list[1].feedUrl, "http://feeds/z.xml");
    EXPECT_EQ(list[1].imageUrl, "http://img/z.png");

    RawDb raw(dbPath());
    // Both rows get last_updated 5 and a NULL image_url, so the touch below can be seen to change
    // only x's row.
    ASSERT_EQ(raw.exec("UPDATE podcast_subscriptions SET last_updated = 5, image_url = NULL;"), "");
    EXPECT_TRUE(TouchPodcastSubscription(x));
    list = ListPodcastSubscriptions();
    EXPECT_EQ(list[0].lastUpdated, 5);
    // The touch sets last_updated to the current time; 60 seconds of slack allows for a slow run.
    EXPECT_GE(list[1].lastUpdated, std::time(nullptr) - 60);
    EXPECT_EQ(list[1].imageUrl, "") << "a NULL text reads as empty";

    // list[1] is zeta and list[0] is Alpha, so zeta is saved first. Beta, added after the saved
    // order, is listed last.
    EXPECT_TRUE(SavePodcastOrder({list[1], list[0]}));
    const int w = AddPodcastSubscription("Beta", "http://feeds/b.xml", "");
    EXPECT_EQ(Names(ListPodcastSubscriptions()), (std::vector<std::string>{"zeta", "Alpha", "Beta"}));
    EXPECT_TRUE(ResetPodcastOrder());
    EXPECT_EQ(Names(ListPodcastSubscriptions()), (std::vector<std::string>{"Alpha", "Beta", "zeta"}));
    EXPECT_TRUE(DeletePodcastSubscription(w));
    EXPECT_EQ(Names(ListPodcastSubscriptions()), (std::vector<std::string>{"Alpha", "zeta"}));
    EXPECT_GE(AddPodcastSubscription("Beta", "http://feeds/b.xml", ""), 0) << "a deleted feed can come back";
}

TEST_F(DatabaseTest, ScheduledEventsRoundTripAndTheirDisplayText) {
    ASSERT_TRUE(open());
    ScheduledEvent news;
    news.name = "News";
    news.action = 1;
    news.sourceType = 1;
    news.sourcePath = "http://radio/news";
    news.radioStationId = 7;
    news.scheduledTime = LocalTime(2025, 3, 1, 7, 0);
    news.repeatType = 1;
    news.duration = 30;
    news.stopAction = 2;
    news.lastRun = 12345;  // not stored by an add
    const int id = AddScheduledEvent(news);
    ASSERT_GE(id, 0);

    ScheduledEvent odd;
    odd.name = "Odd";
    odd.action = 7;
    odd.sourcePath = "/music/a.mp3";
    odd.scheduledTime = LocalTime(2025, 1, 2, 23, 59);
    odd.repeatType = 9;
    odd.enabled = false;
    const int oddId = AddScheduledEvent(odd);

    std::vector<ScheduledEvent> list = ListScheduledEvents();
    ASSERT_EQ(list.size(), 2u);
    // Events are listed by scheduled time, so the January event comes before the March one.
    EXPECT_EQ(list[0].id, oddId) << "by scheduled time";
    // Action 7 and repeat 9 are out of range and read "Unknown", a disabled event shows "[Off]",
    // and no duration adds no minutes part.
    EXPECT_EQ(list[0].display, "[Off] Odd - Unknown @ 2025-01-02 23:59 (Unknown)");
    const ScheduledEvent& got = list[1];
    // Shape of the text: [On|Off] name - action @ local date and time (repeat), then [N min] when
    // a duration is set.
    EXPECT_EQ(got.display, "[On] News - Record @ 2025-03-01 07:00 (Daily) [30 min]");
    EXPECT_EQ(got.name, "News");
    EXPECT_EQ(got.action, 1);
    EXPECT_EQ(got.sourceType, 1);
    EXPECT_EQ(got.sourcePath, "http://radio/news");
    EXPECT_EQ(got.radioStationId, 7);
    EXPECT_EQ(got.scheduledTime, news.scheduledTime);
    EXPECT_EQ(got.repeatType, 1);
    EXPECT_TRUE(got.enabled);
    EXPECT_EQ(got.lastRun, 0);
    EXPECT_EQ(got.duration, 30);
    EXPECT_EQ(got.stopAction, 2);

    // Due now: enabled, scheduled in the past, not run since.
    const int64_t now = std::time(nullptr);
    EXPECT_TRUE(SetScheduledEventTime(id, now - 60));
    EXPECT_TRUE(SetScheduledEventTime(oddId, now - 120));
    // Odd is disabled, so only the news event is due even though both times are in the past.
    std::vector<ScheduledEvent> due = ListDueScheduledEvents();
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].id, id);
    // Only ListScheduledEvents fills in the display text; due events come back with it empty.
    EXPECT_EQ(due[0].display, "");
    EXPECT_TRUE(SetScheduledEventEnabled(oddId, true));
    EXPECT_EQ(ListDueScheduledEvents().size(), 2u);
    // A last run at now - 30 is later than the scheduled now - 60, so the news event counts as
    // already run and drops out.
    EXPECT_TRUE(SetScheduledEventLastRun(id, now - 30));
    due = ListDueScheduledEvents();
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].id, oddId);
    EXPECT_TRUE(SetScheduledEventTime(oddId, now + 3600));
    EXPECT_TRUE(ListDueScheduledEvents().empty());

    // An update rewrites the fields but keeps when it last ran.
    ScheduledEvent changed = got;
    changed.name = "Morning news";
    changed.action = 2;
    changed.repeatType = 5;
    changed.enabled = false;
    changed.duration = 0;
    changed.scheduledTime = LocalTime(2030, 12, 31, 6, 5);
    changed.lastRun = 1;
    EXPECT_TRUE(UpdateScheduledEvent(changed));
    list = ListScheduledEvents();
    ASSERT_EQ(list.size(), 2u);
    // Still second in the list, because odd's time of now + 3600 comes before 2030.
    const ScheduledEvent& updated = list[1];
    // Action 2 reads Play+Record and repeat 5 reads Monthly, and a duration of 0 drops the minutes
    // part.
    EXPECT_EQ(updated.display, "[Off] Morning news - Play+Record @ 2030-12-31 06:05 (Monthly)");
    EXPECT_EQ(updated.lastRun, now - 30);
    EXPECT_FALSE(updated.enabled);

    EXPECT_TRUE(DeleteScheduledEvent(id));
    EXPECT_EQ(ListScheduledEvents().size(), 1u);
}

TEST_F(DatabaseTest, ScheduledEventWordsForEveryActionAndRepeat) {
    const char* actions[] = {"Play", "Record", "Play+Record", "Unknown"};
    const char* repeats[] = {"Once", "Daily", "Weekly", "Weekdays", "Weekends", "Monthly", "Unknown"};
    ScheduledEvent e;
    e.name = "E";
    // Needs no open database, since the display text is worked out from the event alone.
    e.scheduledTime = LocalTime(2024, 2, 29, 12, 30);
    for (int a = -1; a <= 3; ++a) {
        e.action = a;
        const std::string shown = ScheduledEventDisplayText(e);
        // Both -1 and 3 fall outside 0..2 and map to index 3, "Unknown". For example, a = 1 gives
        // "Record".
        EXPECT_EQ(shown, std::string("[On] E - ") + actions[(a < 0 || a > 2) ? 3 : a] + " @ 2024-02-29 12:30 (Once)");
    }
    e.action = 0;
    for (int r = -1; r <= 6; ++r) {
        e.repeatType = r;
        e.duration = r;  // only above 0 adds the minutes
        // Both -1 and 6 fall outside 0..5 and map to index 6, "Unknown". For example, r = 2 gives
        // "Weekly" plus " [2 min]".
        std::string expected = std::string("[On] E - Play @ 2024-02-29 12:30 (") + repeats[(r < 0 || r > 5) ? 6 : r] + ")";
        if (r > 0) expected += " [" + std::to_string(r) + " min]";
        EXPECT_EQ(ScheduledEventDisplayText(e), expected);
    }
}

TEST_F(DatabaseTest, SongHistorySkipsRepeatsAndKeepsTheNewestHundred) {
    ASSERT_TRUE(open());
    // The second "A" repeats the newest title and is skipped, and "" is not stored. A later "A"
    // after "B" is kept, so only back-to-back repeats are dropped.
    for (const char* t : {"A", "A", "B", "A", "", "a"}) AddSongTitle(t);
    EXPECT_EQ(Titles(ListSongHistory()), (std::vector<std::string>{"a", "A", "B", "A"})) << "case matters";
    // An 8-byte string with a NUL inside. It is stored as "A", which is new because the newest
    // title before it is "a".
    AddSongTitle(std::string("A\0hidden", 8));
    EXPECT_EQ(ListSongHistory().front().title, "A") << "the text ends at its NUL";
    AddSongTitle("Artist\tSong");
    EXPECT_EQ(ListSongHistory().front().title, "Artist\tSong");

    ClearSongHistory();
    EXPECT_TRUE(ListSongHistory().empty());
    const int64_t before = std::time(nullptr);
    // Of 150 titles only the newest 100, Song 51 to Song 150, remain, listed newest first.
    for (int i = 1; i <= 150; ++i) AddSongTitle("Song " + std::to_string(i));
    const std::vector<SongHistoryEntry> list = ListSongHistory();
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list.front().title, "Song 150");
    EXPECT_EQ(list.back().title, "Song 51");
    EXPECT_GT(list.front().id, list.back().id);
    EXPECT_GE(list.front().timestamp, before);
    RawDb raw(dbPath());
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM song_history;"), "100") << "the table itself is capped";
    AddSongTitle("Song 151");
    // 'Song 5_' matches Song 50 to Song 59. Song 50 was already gone, and adding Song 151 drops
    // Song 51, so the smallest left is Song 52.
    EXPECT_EQ(raw.value("SELECT MIN(title) FROM song_history WHERE title LIKE 'Song 5_';"), "Song 52");
}

TEST_F(DatabaseTest, WithoutADatabaseEveryOperationGivesItsFailureValue) {
    ASSERT_FALSE(DatabaseIsOpen());
    SavePosition("/a.mp3", 10);
    EXPECT_EQ(LoadPosition("/a.mp3"), 0.0);
    EXPECT_EQ(AddBookmark("/a.mp3", 1), -1);
    EXPECT_FALSE(DeleteBookmark(1));
    EXPECT_TRUE(ListBookmarks().empty());
    EXPECT_EQ(AddRadioFavorite("n", "u"), -1);
    EXPECT_FALSE(DeleteRadioFavorite(1));
    EXPECT_FALSE(UpdateRadioFavorite(1, "n", "u"));
    EXPECT_TRUE(ListRadioFavorites().empty());
    EXPECT_FALSE(SaveRadioFavoriteOrder({RadioFavorite{}}));
    EXPECT_FALSE(ResetRadioFavoriteOrder());
    EXPECT_EQ(AddPodcastSubscription("n", "f", "i"), -1);
    EXPECT_FALSE(DeletePodcastSubscription(1));
    EXPECT_FALSE(TouchPodcastSubscription(1));
    EXPECT_TRUE(ListPodcastSubscriptions().empty());
    EXPECT_FALSE(SavePodcastOrder({}));
    EXPECT_FALSE(ResetPodcastOrder());
    EXPECT_EQ(AddScheduledEvent(ScheduledEvent{}), -1);
    EXPECT_FALSE(UpdateScheduledEvent(ScheduledEvent{}));
    EXPECT_FALSE(DeleteScheduledEvent(1));
    EXPECT_FALSE(SetScheduledEventEnabled(1, true));
    EXPECT_FALSE(SetScheduledEventLastRun(1, 1));
    EXPECT_FALSE(SetScheduledEventTime(1, 1));
    EXPECT_TRUE(ListScheduledEvents().empty());
    EXPECT_TRUE(ListDueScheduledEvents().empty());
    AddSongTitle("x");
    ClearSongHistory();
    EXPECT_TRUE(ListSongHistory().empty());
    CloseDatabase();  // closing twice is harmless
    // None of the calls above opened or created the file on its own.
    EXPECT_FALSE(PathExists(dbPath())) << "nothing was created";
}

}  // namespace
