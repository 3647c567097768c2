// The audio cache: filling it through yt-dlp, the order files are looked up
// in, the refreshed copy that replaces an old file, the size bound, the
// tidying at start and end, and Help > Clear YouTube cache.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>

#include "Player.h"
#include "YoutubeTestUtil.h"
#include "youtube/Cache.h"
#include "youtube/Search.h"

namespace {

using tavtest::ReadFile;
using tavtest::WriteFile;
using yttest::YoutubeEnv;

// The entry itself, a link too, is there.
bool EntryExists(const std::string& path) {
    // lstat, not stat: a symbolic link counts as present even when its target is gone, and a link
    // to a folder is not followed.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A file of size bytes last written seconds ago.
void Put(const std::string& path, size_t size, int secondsAgo = 0) {
    // The parent folder is made first, so any depth of path works; everything before the last
    // slash is taken as the folder.
    std::filesystem::create_directories(path.substr(0, path.rfind('/')));
    WriteFile(path, std::string(size, 'x'));
    // Both access and modification times are set back by secondsAgo, which is how the tests below
    // fix which entry is oldest or which partial file is abandoned.
    const time_t t = std::time(nullptr) - secondsAgo;
    utimbuf times{t, t};
    utime(path.c_str(), &times);
}

// Names are sorted so the comparisons do not depend on directory order; a missing folder gives an
// empty list rather than an iterator error.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(YoutubeCache, AFillRunsYtdlpOnceAndMarksTheEntry) {
    YoutubeEnv y;
    std::string path;
    // A fill leaves two files, the audio and an empty .v2 marker, and passes yt-dlp an output
    // template ending in %(ext)s so yt-dlp picks the extension.
    ASSERT_TRUE(tav::EnsureCachedAudio("vid-00001_a", path));
    EXPECT_EQ(path, y.cacheFolder() + "/yt-vid-00001_a.m4a");
    EXPECT_EQ(Names(y.cacheFolder()), (std::vector<std::string>{"yt-vid-00001_a.m4a", "yt-vid-00001_a.v2"}));
    ASSERT_EQ(y.calls().size(), 1u);
    EXPECT_EQ(y.calls()[0], (std::vector<std::string>{
                                "-f", "bestaudio[ext=m4a]/bestaudio[acodec=aac]/140", "--no-playlist", "--no-progress",
                                "--no-warnings", "--quiet", "--embed-chapters", "-o",
                                y.cacheFolder() + "/yt-vid-00001_a.%(ext)s", "--",
                                "https://www.youtube.com/watch?v=vid-00001_a"}));
    // A hit needs no yt-dlp.
    ASSERT_TRUE(tav::EnsureCachedAudio("vid-00001_a", path));
    // The second call finds the file and returns before starting yt-dlp, so the call count stays
    // at one.
    EXPECT_EQ(y.calls().size(), 1u);
}

TEST(YoutubeCache, AFailedFillLeavesNothing) {
    YoutubeEnv y;
    std::string path = "stale";
    // A failed fill empties the out parameter even though it held "stale", and leaves no files;
    // with an empty yt-dlp path the fill fails too.
    EXPECT_FALSE(tav::EnsureCachedAudio("broken00001", path));
    EXPECT_EQ(path, "");
    EXPECT_TRUE(Names(y.cacheFolder()).empty());
    tav::SetYtdlpPath("");
    EXPECT_FALSE(tav::EnsureCachedAudio("vid00000002", path));
}

TEST(YoutubeCache, OnlyIdentifiersNameFiles) {
    YoutubeEnv y;
    // The decoy sits one level above the cache folder (cache/tavrolune/secret.m4a beside
    // cache/tavrolune/youtube), exactly where "../secret" would reach.
    Put(y.dir.file("cache/tavrolune/secret.m4a"), 10);
    std::string path;
    // Slashes, dots, a space, an empty string and an extension each disqualify an identifier
    // before any lookup or run.
    for (const char* id : {"../secret", "a/b", "", "x y", "..", "id.m4a"}) {
        EXPECT_EQ(tav::FindCachedAudio(id), "") << id;
        EXPECT_FALSE(tav::EnsureCachedAudio(id, path)) << id;
    }
    EXPECT_TRUE(y.calls().empty()) << "yt-dlp is never asked for them";
}

// Each Put adds a file that outranks the ones already there, which fixes the lookup order as m4a,
// then mp3, then webm, then opus.
TEST(YoutubeCache, TheFirstExtensionInLookupOrderWins) {
    YoutubeEnv y;
    const std::string base = y.cacheFolder() + "/yt-abc";
    Put(base + ".opus", 1);
    EXPECT_EQ(tav::FindCachedAudio("abc"), base + ".opus");
    Put(base + ".webm", 1);
    EXPECT_EQ(tav::FindCachedAudio("abc"), base + ".webm");
    Put(base + ".mp3", 1);
    EXPECT_EQ(tav::FindCachedAudio("abc"), base + ".mp3");
    Put(base + ".m4a", 1);
    EXPECT_EQ(tav::FindCachedAudio("abc"), base + ".m4a");
    Put(base + ".refresh.m4a", 1);
    EXPECT_EQ(tav::FindCachedAudio("abc"), base + ".m4a") << "a refreshed copy is not the cached file";
}

TEST(YoutubeCache, ARefreshedCopyReplacesTheOldFile) {
    YoutubeEnv y;
    const std::string base = y.cacheFolder() + "/yt-abc";
    Put(base + ".webm", 0);
    WriteFile(base + ".webm", "old");
    Put(base + ".refresh.m4a", 0);
    WriteFile(base + ".refresh.m4a", "new");
    // Promotion renames the .refresh.m4a copy to .m4a, removes the other extension (the old .webm)
    // and writes the .v2 marker, which is what makes the entry current.
    tav::PromoteRefreshedAudio("abc");
    EXPECT_EQ(Names(y.cacheFolder()), (std::vector<std::string>{"yt-abc.m4a", "yt-abc.v2"}));
    EXPECT_EQ(ReadFile(base + ".m4a"), "new");
    EXPECT_TRUE(tav::IsCacheCurrent("abc"));
    // Nothing to promote: nothing changes.
    tav::PromoteRefreshedAudio("abc");
    EXPECT_EQ(ReadFile(base + ".m4a"), "new");
}

TEST(YoutubeCache, AnOldEntryIsRefreshedInTheBackgroundOnce) {
    YoutubeEnv y;
    // An entry without a .v2 marker counts as old.
    Put(y.cacheFolder() + "/yt-old00000001.m4a", 10);
    tav::CheckCacheFreshness("old00000001");
    tav::WaitForYoutubeJobs();
    ASSERT_EQ(y.calls().size(), 1u);
    const auto calls = y.calls();
    const auto& call = calls[0];
    EXPECT_NE(std::find(call.begin(), call.end(), "--no-overwrites"), call.end());
    // The -o argument sits third from the end because "--" and the address follow it;
    // --no-overwrites keeps the refresh from touching an existing copy.
    EXPECT_EQ(call[call.size() - 3], y.cacheFolder() + "/yt-old00000001.refresh.%(ext)s");
    EXPECT_TRUE(EntryExists(y.cacheFolder() + "/yt-old00000001.refresh.m4a"));
    // A refresh ran already, or the entry is current: no further run.
    tav::CheckCacheFreshness("old00000001");
    tav::MarkCacheCurrent("new00000001");
    tav::CheckCacheFreshness("new00000001");
    tav::WaitForYoutubeJobs();
    EXPECT_EQ(y.calls().size(), 1u);
}

TEST(YoutubeCache, ThePercentSignOfAFolderIsNoTemplateField) {
    YoutubeEnv y;
    y.env.set("XDG_CACHE_HOME", y.dir.file("100%(id)s"));
    std::string path;
    ASSERT_TRUE(tav::EnsureCachedAudio("pct00000001", path));
    EXPECT_EQ(path, y.dir.file("100%(id)s") + "/tavrolune/youtube/yt-pct00000001.m4a");
    // Index 8 is the -o template (after -f, the format and six flags); a percent sign in the
    // folder is doubled there, while the returned path keeps it single.
    EXPECT_EQ(y.calls()[0][8], y.dir.file("100%%(id)s") + "/tavrolune/youtube/yt-pct00000001.%(ext)s");
}

TEST(YoutubeCache, TheLeastRecentlyUsedEntriesGoFirst) {
    YoutubeEnv y;
    const std::string c = y.cacheFolder();
    // Each entry's age is its newest file's time. Sizes: a 400, b 300, c 300 plus 100, d 200, so
    // 1300 in all; notes.txt does not count.
    Put(c + "/yt-a.m4a", 400, 500);  // oldest
    Put(c + "/yt-a.v2", 0, 500);
    Put(c + "/yt-b.webm", 300, 400);
    Put(c + "/yt-c.m4a", 300, 300);
    Put(c + "/yt-c.refresh.m4a", 100, 10);  // a recent refresh keeps c young
    Put(c + "/yt-d.m4a", 200, 100);
    Put(c + "/notes.txt", 5000, 1000);  // not ours: never counted, never removed
    EXPECT_EQ(tav::TrimYoutubeCache(2000), 0u);
    // 1300 bytes in all; 700 allowed: a (400) and b (300) go.
    EXPECT_EQ(tav::TrimYoutubeCache(700), 700u);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"notes.txt", "yt-c.m4a", "yt-c.refresh.m4a", "yt-d.m4a"}));
    // Played again: d is used now, so c goes before it; the entry asked to stay stays.
    tav::TouchCacheEntry(c + "/yt-d.m4a");
    // After the touch d is newer than c, but c is protected, so only d's 200 bytes go even though
    // 400 remain above the 200 limit.
    EXPECT_EQ(tav::TrimYoutubeCache(200, "c"), 200u);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"notes.txt", "yt-c.m4a", "yt-c.refresh.m4a"}));
}

