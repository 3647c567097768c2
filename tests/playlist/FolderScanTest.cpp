// Folder scans, the folder of one opened file, and pasted locations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "PlaylistTestUtil.h"
#include "playlist/FolderScan.h"
#include "playlist/SupportedTypes.h"

namespace {

using pltest::MakeFolder;
using pltest::Put;
using pltest::Relative;
using pltest::Strings;

// Runs a scan with only the folder and the list given and returns what it collected into a fresh
// list, so each call starts from nothing.
Strings Scan(const std::string& folder) {
    Strings list;
    tav::ScanFolder(folder, list);
    return list;
}

TEST(SupportedTypes, AudioExtensionsAndTheRegistrationTable) {
    // The extension must keep its leading dot and match a whole known extension in any case:
    // "mp3", ".mp3x" and ".midi." all fail.
    for (const char* e : {".mp3", ".MP3", ".Flac", ".m4b", ".wv", ".midi", ".dsf", ".opus", ".aiff"})
        EXPECT_TRUE(tav::IsAudioExtension(e)) << e;
    for (const char* e : {".mp2", ".mp4", ".aif", ".mod", ".m3u", ".txt", "mp3", ".", "", ".mp3x", ".midi.", ".abcdefghij"})
        EXPECT_FALSE(tav::IsAudioExtension(e)) << e;
    const auto types = tav::SupportedTypes();
    // The registration table has 49 entries with 49 distinct extensions, so no extension is
    // registered twice.
    ASSERT_EQ(types.size(), 49u);
    EXPECT_STREQ(types.front().extension, ".mp3");
    EXPECT_STREQ(types[11].description, "M4B Audiobook");
    EXPECT_STREQ(types.back().extension, ".m4v");
    std::set<std::string> unique;
    for (const auto& t : types) unique.insert(t.extension);
    EXPECT_EQ(unique.size(), 49u);
    const auto filters = tav::OpenDialogFilters();
    // Five open-dialog filter groups: the first covers every supported type and the last matches
    // any file.
    ASSERT_EQ(filters.size(), 5u);
    EXPECT_STREQ(filters[0].name, "All Supported");
    EXPECT_STREQ(filters[4].patterns, "*.*");
}

TEST(NaturalOrder, NumbersByValueLettersWithoutCase) {
    const Strings sorted = {"01 intro.mp3", "1 intro.mp3", "2.mp3", "10.mp3", "a.mp3", "B.mp3", "b.mp3",
                            "track2.mp3", "Track3.mp3", "track10.mp3", "track10a.mp3", "track10b.mp3",
                            "track 007.mp3"};
    Strings shuffled = sorted;
    // Reversing the sorted list gives the sort a known scrambled start that it must undo.
    std::reverse(shuffled.begin(), shuffled.end());
    std::sort(shuffled.begin(), shuffled.end(), tav::NaturalLess);
    Strings expected = {"01 intro.mp3", "1 intro.mp3", "2.mp3", "10.mp3", "a.mp3", "B.mp3", "b.mp3",
                        "track 007.mp3", "track2.mp3", "Track3.mp3", "track10.mp3", "track10a.mp3", "track10b.mp3"};
    EXPECT_EQ(shuffled, expected);
    // NaturalLess must be false for equal names, as std::sort requires.
    EXPECT_FALSE(tav::NaturalLess("x", "x"));
    EXPECT_TRUE(tav::NaturalLess("disc 9", "disc 10"));
    // These 23-digit runs are past any 64-bit integer (about 1.8e19), so the digits cannot be
    // compared after turning them into one number; the result must still follow their value.
    EXPECT_TRUE(tav::NaturalLess("99999999999999999999998", "99999999999999999999999"));
}

TEST(FolderScan, AudioFilesOfEveryLevelInNaturalOrder) {
    tavtest::TempDir dir;
    Put(dir, "a.MP3");
    Put(dir, "b.txt");
    Put(dir, "sub/c.flac");
    Put(dir, "track10.ogg");
    Put(dir, "track2.ogg");
    Put(dir, ".hidden.wav");
    Put(dir, "sub/notes.m3u");
    Put(dir, "video.mp4");
    MakeFolder(dir, "empty");
    // A FIFO with an audio extension must not be listed, because opening it for reading would
    // block with no writer. The expected list drops it along with the text, playlist and video
    // files.
    ASSERT_EQ(mkfifo(dir.file("pipe.mp3").c_str(), 0600), 0);
    // Names starting with a dot are taken, subfolders are entered, and the whole relative paths
    // sort naturally, so track2 comes before track10.
    EXPECT_EQ(Relative(dir, Scan(dir.path())), (Strings{".hidden.wav", "a.MP3", "sub/c.flac", "track2.ogg", "track10.ogg"}));
    EXPECT_EQ(Relative(dir, Scan(dir.path() + "/")), Relative(dir, Scan(dir.path()))) << "a trailing slash is not doubled";
    // A missing path and a path to a file both yield an empty list rather than an error.
    EXPECT_TRUE(Scan(dir.file("missing")).empty());
    EXPECT_TRUE(Scan(dir.file("a.MP3")).empty()) << "a file is no folder";
}

TEST(FolderScan, GoesDownThirtyTwoLevelsAndNoFurther) {
    tavtest::TempDir dir;
    std::string level;
    // Puts f0.mp3 at the top and one more file in each of 40 nested "d" folders, f40 being the
    // deepest.
    for (int i = 0; i <= 40; ++i) {
        Put(dir, level + "f" + std::to_string(i) + ".mp3");
        level += "d/";
    }
    std::set<std::string> names;
    // Only the file name after the last slash is kept, so the set counts levels reached.
    for (const std::string& f : Scan(dir.path())) names.insert(f.substr(f.rfind('/') + 1));
    // 33 names means the top folder plus 32 levels below it: f32 is found, f33 is not.
    EXPECT_EQ(names.size(), 33u);
    EXPECT_TRUE(names.count("f32.mp3"));
    EXPECT_FALSE(names.count("f33.mp3"));
}

TEST(FolderScan, LinksAreFollowedButNoFolderIsListedTwice) {
    tavtest::TempDir dir;
    Put(dir, "music/a.mp3");
    Put(dir, "music/sub/b.mp3");
    Put(dir, "elsewhere/e.mp3");
    Put(dir, "elsewhere/real.ogg");
    // "up" leads back to music, and "self" points at music as well; both reach folders already
    // scanned, so they add nothing.
    ASSERT_EQ(symlink("..", dir.file("music/sub/up").c_str()), 0);                 // a loop
    ASSERT_EQ(symlink(dir.file("music").c_str(), dir.file("music/sub/self").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("music/linked").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("elsewhere/real.ogg").c_str(), dir.file("music/z-link.ogg").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("gone.mp3").c_str(), dir.file("music/broken.mp3").c_str()), 0);
    // The linked folder is listed under the link's own path, a link to a file is kept, and a link
    // whose target is gone is dropped.
    EXPECT_EQ(Relative(dir, Scan(dir.file("music"))),
              (Strings{"music/a.mp3", "music/linked/e.mp3", "music/linked/real.ogg", "music/sub/b.mp3", "music/z-link.ogg"}));
}

TEST(FolderScan, TheBudgetEndsAScanEarly) {
    tavtest::TempDir dir;
    for (int i = 0; i < 20; ++i) Put(dir, "f" + std::to_string(i) + "/x.mp3");
    tav::ScanBudget budget;
    budget.entries = 5;
    Strings list;
    tav::ScanFolder(dir.path(), list, 0, budget);
    EXPECT_EQ(list.size(), 5u);
    tav::ScanBudget folders;
    // The folder budget counts the top folder itself, so four leaves room for only f0, f1 and f2.
    folders.folders = 4;  // the top and three below it
    list.clear();
    tav::ScanFolder(dir.path(), list, 0, folders);
    EXPECT_EQ(Relative(dir, list), (Strings{"f0/x.mp3", "f1/x.mp3", "f2/x.mp3"}));
    // The cancel flag is already set before the scan begins, so nothing is collected.
    std::atomic<bool> cancel{true};
    tav::ScanBudget cancelled;
    cancelled.cancel = &cancel;
    list.clear();
    tav::ScanFolder(dir.path(), list, 0, cancelled);
    EXPECT_TRUE(list.empty());
}

TEST(LoadFolder, TheOpenedFilesFolderWithItsIndex) {
    tavtest::TempDir dir;
    Put(dir, "Music/x.wav");
    Put(dir, "Music/a.mp3");
    Put(dir, "Music/track10.mp3");
    Put(dir, "Music/track9.mp3");
    Put(dir, "Music/notes.txt");
    Put(dir, "Music/y.mp2");
    Put(dir, "Music/sub/deeper.mp3");
    struct Case {
        std::string path;
        Strings list;
        int index;
    };
    // Each case gives the opened path, the list LoadFolderOfFile must leave, and the index it must
    // return for that path.
    const Case cases[] = {
        {dir.file("Music/x.wav"), {"Music/a.mp3", "Music/track9.mp3", "Music/track10.mp3", "Music/x.wav"}, 3},
        {dir.file("Music/track10.mp3"), {"Music/a.mp3", "Music/track9.mp3", "Music/track10.mp3", "Music/x.wav"}, 2},
        // A type scans pass over still plays: it joins the list at its place.
        {dir.file("Music/y.mp2"), {"Music/a.mp3", "Music/track9.mp3", "Music/track10.mp3", "Music/x.wav", "Music/y.mp2"}, 4},
        {dir.file("Music/notes.txt"), {"Music/a.mp3", "Music/notes.txt", "Music/track9.mp3", "Music/track10.mp3", "Music/x.wav"}, 1},
        // Names are compared with their case on this system.
        {dir.file("Music/A.mp3"), {"Music/A.mp3", "Music/a.mp3", "Music/track9.mp3", "Music/track10.mp3", "Music/x.wav"}, 0},
        {dir.file("Gone/x.mp3"), {"Gone/x.mp3"}, 0},
        {"relative.mp3", {"relative.mp3"}, 0},
        {"http://127.0.0.1:1/dir/stream.mp3", {"http://127.0.0.1:1/dir/stream.mp3"}, 0},
    };
    for (const Case& c : cases) {
        // The list starts with a stale entry to show that loading replaces it rather than adding
        // to it.
        Strings list = {"old entry"};
        EXPECT_EQ(tav::LoadFolderOfFile(c.path, list), c.index) << c.path;
        EXPECT_EQ(Relative(dir, list), c.list) << c.path;
    }
    tav::Playlist pl;
    pl.entries = {"/old.mp3"};
    pl.current = 0;
    // The Playlist overload replaces the entries, returns the opened file's index and clears
    // current to -1.
    EXPECT_EQ(tav::LoadFolderOfFile(dir.file("Music/x.wav"), pl), 3);
    EXPECT_EQ(pl.size(), 4);
    EXPECT_EQ(pl.current, -1);
}

TEST(Paste, TextLinesAreAddressesOrPathsLookedUp) {
    tavtest::TempDir dir;
    Put(dir, "Music/one.mp3");
    Put(dir, "Music/two.ogg");
    Put(dir, "Music/cover.png");
    const std::string song = Put(dir, "single.flac");
    const std::string text = Put(dir, "readme.txt");
    const std::string list = Put(dir, "list.m3u", "single.flac\n");
    const std::string pasted = "http://127.0.0.1:1/live\r\n\r\n   " + dir.file("Music") + " \t\n" +
                               "HTTP://127.0.0.1:1/caps\n" + dir.file("missing.mp3") + "\n" + text + "\n" + list + "\n" +
                               "rtsp://127.0.0.1:1/cam\rmms://127.0.0.1:1/old\n" + "file://" + song + "\n" +
                               "https://127.0.0.1:1/x\x01y\n" + song;
    // Lines may end in CR LF, LF or a lone CR, and spaces and tabs around them are trimmed. A
    // folder becomes its audio files, while cover.png, the missing file, the text file, the
    // capitalised HTTP line and the address holding a control byte are all left out.
    EXPECT_EQ(Relative(dir, tav::MediaFromText(pasted)),
              (Strings{"http://127.0.0.1:1/live", "Music/one.mp3", "Music/two.ogg", "rtsp://127.0.0.1:1/cam",
                       "mms://127.0.0.1:1/old", "single.flac", "single.flac"}));
    // Empty text, or text with only line ends and blanks, gives no entries.
    EXPECT_TRUE(tav::MediaFromText("").empty());
    EXPECT_TRUE(tav::MediaFromText("\n\r\n \t \n").empty());
}

TEST(Paste, FileListsTakeFoldersAndAudioFilesOnly) {
    tavtest::TempDir dir;
    Put(dir, "Music/b.mp3");
    Put(dir, "Music/a.mp3");
    const std::string song = Put(dir, "x.wma");
    const std::string video = Put(dir, "film.mkv");
    const std::string list = Put(dir, "l.pls", "[playlist]\nFile1=x.wma\n");
    // The empty path, the video, the playlist, the missing file and the 40000-character name are
    // dropped. The folder's files come in natural order (a before b, though b was created first),
    // followed by x.wma in input order.
    EXPECT_EQ(Relative(dir, tav::MediaFromPaths({"", video, dir.file("Music"), list, dir.file("gone.mp3"), song,
                                                 std::string(40000, 'a')})),
              (Strings{"Music/a.mp3", "Music/b.mp3", "x.wma"}));
}

}  // namespace
