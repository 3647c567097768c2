// Hostile playlist files: each read ends within a time limit with a bounded
// list of usable entries, and the program goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <random>
#include <thread>

#include "PlaylistTestUtil.h"
#include "platform/Utf8.h"
#include "playlist/FolderScan.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/TextDecoding.h"

namespace {

using namespace std::string_literals;
using pltest::Put;
using pltest::Relative;
using pltest::Strings;

// Generous: the machine may be busy; a hang would take for ever.
constexpr auto kLimit = std::chrono::seconds(60);

// Reads path on a thread of its own; fails the test when that does not end
// within the limit.
Strings ReadBounded(const std::string& path) {
    auto task = std::make_shared<std::packaged_task<Strings()>>([path] { return tav::ReadPlaylistFile(path); });
    std::future<Strings> result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_for(kLimit) != std::future_status::ready) {
        ADD_FAILURE() << "reading " << path << " did not end";
        std::_Exit(1);  // the reading thread cannot be stopped
    }
    return result.get();
}

// Every entry is text the rest of the program can take.
void ExpectUsable(const Strings& entries) {
    for (const std::string& e : entries) {
        EXPECT_FALSE(e.empty());
        EXPECT_TRUE(tav::IsValidUtf8(e)) << e;
        EXPECT_FALSE(tav::HasControlCharacters(e)) << e;
    }
}

// A file of size bytes whose beginning is head and the rest a hole of zero
// bytes (no disk space is used).
std::string Sparse(const tavtest::TempDir& dir, const std::string& name, const std::string& head, off_t size) {
    const std::string path = Put(dir, name, head);
    EXPECT_EQ(truncate(path.c_str(), size), 0);
    return path;
}

TEST(BadPlaylists, AGigabyteFileIsReadOnlyUpToTheLimit) {
    tavtest::TempDir dir;
    std::string head;
    for (int i = 0; i < 1000; ++i) head += "/m/" + std::to_string(i) + ".mp3\n";
    const off_t gigabyte = off_t{1} << 30;
    const Strings m3u = ReadBounded(Sparse(dir, "big.m3u", head, gigabyte));
    ASSERT_EQ(m3u.size(), 1000u);  // the zeros are one endless line, skipped
    EXPECT_EQ(m3u.back(), "/m/999.mp3");
    const Strings pls = ReadBounded(Sparse(dir, "big.pls", "[playlist]\nFile1=/m/a.mp3\n", gigabyte));
    EXPECT_EQ(pls, Strings{"/m/a.mp3"});
}

TEST(BadPlaylists, ATenMegabyteLineIsSkippedWhole) {
    tavtest::TempDir dir;
    const std::string longLine(10 << 20, 'x');
    EXPECT_EQ(Relative(dir, ReadBounded(Put(dir, "long.m3u", "a.mp3\n" + longLine + "\nb.mp3\n" + longLine))),
              (Strings{"a.mp3", "b.mp3"}));
    EXPECT_EQ(Relative(dir, ReadBounded(Put(dir, "long.pls", "[playlist]\nFile1=" + longLine + "\nFile2=b.mp3\n"))),
              (Strings{"b.mp3"}));
    // The longest line taken, and one byte more.
    const std::string edge(tav::kMaxPlaylistLineBytes - 1, 'y');
    const std::string m3u = Put(dir, "edge.m3u", "/" + edge + "\r\n/" + edge + "z\n");
    EXPECT_EQ(ReadBounded(m3u), Strings{"/" + edge});
}

