// The database file as it may be found: written by an older version, not a
// database, damaged, read-only, locked by another program, or left by a
// process killed in the middle of its writes. None of it may crash the
// program, overwrite the file or lose a committed row; the log says why.
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "DbTestUtil.h"

namespace {

using namespace tav;
using tavtest::DatabaseTest;
using tavtest::RawDb;
using tavtest::ReadFile;
using tavtest::WriteFile;

// Tables as an older version wrote them: no sort_order, duration or stop_action columns and no
// song_history table, with rows the upgrade must keep.
const char* const kOldSchema = R"(
CREATE TABLE file_positions (path TEXT PRIMARY KEY, position REAL, last_updated INTEGER);
CREATE TABLE bookmarks (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL, position REAL NOT NULL,
                        created INTEGER NOT NULL);
CREATE TABLE radio_favorites (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, url TEXT NOT NULL,
                              created INTEGER NOT NULL);
CREATE TABLE podcast_subscriptions (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,
                                    feed_url TEXT NOT NULL UNIQUE, image_url TEXT, last_updated INTEGER NOT NULL);
CREATE TABLE scheduled_events (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, action INTEGER NOT NULL,
                               source_type INTEGER NOT NULL, source_path TEXT NOT NULL,
                               radio_station_id INTEGER DEFAULT 0, scheduled_time INTEGER NOT NULL,
                               repeat_type INTEGER DEFAULT 0, enabled INTEGER DEFAULT 1, last_run INTEGER DEFAULT 0);
INSERT INTO file_positions VALUES ('/books/long.mp3', 1234.5, 100);
INSERT INTO bookmarks (path, position, created) VALUES ('/books/long.mp3', 61, 200);
INSERT INTO radio_favorites (name, url, created) VALUES ('Zulu FM', 'http://zulu/', 300);
INSERT INTO radio_favorites (name, url, created) VALUES ('alpha radio', 'http://alpha/', 301);
INSERT INTO podcast_subscriptions (name, feed_url, image_url, last_updated) VALUES ('Talks', 'http://t/feed', NULL, 400);
INSERT INTO scheduled_events (name, action, source_type, source_path, scheduled_time, repeat_type, enabled, last_run)
  VALUES ('Wake', 0, 0, '/music/wake.mp3', 500, 1, 1, 450);
)";

TEST_F(DatabaseTest, AnOlderFileGetsItsMissingColumnsAndKeepsItsRowsOnEveryOpen) {
    {
        // The old schema is written straight to the file and the handle is closed at the end of
        // the block, before the program opens the file.
        RawDb old(dbPath());
        ASSERT_TRUE(old.ok());
        ASSERT_EQ(old.exec(kOldSchema), "");
    }
    // Two opens: the second must find the added columns already there and change nothing twice.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(open());
        RawDb raw(dbPath());
        // The upgrade appends new columns after the old ones.
        EXPECT_EQ(raw.columns("radio_favorites").back(), "sort_order");
        EXPECT_EQ(raw.columns("podcast_subscriptions").back(), "sort_order");
        const std::vector<std::string> events = raw.columns("scheduled_events");
        // The ten old scheduled_events columns plus duration and stop_action make twelve.
        ASSERT_EQ(events.size(), 12u);
        EXPECT_EQ(events[10], "duration");
        EXPECT_EQ(events[11], "stop_action");
        EXPECT_EQ(raw.columns("song_history").size(), 3u);

        EXPECT_DOUBLE_EQ(LoadPosition("/books/long.mp3"), 1234.5);
        const std::vector<Bookmark> marks = ListBookmarks();
        ASSERT_EQ(marks.size(), 1u);
        // 61 seconds is written as 1:01.
        EXPECT_EQ(marks[0].display, "long.mp3 @ 1:01");
        const std::vector<RadioFavorite> favs = ListRadioFavorites();
        ASSERT_EQ(favs.size(), 2u);
        // "alpha radio" comes first although "Zulu FM" was created earlier and also comes first by
        // byte value. Both have sort order 0 after the upgrade.
        EXPECT_EQ(favs[0].name, "alpha radio");
        EXPECT_EQ(favs[0].sortOrder, 0);
        EXPECT_EQ(favs[1].created, 300);
        const std::vector<PodcastSubscription> subs = ListPodcastSubscriptions();
        ASSERT_EQ(subs.size(), 1u);
        EXPECT_EQ(subs[0].feedUrl, "http://t/feed");
        EXPECT_EQ(subs[0].lastUpdated, 400);
        const std::vector<ScheduledEvent> list = ListScheduledEvents();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].name, "Wake");
        EXPECT_EQ(list[0].lastRun, 450);
        EXPECT_EQ(list[0].duration, 0);
        EXPECT_EQ(list[0].stopAction, 0);
        // Still two rows after both opens.
        EXPECT_EQ(raw.value("SELECT COUNT(*) FROM radio_favorites;"), "2") << "nothing added twice";
        CloseDatabase();
    }
    // The older file works for every kind of list afterwards.
    ASSERT_TRUE(open());
    EXPECT_GE(AddRadioFavorite("Mid", "http://mid/"), 0);
    // The new "Mid" lands between "alpha radio" and "Zulu FM".
    EXPECT_EQ(ListRadioFavorites()[1].name, "Mid");
    EXPECT_GE(AddScheduledEvent(ScheduledEvent{0, "New", 1, 0, "/x.mp3", 0, 600, 0, true, 0, 15, 1, ""}), 0);
    AddSongTitle("First title");
    EXPECT_EQ(ListSongHistory().size(), 1u);
}