TEST(YoutubeCache, TidyingRemovesOnlyAbandonedPartialFiles) {
    YoutubeEnv y;
    const std::string c = y.cacheFolder();
    // The .part, .temp.m4a and .ytdl files are two hours old; the .part written a minute ago
    // survives, so the age limit lies between those two; a finished .m4a stays at any age.
    Put(c + "/yt-a.m4a.part", 10, 7200);
    Put(c + "/yt-b.temp.m4a", 10, 7200);
    Put(c + "/yt-c.m4a.ytdl", 10, 7200);
    Put(c + "/yt-d.m4a.part", 10, 60);  // being written now
    Put(c + "/yt-e.m4a", 10, 7200);
    tav::TidyYoutubeCache();
    EXPECT_EQ(Names(c), (std::vector<std::string>{"yt-d.m4a.part", "yt-e.m4a"}));
}

TEST(YoutubeCache, LegacyTemporaryFilesOfOursGo) {
    YoutubeEnv y;
    const std::string legacy = y.dir.file("tmp/Tavrolune");
    Put(legacy + "/yt-abc.m4a", 10);
    Put(legacy + "/yt-abc.webm", 10);
    tav::CleanLegacyTemp();
    // When only yt- files were present, the legacy folder itself is removed as well.
    EXPECT_FALSE(EntryExists(legacy)) << "emptied and removed";
    Put(legacy + "/yt-abc.m4a", 10);
    Put(legacy + "/keep.txt", 10);
    tav::CleanLegacyTemp();
    // Any other file keeps the folder; only the yt- file goes.
    EXPECT_EQ(Names(legacy), (std::vector<std::string>{"keep.txt"}));
    // A link in its place is left alone, and so is what it points to.
    std::filesystem::remove_all(legacy);
    Put(y.dir.file("elsewhere/yt-x.m4a"), 10);
    std::filesystem::create_directory_symlink(y.dir.file("elsewhere"), legacy);
    tav::CleanLegacyTemp();
    // Because the legacy path is a link here, cleaning must not follow it: the file in the linked
    // folder remains.
    EXPECT_TRUE(EntryExists(y.dir.file("elsewhere/yt-x.m4a")));
}