TEST(BadPlaylists, BinaryGarbageGivesOnlyUsableEntries) {
    tavtest::TempDir dir;
    std::mt19937 random(1234);
    for (const char* name : {"noise.m3u", "noise.pls", "noise.m3u8"}) {
        std::string bytes(4 << 20, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        if (std::string(name).ends_with(".pls")) bytes = "[playlist]\nFile1=" + bytes.substr(0, 100) + "\n" + bytes;
        const Strings got = ReadBounded(Put(dir, name, bytes));
        ExpectUsable(got);
        EXPECT_LT(got.size(), 100000u) << name;
    }
}

TEST(BadPlaylists, HugeCountsInPlsFilesAreIgnored) {
    tavtest::TempDir dir;
    const Strings got = ReadBounded(Put(dir, "count.pls",
                                        "[playlist]\nNumberOfEntries=2000000000\nFile1=/m/a.mp3\n"
                                        "File2000000000=/m/b.mp3\nFile99999999999999999999=/m/c.mp3\nLength1=-1\n"));
    EXPECT_EQ(got, Strings{"/m/a.mp3"});
}

TEST(BadPlaylists, ListsNamingThemselvesOrEachOtherEnd) {
    tavtest::TempDir dir;
    Put(dir, "music/song.mp3");
    Put(dir, "music/a.m3u", "a.m3u\nb.pls\n.\n../music\n");
    Put(dir, "music/b.pls", "[playlist]\nFile1=a.m3u\nFile2=b.pls\nFile3=.\n");
    EXPECT_EQ(Relative(dir, ReadBounded(dir.file("music/a.m3u"))),
              (Strings{"music/a.m3u", "music/b.pls", "music/./song.mp3", "music/../music/song.mp3"}));
    EXPECT_EQ(Relative(dir, ReadBounded(dir.file("music/b.pls"))),
              (Strings{"music/a.m3u", "music/b.pls", "music/./song.mp3"}));
}

TEST(BadPlaylists, EntriesWithControlCharactersAreSkipped) {
    tavtest::TempDir dir;
    // The file holds a zero byte, so only what exists is taken: these do.
    Put(dir, "ok1.mp3");
    Put(dir, "ok2.mp3");
    const std::string m3u = Put(dir, "ctl.m3u",
                                "ok1.mp3\n\x1B[31mred.mp3\nbell\x07.mp3\nnul\0byte.mp3\nok2.mp3\n"
                                "del\x7F.mp3\nc1\xC2\x85.mp3\nansi-c1\x81.mp3\nhttp://127.0.0.1:1/\x1B\n"s);
    EXPECT_EQ(Relative(dir, ReadBounded(m3u)), (Strings{"ok1.mp3", "ok2.mp3"}));
    const std::string pls = Put(dir, "ctl.pls", "[playlist]\nFile1=\x1B]0;title\x07.mp3\nFile2=ok.mp3\n");
    EXPECT_EQ(Relative(dir, ReadBounded(pls)), (Strings{"ok.mp3"}));
}

TEST(BadPlaylists, GarbageBeforeGoodEntriesLeavesTheGoodOnes) {
    tavtest::TempDir dir;
    Put(dir, "music/song.mp3");
    Put(dir, "music/sub/deep.ogg");
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::string garbage(64 << 10, '\0');
        for (char& c : garbage) c = static_cast<char>(random());
        // Binary data, then entries: a file beside the list, a folder, a web
        // address, one that is not there.
        const std::string list = Put(dir, "music/list.m3u8",
                                     garbage + "\nsong.mp3\nsub\nhttp://radio.example/live\ngone.mp3\n");
        EXPECT_EQ(Relative(dir, ReadBounded(list)),
                  (Strings{"music/song.mp3", "music/sub/deep.ogg", "http://radio.example/live"}));
        // Garbage alone: nothing.
        EXPECT_TRUE(ReadBounded(Put(dir, "music/noise.m3u", garbage)).empty());
    }
    // Text with a stray control character or two is no binary file: its
    // entries stay, there or not, as in any list.
    EXPECT_EQ(Relative(dir, ReadBounded(Put(dir, "music/dos.m3u", "a.mp3\r\nb.mp3\r\nc.mp3\r\n\x1a"))),
              (Strings{"music/a.mp3", "music/b.mp3", "music/c.mp3"}));
}

TEST(BadPlaylists, ManyFolderEntriesStayWithinTheBudget) {
    tavtest::TempDir dir;
    for (int i = 0; i < 20; ++i) Put(dir, "music/" + std::to_string(i) + ".mp3");
    std::string lines;
    for (size_t i = 0; i < 3 * tav::kMaxListFolders; ++i) lines += ".\n";
    const Strings got = ReadBounded(Put(dir, "music/dots.m3u", lines + "/m/after.mp3\n"));
    ASSERT_EQ(got.size(), 20 * tav::kMaxListFolders + 1) << "the folders' files, then the remaining entries";
    EXPECT_EQ(got.back(), "/m/after.mp3");
}

}  // namespace
