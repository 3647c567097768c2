// Episode downloads: file names that stay in the download folder, what is
// skipped, the queue's three-at-once rule against a server that counts, the
// one summary per batch, and transfers that break or stall.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <thread>

#include "Player.h"
#include "WebServer.h"
#include "app/AppTestUtil.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "podcasts/Downloads.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"

namespace {

using tav::DownloadQueue;
using tav::Episode;

// Builds an episode from a title and an address only; every other field keeps its default, so the
// naming and planning tests below depend on these two alone.
Episode Ep(const std::string& title, const std::string& url) {
    Episode e;
    e.title = title;
    e.url = url;
    return e;
}

// Each row is a title and the file name SanitizeFileName must make of it. Slashes, backslashes,
// colons, quotes, angle brackets, pipes, stars, question marks and control characters become
// underscores. Leading and trailing dots are dropped, so a name of only dots and blanks comes out
// empty. "../../etc/passwd" first becomes ".._.._etc_passwd" and then loses its leading dots.
TEST(DownloadNames, Sanitize) {
    const std::pair<const char*, const char*> cases[] = {
        {"Episode 1: What? <Really> \"yes\" a/b\\c|d*e", "Episode 1_ What_ _Really_ _yes_ a_b_c_d_e"},
        {"../../etc/passwd", "_.._etc_passwd"},
        {"..", ""},
        {" . . ", ""},
        {".hidden", "hidden"},
        {"trailing dots...", "trailing dots"},
        {"tab\there\nnew\x01line", "tab_here_new_line"},
        {"caf\u00e9", "caf\u00e9"},
        // Bidirectional formatting and zero-width characters would make a
        // name read as another ("a<RLO>exe.mp3" shows as "amp3.exe"): they go.
        {"a\u202eexe.mp3", "aexe.mp3"},
        {"\u202a\u202b\u202c\u202d x \u2066\u2067\u2068\u2069", "x"},
        {"zero\u200bwidth\u200c\u200d\u2060 \ufeffjoin", "zerowidth join"},
        {"marks\u200e\u200f\u061c", "marks"},
        {"\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627",
         "\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627"},  // right-to-left text itself stays
        {"\u2014 dash \u2026", "\u2014 dash \u2026"},  // neighbours of the removed ones stay
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tav::SanitizeFileName(in), out) << in;
    // Long titles are cut on a character boundary.
    std::string longTitle;
    for (int i = 0; i < 150; ++i) longTitle += "\u00e9";
    const std::string cut = tav::SanitizeFileName(longTitle);
    // 200 bytes is exactly 100 whole characters, so the cut lands between two characters and never
    // inside one.
    EXPECT_EQ(cut.size(), 200u);
    // The result must be a plain prefix of the title, so the cut leaves nothing partly cut and
    // adds no replacement character.
    EXPECT_EQ(cut, longTitle.substr(0, 200));
}

// Only the last path segment gives the extension. The query and the fragment are ignored, a dot in
// the host or in a folder does not count, and the case is kept. A missing, empty or overlong
// extension gives ".mp3", and so does an address with an encoded slash after the dot.
TEST(DownloadNames, Extensions) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/a/episode.m4a?token=1.mp3", ".m4a"},
        {"http://h/a/noext?x=1.ogg", ".mp3"},
        {"http://h/a/file.OPUS", ".OPUS"},
        {"http://h/a/file.mp3#t=10", ".mp3"},
        {"http://h/a.b/file", ".mp3"},
        {"http://host.example.com", ".mp3"},
        {"http://h/x.mp3%2F..%2F..%2Fevil", ".mp3"},
        {"http://h/x.averyveryverylongextension", ".mp3"},
        {"http://h/x.", ".mp3"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tav::UrlFileExtension(in), out) << in;
    // This title sanitizes to an empty name, so "episode" stands in for it, and the extension
    // still comes from the address.
    EXPECT_EQ(tav::EpisodeFileName(Ep(" .. . ", "http://h/a.ogg")), "episode.ogg");
    // "#" is not among the replaced characters, and an address without an extension gets ".mp3".
    EXPECT_EQ(tav::EpisodeFileName(Ep("Show #1", "http://h/a")), "Show #1.mp3");
}