// A valid file of ours with enough rows for several pages.
void MakeDatabase(const std::string& path, int bookmarks) {
    // Long paths make the file span several pages.
    ASSERT_TRUE(OpenDatabaseAt(path));
    for (int i = 0; i < bookmarks; ++i)
        ASSERT_GE(AddBookmark("/some/rather/long/folder/name/for/the/file/number/" + std::to_string(i) + ".mp3", i), 0);
    CloseDatabase();
}

TEST_F(DatabaseTest, FilesThatCannotBeUsedAreLeftAsTheyAreAndTheLogSaysWhy) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        // An empty string means the file is expected to open.
        const char* logged;  // empty: the file opens
    };
    const Case cases[] = {
        {"text that is not a database",
         [](const std::string& p) {
             std::string text;
             for (int i = 0; i < 200; ++i) text += "My shopping list, line " + std::to_string(i) + "\n";
             WriteFile(p, text);
         },
         "file is not a database"},
        {"random bytes after a database header",
         [](const std::string& p) {
             // The length 16 keeps the header's final NUL, which a plain C string would cut off.
             std::string bytes("SQLite format 3\0", 16);
             for (int i = 0; i < 8192; ++i) bytes += static_cast<char>((i * 7919) & 0xFF);
             WriteFile(p, bytes);
         },
         "Not using"},
        {"a damaged page in a database",
         [](const std::string& p) {
             MakeDatabase(p, 400);
             std::string bytes = ReadFile(p);
             // More than four 4096-byte pages, so the last page is not the first one.
             ASSERT_GT(bytes.size(), 4 * 4096u);
             // The last page is a bookmarks leaf: give it an impossible page type.
             const size_t page = bytes.size() - 4096;
             for (size_t i = 0; i < 8; ++i) bytes[page + i] = '\x7f';
             WriteFile(p, bytes);
         },
         "damaged"},
        {"a folder where the file should be", [](const std::string& p) { std::filesystem::create_directory(p); },
         "Cannot open"},
        {"an empty file", [](const std::string& p) { WriteFile(p, ""); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tavtest::TempDir dir;
        const std::string path = dir.file("Tavrolune.db");
        // Each case gets its own folder and a fresh path.
        c.make(path);
        const bool isFile = std::filesystem::is_regular_file(path);
        // The bytes are kept to prove the file is untouched; a folder has none.
        const std::string before = isFile ? ReadFile(path) : "";
        const bool opened = OpenDatabaseAt(path);
        EXPECT_EQ(opened, *c.logged == '\0');
        // With no database every call must fail quietly: adding gives -1, listing is empty, and
        // saves do nothing.
        if (!opened) {
            EXPECT_FALSE(DatabaseIsOpen());
            EXPECT_EQ(AddBookmark("/a.mp3", 1), -1);
            EXPECT_TRUE(ListBookmarks().empty());
            SavePosition("/a.mp3", 100);
            AddSongTitle("title");
            if (isFile) {
                EXPECT_EQ(ReadFile(path), before) << "the file is untouched";
            }
            // The log must carry the database tag, the path and the case's reason.
            const std::string log = logText();
            EXPECT_NE(log.find("[DATABASE]"), std::string::npos) << log;
            EXPECT_NE(log.find(path), std::string::npos) << log;
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        } else {
            // Nothing was in it to lose: it becomes a new database.
            EXPECT_GE(AddBookmark("/a.mp3", 1), 0);
            EXPECT_EQ(ListBookmarks().size(), 1u);
        }
        CloseDatabase();
    }
    // A folder that cannot be made: no file, no crash.
    EXPECT_FALSE(OpenDatabaseAt(dir_.file("missing/folder/Tavrolune.db")));
    // A failed open must not create the missing folders.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("missing")));
}

// Runs fn in a child process as an ordinary user (root writes through any
// permission) and returns what it returned.
std::string RunAsOrdinaryUser(const std::function<std::string()>& fn) {
    // The pipe carries the child's result string back to the parent.
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string result;
        // Only root switches. Groups are cleared and the group is set before the user, because
        // after setuid the process can no longer change them.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            result = "cannot become an ordinary user";
        else
            result = fn();
        (void)!write(fds[1], result.data(), result.size());
        // _exit ends the child without running the parent's exit handlers or test teardown.
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    // Reads until end of file, which comes when the child exits and its end closes.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

TEST_F(DatabaseTest, AReadOnlyFileIsReadAndNeverWritten) {
    namespace fs = std::filesystem;
    const std::string usable = dir_.file("writable-folder"), closed = dir_.file("read-only-folder");
    const std::string userState = dir_.file("user-state");
    for (const std::string& d : {usable, closed, userState}) fs::create_directory(d);
    MakeDatabase(usable + "/Tavrolune.db", 3);
    MakeDatabase(closed + "/Tavrolune.db", 3);
    chmod(usable.c_str(), 0777);
    chmod(userState.c_str(), 0777);
    // The test folder must be searchable for the child to reach the files inside it.
    chmod(dir_.path().c_str(), 0755);
    // Both database files are read-only. The closed folder is also made read-only below, so
    // nothing new can be created in it.
    for (const std::string& d : {usable, closed}) chmod((d + "/Tavrolune.db").c_str(), 0444);
    chmod(closed.c_str(), 0555);
    const std::string bytesUsable = ReadFile(usable + "/Tavrolune.db");
    const std::string bytesClosed = ReadFile(closed + "/Tavrolune.db");

    const std::string result = RunAsOrdinaryUser([&] {
        // The log goes under a state folder the child can write, where the parent reads it
        // afterwards.
        setenv("XDG_STATE_HOME", userState.c_str(), 1);
        StartLog();
        std::string r;
        if (!OpenDatabaseAt(usable + "/Tavrolune.db")) return std::string("read-only file did not open");
        r += "bookmarks " + std::to_string(ListBookmarks().size());
        r += ", add " + std::to_string(AddBookmark("/new.mp3", 5));
        SavePosition("/new.mp3", 50);
        r += ", position " + std::to_string(static_cast<int>(LoadPosition("/new.mp3")));
        r += ", favourite " + std::to_string(AddRadioFavorite("n", "u"));
        r += ", still " + std::to_string(ListBookmarks().size());
        CloseDatabase();
        r += OpenDatabaseAt(closed + "/Tavrolune.db") ? ", opened in the closed folder" : ", closed folder refused";
        CloseDatabase();
        StopLog();
        return r;
    });
    // The writable folder's file opens read-only: reads work, writes give -1, and the saved
    // position reads back as 0. The file in the read-only folder is refused.
    EXPECT_EQ(result, "bookmarks 3, add -1, position 0, favourite -1, still 3, closed folder refused");
    EXPECT_EQ(ReadFile(usable + "/Tavrolune.db"), bytesUsable);
    EXPECT_EQ(ReadFile(closed + "/Tavrolune.db"), bytesClosed);
    const std::string log = ReadFile(userState + "/tavrolune/tavrolune.log");
    EXPECT_NE(log.find(usable + "/Tavrolune.db is read-only"), std::string::npos) << log;
    EXPECT_NE(log.find("Not using " + closed + "/Tavrolune.db"), std::string::npos) << log;
    EXPECT_NE(log.find("AddBookmark failed"), std::string::npos) << log;
    // Write access is restored so the temporary folder can be removed.
    chmod(closed.c_str(), 0755);
}

double SecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

TEST_F(DatabaseTest, AnotherProgramsWriteLockIsWaitedForAndNothingIsLost) {
    ASSERT_TRUE(open());
    const int first = AddBookmark("/first.mp3", 1);
    ASSERT_GE(AddRadioFavorite("B", "http://b/"), 0);
    ASSERT_GE(AddRadioFavorite("A", "http://a/"), 0);
    RawDb other(dbPath());
    ASSERT_TRUE(other.ok());

    // A lock released within the wait: the write goes through.
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE; INSERT INTO bookmarks (path, position, created) VALUES ('/other.mp3', 2, 1);"),
              "");
    // The other connection commits after 800 ms, within the busy wait, so the AddBookmark below
    // waits and then succeeds.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        other.exec("COMMIT;");
    });
    const int second = AddBookmark("/second.mp3", 3);
    release.join();
    EXPECT_GT(second, first);
    // first, other and second.
    EXPECT_EQ(ListBookmarks().size(), 3u);

    // A lock held past the wait: the write fails after about five seconds,
    // reading goes on, and the other program's rows arrive once it commits.
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE; INSERT INTO bookmarks (path, position, created) VALUES ('/late.mp3', 4, 2);"),
              "");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AddBookmark("/refused.mp3", 5), -1);
    // With the lock held throughout, the write fails only after the busy wait.
    EXPECT_GE(SecondsSince(start), 4.5) << "the busy timeout is five seconds";
    EXPECT_EQ(ListBookmarks().size(), 3u) << "committed rows are read while the other writes";
    std::vector<RadioFavorite> order = ListRadioFavorites();
    // A swapped order must fail to save while the lock is held, and in bounded time.
    std::swap(order[0], order[1]);
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SaveRadioFavoriteOrder(order));
    EXPECT_LT(SecondsSince(start), 60.0);
    ASSERT_EQ(other.exec("COMMIT;"), "");
    const std::vector<Bookmark> marks = ListBookmarks();
    ASSERT_EQ(marks.size(), 4u);
    std::set<std::string> paths;
    for (const Bookmark& b : marks) paths.insert(b.path);
    EXPECT_EQ(paths, (std::set<std::string>{"/first.mp3", "/other.mp3", "/second.mp3", "/late.mp3"}));
    // No favourite got a new sort order, so the failed save left no partial change.
    for (const RadioFavorite& f : ListRadioFavorites()) EXPECT_EQ(f.sortOrder, 0) << "no half-saved order";
    EXPECT_NE(logText().find("AddBookmark failed: database is locked"), std::string::npos) << logText();

    // Opening while the other program writes works at once.
    CloseDatabase();
    // The other connection holds an uncommitted delete of all bookmarks.
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE; DELETE FROM bookmarks;"), "");
    EXPECT_TRUE(open());
    // Opening succeeds and still sees all four rows, since the delete is not committed.
    EXPECT_EQ(ListBookmarks().size(), 4u);
    other.exec("ROLLBACK;");
    // Once the lock is rolled back, the same order saves and is read back.
    EXPECT_TRUE(SaveRadioFavoriteOrder(order));
    EXPECT_EQ(ListRadioFavorites()[0].name, order[0].name);
}

