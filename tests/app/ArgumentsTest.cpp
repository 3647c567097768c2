// Which command-line arguments count, and the hand-over decision.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AppTestUtil.h"
#include "app/Arguments.h"
#include "playlist/Playlist.h"

namespace {

// ExistingArguments skips argv[0] and keeps only arguments that name an existing file or folder,
// made absolute. Changing into dir makes "a.mp3" and "./b.ogg" resolve there, and the old folder
// is restored before the checks.
TEST(Arguments, OnlyExistingFilesAndFoldersCountAndBecomeAbsolute) {
    tavtest::TempDir dir;
    tavtest::WriteFile(dir.file("a.mp3"), "x");
    tavtest::WriteFile(dir.file("b.ogg"), "x");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Seven entries: the program name, two existing relative files, one missing file, an absolute
    // folder, a URL and an empty string. Three survive, in order, and "./b.ogg" comes back as
    // dir.file("b.ogg").
    const char* argv[] = {"tavrolune", "a.mp3", "missing.mp3", "./b.ogg", dir.path().c_str(),
                          "http://example.invalid/stream", ""};
    const auto files = tav::ExistingArguments(7, argv);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(files, (std::vector<std::string>{dir.file("a.mp3"), dir.file("b.ogg"), dir.path()}));
}

TEST(Arguments, TheProgramNameIsNeverAFile) {
    tavtest::TempDir dir;
    const std::string self = dir.file("tavrolune");
    tavtest::WriteFile(self, "x");
    // argv[0] is left out even when it names a file that exists.
    const char* argv[] = {self.c_str()};
    EXPECT_TRUE(tav::ExistingArguments(1, argv).empty());
}

TEST(Arguments, HandOverUnlessSeveralInstancesRunWithoutFiles) {
    struct Case {
        bool allowMultiple, anyFile, handOver;
    };
    // Only allowMultiple together with no files keeps this instance from handing over.
    const Case cases[] = {{false, false, true}, {false, true, true}, {true, true, true}, {true, false, false}};
    for (const Case& c : cases)
        EXPECT_EQ(tav::ShouldHandOver(c.allowMultiple, c.anyFile), c.handOver) << c.allowMultiple << c.anyFile;
}

TEST(Arguments, AllowMultipleInstancesIsReadFromTheFileAlone) {
    tavtest::TempDir dir;
    struct Case {
        const char* content;  // nullptr: no file
        bool allowed;
    };
    // Only a numeric 1 under [Playback] allows it: a missing file, the text "yes" and the same key
    // under another section all read as false.
    const Case cases[] = {
        {nullptr, false},
        {"[Playback]\nAllowMultipleInstances=1\n", true},
        {"[Playback]\nAllowMultipleInstances=0\n", false},
        {"[Playback]\nAllowMultipleInstances=yes\n", false},  // not a number reads as 0
        {"[Advanced]\nAllowMultipleInstances=1\n", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own file name, so the no-file case cannot see a file written earlier.
        const std::string path = dir.file("t" + std::to_string(n++) + ".ini");
        if (c.content) tavtest::WriteFile(path, c.content);
        EXPECT_EQ(tav::ReadAllowMultipleInstances(path), c.allowed) << (c.content ? c.content : "(none)");
    }
}

TEST(Arguments, CommandLineFilesAreAppendedInOrderWithoutPlaying) {
    tav::Playlist playlist;
    playlist.entries = {"/already/there.mp3"};
    tav::AddCommandLineFiles(playlist, {"/x/one.mp3", "/x/two.flac"});
    EXPECT_EQ(playlist.entries, (std::vector<std::string>{"/already/there.mp3", "/x/one.mp3", "/x/two.flac"}));
    // current stays -1: the files are added, but none is chosen to play.
    EXPECT_EQ(playlist.current, -1);
}

TEST(Arguments, PlaylistFilesAndFoldersContributeTheirEntries) {
    tavtest::TempDir dir;
    // CRLF line endings; the relative entry resolves against the list's folder, and the URL is
    // kept as it is.
    tavtest::WriteFile(dir.file("list.m3u"), "#EXTM3U\r\nb.ogg\r\nhttp://127.0.0.1:1/live\r\n");
    ASSERT_EQ(mkdir(dir.file("album").c_str(), 0755), 0);
    for (const char* n : {"album/10.mp3", "album/2.mp3", "album/cover.jpg", "one.flac"}) tavtest::WriteFile(dir.file(n), "x");
    tav::Playlist playlist;
    // Expected: the folder's files in natural order (2 before 10) without album/cover.jpg, while
    // cover.JPG, named directly and never written, is still added.
    tav::AddCommandLineFiles(playlist, {dir.file("list.m3u"), dir.file("album"), dir.file("one.flac"), dir.file("cover.JPG")});
    EXPECT_EQ(playlist.entries,
              (std::vector<std::string>{dir.file("b.ogg"), "http://127.0.0.1:1/live", dir.file("album/2.mp3"),
                                        dir.file("album/10.mp3"), dir.file("one.flac"), dir.file("cover.JPG")}));
}

}  // namespace