class ClearCache : public testing::Test {
protected:
    struct AnsweringUi final : tav::UiServices {
        // Only the first box, the question, gets the configured answer; every later box gets Ok.
        int answer = tav::kBoxYes;
        std::vector<tavtest::Box> boxes;
        int messageBox(const std::string& text, const std::string& caption, tav::BoxIcon icon, tav::BoxButtons) override {
            boxes.push_back({text, caption, icon});
            return boxes.size() == 1 ? answer : tav::kBoxOk;
        }
    } ui;
    // The pointer to ui is removed in TearDown, so no later test keeps a pointer to this destroyed
    // fixture.
    void SetUp() override { tav::SetUiServices(&ui); }
    void TearDown() override { tav::SetUiServices(nullptr); }
    YoutubeEnv y;
};

TEST_F(ClearCache, AsksWithTheSizeAndRemovesEveryCacheFile) {
    const std::string c = y.cacheFolder();
    // 1048576 + 104858 = 1153434 bytes, which is 1.1 MB at 1048576 bytes per MB with one decimal;
    // the 0-byte .v2 and refresh files do not change it.
    Put(c + "/yt-a.m4a", 1048576 + 104858);  // 1.1 MB
    Put(c + "/yt-a.v2", 0);
    Put(c + "/yt-b.refresh.m4a", 0);
    Put(c + "/other.txt", 100);
    // Answering No leaves all four files, and no report box follows the question.
    ui.answer = tav::kBoxNo;
    tav::ClearYoutubeCache();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Clear all cached YouTube audio?\n\n1.1 MB");
    EXPECT_EQ(ui.boxes[0].caption, "Clear YouTube cache");
    EXPECT_EQ(ui.boxes[0].icon, tav::BoxIcon::Question);
    EXPECT_EQ(Names(c).size(), 4u) << "No keeps everything";

    ui.boxes.clear();
    ui.answer = tav::kBoxYes;
    tav::ClearYoutubeCache();
    ASSERT_EQ(ui.boxes.size(), 2u);
    // Three files match the cache's names (yt-a.m4a, yt-a.v2, yt-b.refresh.m4a); other.txt is
    // neither counted nor removed.
    EXPECT_EQ(ui.boxes[1].text, "Removed 3 cached files.");
    EXPECT_EQ(ui.boxes[1].icon, tav::BoxIcon::Information);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"other.txt"}));
}

TEST_F(ClearCache, AnEmptyCache) {
    // With no cache folder at all, the default Yes still produces the question with 0.0 MB and a
    // report of zero files.
    tav::ClearYoutubeCache();
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].text, "Clear all cached YouTube audio?\n\n0.0 MB");
    EXPECT_EQ(ui.boxes[1].text, "Removed 0 cached files.");
}

}  // namespace
