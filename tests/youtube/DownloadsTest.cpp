// Downloads to the user's Downloads folder with safe file names, and
// playlist listings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "YoutubeTestUtil.h"
#include "youtube/Downloads.h"
#include "youtube/Search.h"

namespace {

using yttest::YoutubeEnv;

TEST(YoutubeDownloads, TitlesBecomeSafeFileNames) {
    struct Case {
        std::string title, name;
    };
    // Each of : ? " and the path characters becomes a space, with spaces trimmed only at the ends.
    // Leading dots go and a run of trailing dots shrinks to one. A name left empty becomes
    // "video". Control bytes, DEL and the C1 character are dropped. Percent fields stay as text. A
    // stray invalid byte becomes the three-byte sequence shown. Names are cut to 150 characters
    // after trimming.
    const std::vector<Case> cases = {
        {"Talk: why? \"now\"", "Talk  why   now"},
        {"a/b\\c|d*e<f>g", "a b c d e f g"},
        {"../../.bashrc", "bashrc"},
        {"Wait for it...", "Wait for it."},
        {"..", "video"},
        {" \t\r\n ", "video"},
        {"?*:", "video"},
        {"bell\x07 and\x1b[31m escape\x7f", "bell and[31m escape"},
        {"C1\xC2\x85line", "C1line"},
        {"100%(title)s", "100%(title)s"},
        {"caf\xE9 broken", "caf\xEF\xBF\xBD broken"},
        {std::string(300, 'x'), std::string(150, 'x')},
        {"  " + std::string(160, 'y') + "  ", std::string(150, 'y')},
    };
    for (const Case& c : cases) EXPECT_EQ(tav::SafeTitle(c.title), c.name) << c.title;
    // 150 characters of three bytes each would pass a file name's 255 bytes:
    // whole characters up to 200 bytes.
    std::string wide;
    // 150 three-byte characters make 450 bytes; cutting at whole characters within 200 bytes gives
    // 66 × 3 = 198.
    for (int i = 0; i < 150; ++i) wide += "\xE6\x97\xA5";
    EXPECT_EQ(tav::SafeTitle(wide).size(), 198u);
}

TEST(YoutubeDownloads, IntoTheDownloadsFolderOnceAndAgain) {
    YoutubeEnv y;
    std::filesystem::create_directories(y.dir.file("config"));
    // The Downloads folder comes from user-dirs.dirs, with $HOME expanded, and the files go into
    // Tavrolune/YouTube under it.
    tavtest::WriteFile(y.dir.file("config/user-dirs.dirs"), "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    std::string path;
    ASSERT_TRUE(tav::DownloadVideo("dl000000001", "Lecture 1: Sound?", path));
    EXPECT_EQ(path, y.dir.file("Fetched/Tavrolune/YouTube/Lecture 1  Sound.m4a"));
    ASSERT_EQ(y.calls().size(), 1u);
    // Unlike a cache fill, a download adds --no-overwrites, and its template is the cleaned title
    // plus %(ext)s.
    EXPECT_EQ(y.calls()[0], (std::vector<std::string>{
                                "-f", "bestaudio[ext=m4a]/bestaudio[acodec=aac]/140", "--no-playlist",
                                "--no-progress", "--no-warnings", "--quiet", "--no-overwrites", "--embed-chapters",
                                "-o", y.dir.file("Fetched/Tavrolune/YouTube/Lecture 1  Sound") + ".%(ext)s", "--",
                                "https://www.youtube.com/watch?v=dl000000001"}));
    // The same title again: the file there stays and counts.
    struct stat before {};
    stat(path.c_str(), &before);
    std::string again;
    // A second video with the same title yields the same path, and the unchanged inode shows that
    // the existing file was kept, not rewritten.
    ASSERT_TRUE(tav::DownloadVideo("dl000000002", "Lecture 1: Sound?", again));
    EXPECT_EQ(again, path);
    struct stat after {};
    stat(path.c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(YoutubeDownloads, ATemplateFieldInATitleIsKeptAsText) {
    YoutubeEnv y;
    std::string path;
    ASSERT_TRUE(tav::DownloadVideo("dl000000003", "50%(id)s off", path));
    EXPECT_EQ(path, y.dir.file("Downloads/Tavrolune/YouTube/50%(id)s off.m4a"));
    // Index 9 is the -o template here, one later than in a cache fill because of --no-overwrites;
    // the title's percent sign is doubled only there.
    EXPECT_EQ(y.calls()[0][9], y.dir.file("Downloads/Tavrolune/YouTube/50%%(id)s off") + ".%(ext)s");
}

TEST(YoutubeDownloads, FailuresFindNoFile) {
    YoutubeEnv y;
    std::string path = "stale";
    EXPECT_FALSE(tav::DownloadVideo("broken00002", "Gone", path));
    // A failed run clears the out path; the malformed identifier is rejected before any run, which
    // is why only one call is recorded.
    EXPECT_EQ(path, "");
    EXPECT_FALSE(tav::DownloadVideo("a/../b", "Bad id", path));
    EXPECT_EQ(y.calls().size(), 1u) << "an identifier that is none is not downloaded";
}

TEST(YoutubePlaylists, TheWholeListInOneRun) {
    YoutubeEnv y;
    std::string id;
    bool playlist = false, channel = false;
    // Parsing keeps only the list identifier: the si parameter and the #top fragment do not reach
    // the listing address below.
    ASSERT_TRUE(tav::ParseYoutubeUrl("https://www.youtube.com/playlist?list=PLabc&si=x#top", id, playlist, channel));
    std::vector<tav::VideoEntry> entries;
    ASSERT_TRUE(tav::ListPlaylist(id, entries));
    std::vector<std::string> lines;
    for (const auto& e : entries) lines.push_back(e.videoId + " " + tav::ResultLine(e));
    EXPECT_EQ(lines, (std::vector<std::string>{"plplplplp01 Part one of PLabc - List Channel [1:00]",
                                               "plplplplp02 Part two of PLabc - List Channel [2:00]",
                                               "plplplplp03 Part three of PLabc - List Channel [3:00]"}));
    EXPECT_EQ(y.calls()[0], (std::vector<std::string>{"--flat-playlist", "--dump-json", "--",
                                                      "https://www.youtube.com/playlist?list=PLabc"}));
    entries.clear();
    // An empty listing fails; the malformed identifier and the empty yt-dlp path fail without a
    // run, leaving two recorded calls.
    EXPECT_FALSE(tav::ListPlaylist("PLempty", entries));
    EXPECT_FALSE(tav::ListPlaylist("PL/../x", entries));
    tav::SetYtdlpPath("");
    EXPECT_FALSE(tav::ListPlaylist("PLabc", entries));
    EXPECT_EQ(y.calls().size(), 2u);
}

}  // namespace