TEST(DownloadNames, PlanSkipsWhatExistsAndNumbersRepeats) {
    const tavtest::TempDir dir;
    const std::string folder = dir.path() + "/";
    const std::vector<Episode> episodes = {
        Ep("Q: Why?", "http://h/1.mp3"), Ep("Q: Why?", "http://h/2.mp3"), Ep("Q: Why?", "http://h/3.m4a"),
        Ep("On disk", "http://h/4.mp3"), Ep("No address", ""),
    };
    tavtest::WriteFile(folder + "On disk.mp3", "kept");
    const tav::DownloadQueue idle;
    // The selection is taken in episode order, whatever order it is given in. A repeated index (1)
    // is planned once, and indices outside the list (9, -1) are ignored. Index 3 is skipped
    // because its file is already on disk, and index 4 because it has no address. Indices 0, 1 and
    // 2 remain, in that order.
    const tav::DownloadPlan plan = tav::PlanDownloads(idle, episodes, {4, 2, 0, 3, 1, 1, 9, -1}, folder);
    ASSERT_EQ(plan.entries.size(), 3u);
    // The first two share a name and an extension, so the second is numbered " (2)" before its
    // extension.
    EXPECT_EQ(plan.entries[0].path, folder + "Q_ Why_.mp3");
    EXPECT_EQ(plan.entries[1].path, folder + "Q_ Why_ (2).mp3");
    // This one needs no number: ".m4a" already makes its path differ from the ".mp3" ones.
    EXPECT_EQ(plan.entries[2].path, folder + "Q_ Why_.m4a");
    EXPECT_EQ(plan.entries[1].url, "http://h/2.mp3");
    EXPECT_EQ(plan.entries[1].title, "Q: Why?");
    // Two skips: the file that exists and the missing address. The repeated and out-of-range
    // indices are not counted as skipped.
    EXPECT_EQ(plan.skipped, 2);
}