TEST_F(DatabaseTest, AProcessKilledInTheMiddleOfWritesLeavesEveryCommittedRow) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string path = dbPath();
    const pid_t pid = fork();
    // The child writes without end and sends each committed bookmark id through the pipe. The
    // parent kills it after 300 ids, most likely in the middle of a write.
    if (pid == 0) {
        close(fds[0]);
        if (!OpenDatabaseAt(path)) _exit(1);
        for (int i = 0;; ++i) {
            const int id = AddBookmark("/killed/" + std::to_string(i) + ".mp3", i);
            SavePosition("/killed/" + std::to_string(i) + ".mp3", i);
            AddSongTitle("Song " + std::to_string(i));
            // Only ids of rows that were added are sent; a failed pipe write ends the child.
            if (id >= 0 && write(fds[1], &id, sizeof id) != sizeof id) _exit(2);
        }
    }
    close(fds[1]);
    std::vector<int> committed;
    int id = 0;
    while (committed.size() < 300 && read(fds[0], &id, sizeof id) == sizeof id) committed.push_back(id);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    // A signal status proves the child was killed and did not exit on its own.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was killed, not ended";
    ASSERT_EQ(committed.size(), 300u);

    ASSERT_TRUE(open());
    std::set<int> present;
    for (const Bookmark& b : ListBookmarks()) present.insert(b.id);
    for (int c : committed) EXPECT_TRUE(present.count(c)) << "row " << c << " was committed";
    // 300 ids mean the loop reached at least iteration 299, so the position for 298 was saved
    // before.
    EXPECT_DOUBLE_EQ(LoadPosition("/killed/298.mp3"), 298.0);
    // The history holds 100 titles, though the child added at least 300.
    EXPECT_EQ(ListSongHistory().size(), 100u);
    RawDb raw(path);
    // SQLite's own integrity check must pass on the file the killed process left.
    EXPECT_EQ(raw.value("PRAGMA integrity_check;"), "ok");
}

}  // namespace