// A recorder for speech and the posted messages; the test plays the main
// window: 1125 goes to the queue, 1025 is spoken.
class Downloads : public testing::Test {
protected:
    // The server must be up before any test asks it anything. The settings are reset and then
    // pointed at the test's download folder. The poster and the speech recorder are installed
    // before init, so every message and every spoken text reaches the fixture.
    void SetUp() override {
        ASSERT_TRUE(server_.ready());
        tav::Settings() = tav::AppSettings{};
        tav::Settings().downloads.Path = downloads_.path();
        tav::SetPoster(&poster_);
        tav::AnnouncementQueue::instance().setOutput(&speech_);
        tav::AnnouncementQueue::instance().init();
    }
    // Cancelling comes first, so that no transfer still posts to the poster while it is being
    // unset. The stall limit is set back to the value that AStalledTransferFailsAndLeavesNothing
    // lowers.
    void TearDown() override {
        queue_.cancelAll();
        queue_.setStallSeconds(60);
        tav::AnnouncementQueue::instance().shutdown();
        tav::AnnouncementQueue::instance().setOutput(nullptr);
        tav::SetPoster(nullptr);
        tav::Settings() = tav::AppSettings{};
    }
    // Runs the posted messages until the queue is idle (bounded).
    void runUntilIdle(double seconds = 60) {
        // The deadline bounds the loop, so a download that never finishes fails the test instead
        // of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            // The queue learns that a transfer has ended only when onFinished is called with the
            // posted message, as the main window would do. Until then, activeCount stays up.
            // Announce messages are drained, so their text reaches speech_.
            for (const tav::PostedMessage& m : poster_.take()) {
                if (const auto* done = m.as<tav::msg::EpisodeDownloaded>())
                    queue_.onFinished(done->id, done->ok);
                if (m.is<tav::msg::Announce>()) tav::AnnouncementQueue::instance().drain();
            }
            // When the queue turns idle, one more take catches the batch summary that the last
            // onFinished posted. Without it, that summary would never be drained and said() would
            // miss it.
            if (queue_.activeCount() == 0 && queue_.pendingCount() == 0) {
                for (const tav::PostedMessage& m : poster_.take())
                    if (m.is<tav::msg::Announce>()) tav::AnnouncementQueue::instance().drain();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // FAIL only returns from this helper, so the calling test goes on with its checks and
        // reports their failures too.
        FAIL() << "the downloads did not finish";
    }
    std::vector<std::string> said() const {
        std::vector<std::string> texts;
        for (const auto& u : speech_.said) texts.push_back(u.text);
        return texts;
    }
    std::vector<std::string> files(const std::string& folder = "") const {
        std::vector<std::string> names;
        // Names starting with "." are skipped, which also drops "." and "..". A missing folder
        // gives an empty list.
        if (DIR* d = opendir((downloads_.path() + "/" + folder).c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        // Sorting makes the result independent of readdir's order, so tests can compare it with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The test server's counters for its "/episode" routes, read below as "max" (most requests
    // served at once), "count" (requests served) and "current" (requests in progress).
    tav::Json stats() const {
        std::string body = tav::HttpFetch({server_.url("/episode/stats")}).body;
        return tav::ParseJsonTolerant(body);
    }

    tavtest::TempDir files_;
    // Built from files_'s path, so files_ must be declared before it: members are initialised in
    // declaration order.
    tavtest::WebServer server_{files_.path()};
    tavtest::TempDir downloads_;
    tavtest::QueuePoster poster_;
    tavtest::SpokenTexts speech_;
    DownloadQueue queue_;  // after the poster: its transfers post until it is gone
};

TEST_F(Downloads, AtMostThreeAtOnceAndOneSummary) {
    std::vector<Episode> episodes;
    // Each episode is answered slowly (800 ms), so five of them overlap and the concurrency cap is
    // actually exercised.
    for (int i = 1; i <= 5; ++i) episodes.push_back(Ep("Part " + std::to_string(i), server_.url("/episode/slow/" + std::to_string(i) + ".mp3?ms=800")));
    // An empty feed name means no folder per feed. The reply counts every episode queued.
    EXPECT_EQ(tav::DownloadAllEpisodes(queue_, tav::Settings(), episodes, ""), "Downloading 5 episodes");
    // Right after the call, three are running and two wait, so the cap already holds at enqueue
    // time, before anything finishes.
    EXPECT_EQ(queue_.activeCount(), 3);
    EXPECT_EQ(queue_.pendingCount(), 2);
    runUntilIdle();
    // The whole batch is announced once, as a count, not once per episode.
    EXPECT_EQ(said(), (std::vector<std::string>{"5 downloads complete"}));
    // The server itself saw at most three requests at once, and all five overall.
    EXPECT_EQ(stats()["max"], 3);
    EXPECT_EQ(stats()["count"], 5);
    EXPECT_EQ(files(), (std::vector<std::string>{"Part 1.mp3", "Part 2.mp3", "Part 3.mp3", "Part 4.mp3", "Part 5.mp3"}));
    // Each file must be complete: 32768 bytes, as the slow route sends them.
    for (const std::string& f : files()) EXPECT_EQ(tavtest::ReadFile(downloads_.file(f)).size(), 32768u) << f;
    // Everything is there now: nothing to fetch again.
    EXPECT_EQ(tav::DownloadAllEpisodes(queue_, tav::Settings(), episodes, ""), "No episodes to download");
    EXPECT_EQ(tav::DownloadSelectedEpisodes(queue_, tav::Settings(), episodes, {1}, ""), "All selected episodes already downloaded");
    EXPECT_EQ(tav::DownloadSelectedEpisodes(queue_, tav::Settings(), episodes, {}, ""), "No episode selected");
    EXPECT_EQ(tav::DownloadAllEpisodes(queue_, tav::Settings(), {}, ""), "No episodes loaded");
}

TEST_F(Downloads, BrokenTransfersLeaveNoFinishedLookingFile) {
    const std::vector<Episode> episodes = {
        Ep("Good one", server_.url("/episode/slow/a.mp3?ms=100")),
        Ep("Cut short", server_.url("/episode/cut/b.mp3")),
        Ep("Not found", server_.url("/episode/missing/c.mp3")),
        Ep("Good two", server_.url("/episode/slow/d.mp3?ms=100")),
    };
    // A file already there under the episode's name makes that episode a skip, and its content
    // must stay as it is.
    tavtest::WriteFile(downloads_.file("Good two.mp3"), "already here");
    // Four selected, one skipped, so the count in the reply is 3.
    EXPECT_EQ(tav::DownloadSelectedEpisodes(queue_, tav::Settings(), episodes, {0, 1, 2, 3}, ""), "Downloading 3 episodes, 1 skipped");
    runUntilIdle();
    // The cut transfer and the 404 both count as failures in the one summary.
    EXPECT_EQ(said(), (std::vector<std::string>{"1 complete, 2 failed"}));
    // Neither failed episode leaves a file, nor a partial file.
    EXPECT_EQ(files(), (std::vector<std::string>{"Good one.mp3", "Good two.mp3"}));
    EXPECT_EQ(tavtest::ReadFile(downloads_.file("Good two.mp3")), "already here");

    // One at a time: its own words.
    speech_.said.clear();
    // A batch of one gets the plain reply, and later its own words instead of a count.
    EXPECT_EQ(tav::DownloadSelectedEpisodes(queue_, tav::Settings(), episodes, {1}, ""), "Downloading");
    runUntilIdle();
    EXPECT_EQ(said(), (std::vector<std::string>{"Download failed"}));
    speech_.said.clear();
    const std::vector<Episode> more = {Ep("Third", server_.url("/episode/slow/e.mp3?ms=100"))};
    EXPECT_EQ(tav::DownloadSelectedEpisodes(queue_, tav::Settings(), more, {0}, ""), "Downloading");
    runUntilIdle();
    EXPECT_EQ(said(), (std::vector<std::string>{"Download complete"}));
}

TEST_F(Downloads, AStalledTransferFailsAndLeavesNothing) {
    // One second without bytes counts as a stall, against the usual 60.
    queue_.setStallSeconds(1);
    const auto start = std::chrono::steady_clock::now();
    queue_.enqueue(server_.url("/episode/stall/big.mp3"), downloads_.file("Big.mp3"), "Big");
    runUntilIdle(60);
    // The stall must end the transfer long before the 60-second bound of runUntilIdle.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
    EXPECT_EQ(said(), (std::vector<std::string>{"Download failed"}));
    EXPECT_TRUE(files().empty());
}

TEST_F(Downloads, NothingButWebAddressesIsFetched) {
    // enqueueBatch takes title, path, address in that order, unlike enqueue, which takes address,
    // path, title.
    queue_.enqueueBatch({{"Secret", downloads_.file("secret.mp3"), "file:///etc/passwd"},
                                            {"Script", downloads_.file("script.mp3"), "javascript:alert(1)"}});
    runUntilIdle();
    // Addresses that are not web addresses are refused without a request, yet they still count as
    // failures in the batch summary.
    EXPECT_EQ(said(), (std::vector<std::string>{"0 complete, 2 failed"}));
    EXPECT_TRUE(files().empty());
}

TEST_F(Downloads, DuplicatesAreDroppedAndExitCancelsCleanly) {
    const std::string url = server_.url("/episode/slow/long.mp3?ms=20000");
    // Transfers of 20 seconds keep both running for the whole test.
    queue_.enqueue(url, downloads_.file("Long.mp3"), "Long");
    // Same address as the one running, so this is dropped even though its path differs. The batch
    // entry with that address is dropped as well, which leaves two active.
    queue_.enqueue(url, downloads_.file("Long again.mp3"), "Long again");
    queue_.enqueueBatch({{"Other", downloads_.file("Other.mp3"), server_.url("/episode/slow/o.mp3?ms=20000")},
                                            {"Long", downloads_.file("Long 2.mp3"), url}});
    EXPECT_EQ(queue_.activeCount(), 2);
    // Wait until both transfers are under way, then leave as the program does at exit.
    tav::Json s;
    // Polls the server for up to 200 × 25 ms = 5 s until both requests are in progress, so the
    // cancel meets running transfers.
    for (int i = 0; i < 200 && (s = stats())["current"] != 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(s["current"], 2);
    const auto start = std::chrono::steady_clock::now();
    queue_.cancelAll();
    // cancelAll must return well before the 20-second transfers would end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(queue_.activeCount(), 0);
    EXPECT_TRUE(files().empty());  // neither the files nor their partial copies
    // Their late reports change nothing and say nothing.
    for (const tav::PostedMessage& m : poster_.take())
        if (const auto* done = m.as<tav::msg::EpisodeDownloaded>()) queue_.onFinished(done->id, done->ok);
    // The reports arrive after the cancel, and they must neither change the counts nor produce
    // speech.
    tav::AnnouncementQueue::instance().drain();
    EXPECT_TRUE(said().empty());
}

TEST_F(Downloads, FolderPerFeedStaysInsideTheDownloadFolder) {
    tav::Settings().downloads.OrganizeByFeed = true;
    const std::vector<Episode> episodes = {Ep("../One", server_.url("/episode/slow/1.mp3?ms=50"))};
    // The feed name becomes the subfolder after sanitizing. "../Evil/Show: Two" turns into
    // ".._Evil_Show_ Two" and then loses its leading dots, and the title "../One" becomes "_One"
    // the same way. So nothing lands outside the download folder. DownloadAllEpisodes keeps its
    // counted wording even for one episode.
    EXPECT_EQ(tav::DownloadAllEpisodes(queue_, tav::Settings(), episodes, "../Evil/Show: Two"), "Downloading 1 episodes");
    runUntilIdle();
    EXPECT_EQ(said(), (std::vector<std::string>{"Download complete"}));
    EXPECT_EQ(files(), (std::vector<std::string>{"_Evil_Show_ Two"}));
    EXPECT_EQ(files("_Evil_Show_ Two"), (std::vector<std::string>{"_One.mp3"}));
    // Episodes of a search preview go straight into the folder.
    speech_.said.clear();
    const std::vector<Episode> loose = {Ep("Loose", server_.url("/episode/slow/2.mp3?ms=50"))};
    // With an empty feed name no subfolder is made, even though OrganizeByFeed is on.
    EXPECT_EQ(tav::DownloadSelectedEpisodes(queue_, tav::Settings(), loose, {0}, ""), "Downloading");
    runUntilIdle();
    EXPECT_TRUE(tav::PathExists(downloads_.file("Loose.mp3")));
}

TEST_F(Downloads, TwoDownloadsNeverShareAFile) {
    // Each episode has bytes of its own, sent slowly enough that the second
    // is asked for while the first is still being written.
    const std::string a(32768, 'A'), b(32768, 'B'), c(32768, 'C');
    tavtest::WriteFile(files_.file("a.mp3"), a);
    tavtest::WriteFile(files_.file("b.mp3"), b);
    tavtest::WriteFile(files_.file("c.part"), c);
    // Two podcasts with a "Trailer" each (no folder per podcast), then an
    // episode whose file would be the first one's partial file.
    EXPECT_EQ(tav::DownloadSelectedEpisodes(queue_, tav::Settings(), {Ep("Trailer", server_.url("/slow/a.mp3"))}, {0}, "First Show"),
              "Downloading");
    // A name reserved by a running download is taken, so this one is numbered "Trailer (2).mp3"
    // instead of sharing the file.
    EXPECT_EQ(tav::DownloadSelectedEpisodes(queue_, tav::Settings(), {Ep("Trailer", server_.url("/slow/b.mp3"))}, {0}, "Second Show"),
              "Downloading");
    // The partial file being written is no finished download either.
    for (int i = 0; i < 200 && !tav::PathExists(downloads_.file("Trailer.mp3.part")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(tav::PathExists(downloads_.file("Trailer.mp3.part")));
    // The title "Trailer.mp3" plus the ".part" taken from the address names "Trailer.mp3.part".
    // That is the first download's partial file, so this one becomes "Trailer.mp3 (2).part".
    EXPECT_EQ(tav::DownloadSelectedEpisodes(queue_, tav::Settings(), {Ep("Trailer.mp3", server_.url("/slow/c.part"))}, {0}, ""),
              "Downloading");
    EXPECT_EQ(queue_.activeCount(), 3);
    runUntilIdle();
    EXPECT_EQ(files(), (std::vector<std::string>{"Trailer (2).mp3", "Trailer.mp3", "Trailer.mp3 (2).part"}));
    // Each file holds its own episode's bytes, whole.
    EXPECT_TRUE(tavtest::ReadFile(downloads_.file("Trailer.mp3")) == a);
    EXPECT_TRUE(tavtest::ReadFile(downloads_.file("Trailer (2).mp3")) == b);
    EXPECT_TRUE(tavtest::ReadFile(downloads_.file("Trailer.mp3 (2).part")) == c);

    // A partial file on disk that no download of ours writes (another copy
    // of the program) is left alone too.
    tavtest::WriteFile(downloads_.file("Busy.mp3.part"), "someone else's");
    // enqueue is given an explicit target, but its partial file already exists, so the download
    // moves to "Busy (2).mp3" and leaves the foreign file untouched.
    queue_.enqueue(server_.url("/slow/a.mp3?again"), downloads_.file("Busy.mp3"), "Busy");
    runUntilIdle();
    EXPECT_EQ(tavtest::ReadFile(downloads_.file("Busy.mp3.part")), "someone else's");
    EXPECT_TRUE(tavtest::ReadFile(downloads_.file("Busy (2).mp3")) == a);
}

TEST_F(Downloads, ATransferThatNeverEndsMeetsItsTimeLimit) {
    // Fast enough never to count as stalled, and it never ends.
    queue_.setTimeLimitSeconds(2);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tav::DownloadSelectedEpisodes(queue_, tav::Settings(), {Ep("Endless", server_.url("/episode/trickle/e.mp3"))}, {0}, ""),
              "Downloading");
    runUntilIdle(60);
    // The limit goes back to 4 × 3600 = 14400 seconds before the checks run.
    queue_.setTimeLimitSeconds(4 * 3600);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(said(), (std::vector<std::string>{"Download failed"}));
    EXPECT_TRUE(files().empty());
}

TEST_F(Downloads, CancelStopsQueuedAndRunningDownloadsAndSaysSo) {
    // With nothing queued or running, cancel has nothing to stop and says so.
    EXPECT_EQ(tav::CancelEpisodeDownloads(queue_), "No downloads running");
    std::vector<Episode> episodes;
    for (int i = 1; i <= 5; ++i)
        episodes.push_back(Ep("Long " + std::to_string(i), server_.url("/episode/slow/" + std::to_string(i) + ".mp3?ms=20000")));
    EXPECT_EQ(tav::DownloadAllEpisodes(queue_, tav::Settings(), episodes, ""), "Downloading 5 episodes");
    tav::Json s;
    // Waits for up to 5 s until the server has three requests in progress, the cap, while two
    // episodes still wait in the queue.
    for (int i = 0; i < 200 && (s = stats())["current"] != 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_EQ(s["current"], 3);

    const auto start = std::chrono::steady_clock::now();
    // Cancel clears running and pending downloads at once and returns without waiting for the
    // worker threads.
    EXPECT_EQ(tav::CancelEpisodeDownloads(queue_), "Downloads cancelled");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "the window waits for no transfer";
    EXPECT_EQ(queue_.activeCount(), 0);
    EXPECT_EQ(queue_.pendingCount(), 0);
    EXPECT_EQ(tav::CancelEpisodeDownloads(queue_), "No downloads running");
    // The workers end within a second or so, report, and leave nothing.
    for (int i = 0; i < 200 && (s = stats())["current"] != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(s["current"], 0);
    // The two pending episodes never reached the server, so it counted only three requests.
    EXPECT_EQ(s["count"], 3) << "the queued ones never started";

    // A download after the cancel is a batch of its own, with its own summary.
    const std::vector<Episode> next = {Ep("Short", server_.url("/episode/slow/s.mp3?ms=100"))};
    EXPECT_EQ(tav::DownloadSelectedEpisodes(queue_, tav::Settings(), next, {0}, ""), "Downloading");
    runUntilIdle();
    // Waits for up to 100 × 50 ms = 5 s for the one file: runUntilIdle returns on the queue's
    // counts, which can settle before the folder listing shows the finished file.
    for (int i = 0; i < 100 && files().size() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(files(), std::vector<std::string>{"Short.mp3"});
    EXPECT_EQ(said(), (std::vector<std::string>{"Download complete"}));
}

TEST_F(Downloads, TheXdgDownloadFolderWhenNoneIsSet) {
    // Without a configured folder, the user's downloads folder is used.
    tav::Settings().downloads.Path.clear();
    tavtest::TempDir home;
    // HOME and the config folder point into an empty temporary tree, so the lookup cannot reach
    // the real user's folders.
    tavtest::ScopedEnv homeEnv("HOME", home.path());
    tavtest::ScopedEnv config("XDG_CONFIG_HOME", home.file(".config"));
    EXPECT_EQ(tav::EpisodeDownloadFolder(tav::Settings(), ""), tav::UserDownloadsFolder() + "/");
    // The folder exists afterwards even though the tree started empty, so one of the two calls
    // makes it.
    EXPECT_TRUE(tav::PathExists(tav::UserDownloadsFolder()));
}

}  // namespace
