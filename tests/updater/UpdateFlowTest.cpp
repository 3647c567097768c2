// The updater against a releases server on 127.0.0.1: the check, the
// question, the download with its checks, the unpack, and the swap script
// that puts the new copy in place once the program (a stand-in process here)
// has ended, carrying the user's files over. The copies' "tavrolune" is a
// script that notes how it was started.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "UpdaterTestUtil.h"
#include "app/AppTestUtil.h"
#include "updater/BuildInfo.h"
#include "platform/Sha256.h"
#include "updater/Updater.h"
#include "commands/PostCommand.h"

using namespace tav;
using tavtest::TarMember;
using tavtest::kTop;

namespace {

namespace fs = std::filesystem;

// The updater closes the window the normal way once the new copy is ready.
bool ClosesTheWindow(const msg::Command& m) { return m.command == Command::Exit; }

// Older than the 9.9.9 release, and the same version as the v0.1.0 release in the up-to-date test.
// Its commit is never in those notes ("What is new"), so versions decide.
const BuildIdentity kOld{"0.1.0", "abc1234"};
// The archive name the check must choose as this machine's download.
const std::string kArchive = "tavrolune-9.9.9-linux-x86_64.tar.gz";
// The first 20 bytes are taken with an explicit length, so the embedded zero byte and those after
// it are kept; then 300 bytes of 0x7f follow. Carrying this file over must keep every byte.
const std::string kDatabase = std::string("SQLite format 3\0\x10\x00\x01\x01", 20) + std::string(300, '\x7f');

// A portable copy in a folder of its own: the program, its files, and the
// user's settings, database, recordings and own yt-dlp.
struct PortableCopy {
    // The copy lives inside parent, so whatever the updater leaves beside the copy appears in
    // parent.
    tavtest::TempDir parent;
    // Declared after parent, so parent is built first and file() can be called here.
    std::string folder = parent.file("Tavrolune");

    // installed writes installed.txt, which marks the copy as installed rather than portable.
    explicit PortableCopy(bool installed = false) {
        fs::create_directories(folder + "/docs");
        fs::create_directories(folder + "/lib");
        fs::create_directories(folder + "/Recordings");
        // The program records its version when started, so the notes show which copy ran.
        tavtest::WriteExecutable(folder + "/tavrolune", tavtest::StubProgram("0.1.0"));
        tavtest::WriteFile(folder + "/docs/readme.txt", "old readme");
        tavtest::WriteFile(folder + "/lib/readme.txt", "old lib");
        tavtest::WriteExecutable(folder + "/lib/yt-dlp", "#!/bin/sh\necho my own\n");
        tavtest::WriteFile(folder + "/Tavrolune.ini", "[Playback]\nVolume=37\n");
        tavtest::WriteFile(folder + "/Tavrolune.db", kDatabase);
        tavtest::WriteFile(folder + "/Recordings/take 1.wav", "RIFF....WAVE");
        // A hidden file whose name has a space: the carry-over must keep dot files and names with
        // spaces.
        tavtest::WriteFile(folder + "/.hidden notes", "mine");
        if (installed) tavtest::WriteFile(folder + "/installed.txt", "");
    }
    // Entries in parent named with the updater's staging prefix; empty once the update is done or
    // refused.
    std::vector<std::string> leftovers() const {
        return tavtest::EntriesStartingWith(parent.path(), ".tavrolune-update-");
    }
};

// The files a releases server offers: the archive and the listing.
struct ReleaseFiles {
    // The folder the server sends files from.
    tavtest::TempDir dir;
    // Set by archive() and read by list(), so archive() must run first.
    std::string sha256;
    uint64_t size = 0;

    // Left empty for cases that build their own archive and listing.
    ReleaseFiles() = default;
    // The usual release under tag, its archive sent by route.
    explicit ReleaseFiles(const std::string& tag, const std::string& route = "download") {
        archive();
        list(tag, route);
    }

    // The release replaces the program and both readmes, and adds LICENSE; the user's files are
    // not in it.
    static std::vector<TarMember> Members() {
        return {{kTop + "tavrolune", 'f', tavtest::StubProgram("9.9.9"), "", 0755},
                {kTop + "docs/readme.txt", 'f', "new readme"},
                {kTop + "lib/readme.txt", 'f', "new lib"},
                {kTop + "LICENSE", 'f', "GPL"}};
    }
    void archive(const std::vector<TarMember>& members = Members()) {
        // ASSERT_TRUE in a void member only returns from archive(); sha256 and size are then left
        // unset.
        ASSERT_TRUE(tavtest::WriteTar(dir.file(kArchive), members));
        sha256 = Sha256OfFile(dir.file(kArchive));
        size = fs::file_size(dir.file(kArchive));
    }
    // route: how the server sends the archive; digest: the published sum
    // (default: the right one; "" for none); extra: more assets.
    void list(const std::string& tag, const std::string& route = "download",
              std::optional<std::string> digest = std::nullopt, int64_t sizeDelta = 0,
              const std::string& extra = "") {
        // nullopt publishes the archive's real sum, "" publishes none, and any other text is
        // published as given.
        const std::string sum = digest.value_or(sha256);
        // {BASE} becomes the server's base address, as the page check in the installed-copy test
        // shows. The listed size is the real size plus sizeDelta, added in signed 64-bit
        // arithmetic.
        std::string asset = R"({"name": ")" + kArchive + R"(", "browser_download_url": "{BASE}/)" + route + "/" +
                            kArchive + R"(", "size": )" + std::to_string(static_cast<int64_t>(size) + sizeDelta);
        if (!sum.empty()) asset += R"(, "digest": "sha256:)" + sum + "\"";
        asset += "}";
        // One release whose assets are the archive followed by extra, which must start with a
        // comma.
        tavtest::WriteFile(dir.file("releases.json"),
                           R"([{"tag_name": ")" + tag + R"(", "body": "What is new", "html_url": "{BASE}/page", )"
                           R"("assets": [)" + asset + extra + "]}]");
    }
};

// The updater works on this copy and waits for this process while the test runs.
class ScopedPlace {
public:
    // Points the updater at folder and at pid as the process to wait for.
    ScopedPlace(const std::string& folder, pid_t pid) { SetUpdaterPlaceForTests(folder, pid); }
    ~ScopedPlace() {
        // Threads are stopped before the place is cleared, so none runs on after the folder and
        // pid are reset.
        StopUpdaterThreads();
        SetUpdaterPlaceForTests("", 0);
    }
};

// The host variable holds only for this call, so ReleasesEndpoint reads base and the variable is
// restored after.
ReleaseCheckResult Check(const std::string& base, const BuildIdentity& build = kOld) {
    tavtest::ScopedEnv host("TAVROLUNE_RELEASES_URL", base);
    return CheckForRelease(ReleasesEndpoint(), build, 10000);
}

// The files offered by a server of their own, and what the check made of them.
struct Offer {
    // The server stays alive inside the Offer, since downloads later come from it.
    std::unique_ptr<tavtest::ReleaseServer> server;
    ReleaseCheckResult result;
};
Offer Serve(const ReleaseFiles& release, double slowSeconds = 3.0) {
    // slowSeconds is passed to the server as given, 3.0 unless the caller names another.
    Offer offer{std::make_unique<tavtest::ReleaseServer>(release.dir.path(), slowSeconds), {}};
    // EXPECT rather than ASSERT, since a function returning a value cannot use ASSERT.
    EXPECT_TRUE(offer.server->ready());
    offer.result = Check(offer.server->base());
    return offer;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Waits until the script has removed its folder (it does so last).
bool NoLeftovers(const PortableCopy& copy) {
    // Polls up to 200 times 50 ms, about 10 seconds, for the staging folder to go.
    for (int i = 0; i < 200 && !copy.leftovers().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return copy.leftovers().empty();
}

}  // namespace

TEST(UpdateFlow, ANewerReleaseReplacesThePortableCopyAndKeepsTheUsersFiles) {
    PortableCopy copy;
    // An unusual mode, 0750, that the swap must keep on the folder (checked at the end).
    fs::permissions(copy.folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const ReleaseFiles release("v9.9.9");
    tavtest::TempDir notes;
    // The copy's program writes its start notes to the file this variable names.
    tavtest::ScopedEnv starts("TAVROLUNE_TEST_STARTS", notes.file("started"));
    const auto before = tavtest::Snapshot(copy.folder);

    const auto [server, result] = Serve(release);
    ASSERT_EQ(result.error, "");
    EXPECT_TRUE(result.updateAvailable);
    EXPECT_EQ(result.version, "9.9.9");
    // The server's log of requests; the path is followed by a tab.
    const std::string asked = server->requests();
    EXPECT_TRUE(Contains(asked, "GET /repos/" + std::string(DefaultReleasesRepository()) + "/releases\t")) << asked;
    EXPECT_TRUE(Contains(asked, "Accept: application/vnd.github.v3+json")) << asked;
    EXPECT_TRUE(Contains(asked, "User-Agent: Tavrolune/1.0")) << asked;

    // A process that runs until stopped; the updater waits for this pid before swapping.
    tavtest::Child program({"sleep", "600"});  // the running copy
    ScopedPlace place(copy.folder, program.pid());
    tavtest::RecordingUi ui;
    tavtest::ScopedUi scopedUi(&ui);
    tavtest::WaitingPoster poster;
    // Shows the question; the UI answers Yes unless told otherwise, so the download starts.
    AnswerReleaseCheck(result, nullptr);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].caption, "Update Available");
    EXPECT_EQ(ui.boxes()[0].buttons, BoxButtons::YesNo);
    EXPECT_TRUE(Contains(ui.boxes()[0].text, "Latest version: 9.9.9\n")) << ui.boxes()[0].text;

    // Downloading and unpacking leave the copy's folder untouched.
    auto downloaded = poster.waitFor<msg::UpdateDownloaded>(60);
    ASSERT_TRUE(downloaded);
    EXPECT_EQ(tavtest::Snapshot(copy.folder), before);
    // No second box appears, so nothing failed before the swap was set going.
    FinishUpdateDownload(downloaded->job, nullptr);
    EXPECT_EQ(ui.boxes().size(), 1u) << ui.boxes().back().text;
    // The window is told to close the normal way; until the program has
    // ended, its folder stays as it is.
    ASSERT_TRUE(poster.waitFor<msg::Command>(5, ClosesTheWindow));
    // 300 ms after the close message, with the program still running, the folder is still
    // unchanged.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(tavtest::Snapshot(copy.folder), before);

    // Once the process ends, the swap goes on and the new copy is started.
    program.stop();
    const std::string started = tavtest::WaitForFile(notes.file("started"), 30);
    // The new program, 9.9.9, runs from the same folder path, with installed=1 and no failure.
    EXPECT_TRUE(Contains(started, "version=9.9.9\ndir=" + copy.folder + "\ninstalled=1\nfailed=\n")) << started;
    // At start it already sees the new readme and the user's settings.
    EXPECT_TRUE(Contains(started, "readme=new readme\nini=[Playback]\nVolume=37\n")) << started;
    // The user's files stay as they were, the release's files replace the old ones, and LICENSE is
    // added.
    auto expected = before;
    expected["tavrolune"] = tavtest::StubProgram("9.9.9");
    expected["docs/readme.txt"] = "new readme";
    expected["lib/readme.txt"] = "new lib";
    expected["LICENSE"] = "GPL";
    EXPECT_EQ(tavtest::Snapshot(copy.folder), expected);
    EXPECT_EQ(fs::status(copy.folder).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The staging folder is removed last, so its absence shows the script has finished.
    EXPECT_TRUE(NoLeftovers(copy));
}

TEST(UpdateFlow, RefusedDownloadsLeaveTheCopyAsItWasAndSayWhy) {
    // The folder an absolute member path would write into.
    tavtest::TempDir outside;
    struct Case {
        const char* what;
        std::function<void(ReleaseFiles&)> make;
        const char* caption;
        const char* reason;
    } cases[] = {
        {"a truncated download", [](ReleaseFiles& r) { r.archive(); r.list("v9.9.9", "truncated"); }, "Error",
         "broke off"},
        {"fewer bytes than listed", [](ReleaseFiles& r) { r.archive(); r.list("v9.9.9", "download", std::nullopt, 100); },
         "Error", "incomplete"},
        {"no such file", [](ReleaseFiles& r) { r.archive(); r.list("v9.9.9", "missing"); }, "Error", "status 404"},
        {"a wrong checksum", [](ReleaseFiles& r) { r.archive(); r.list("v9.9.9", "download", Sha256OfBytes("x")); },
         "Update Error", "does not match the SHA-256 sum"},
        {"no checksum", [](ReleaseFiles& r) { r.archive(); r.list("v9.9.9", "download", ""); }, "Update Error",
         "publishes no SHA-256 sum"},
        {"../evil",
         [](ReleaseFiles& r) {
             auto m = ReleaseFiles::Members();
             // A member outside the top folder, beside the copy's parent.
             m.push_back({"../evil", 'f', "x"});
             r.archive(m);
             r.list("v9.9.9");
         },
         "Update Error", "leads out of its folder"},
        {"an absolute path",
         [&](ReleaseFiles& r) {
             auto m = ReleaseFiles::Members();
             // An absolute path naming a file in outside.
             m.push_back({outside.file("evil"), 'f', "x"});
             r.archive(m);
             r.list("v9.9.9");
         },
         "Update Error", "absolute path"},
        {"a link leading outside",
         [](ReleaseFiles& r) {
             auto m = ReleaseFiles::Members();
             // A link that climbs far above the top folder.
             m.push_back({kTop + "lib/evil", 'l', "", "../../../../../evil"});
             r.archive(m);
             r.list("v9.9.9");
         },
         "Update Error", "link that leads out"},
        {"no program",
         [](ReleaseFiles& r) {
             // A release with no program in it.
             r.archive({{kTop + "docs/readme.txt", 'f', "new readme"}});
             r.list("v9.9.9");
         },
         "Update Error", "holds no tavrolune program"},
        // The user's own files always win: a release holding one is refused.
        {"the user's settings",
         [](ReleaseFiles& r) {
             auto m = ReleaseFiles::Members();
             // A release that would overwrite the user's settings.
             m.push_back({kTop + "Tavrolune.ini", 'f', "[Playback]\nVolume=100\n"});
             r.archive(m);
             r.list("v9.9.9");
         },
         "Update Error", "holds Tavrolune.ini, which is one of your own files"},
        {"the user's database",
         [](ReleaseFiles& r) {
             auto m = ReleaseFiles::Members();
             m.push_back({kTop + "Tavrolune.db", 'f', "empty"});
             r.archive(m);
             r.list("v9.9.9");
         },
         "Update Error", "holds Tavrolune.db,"},
        {"the installed-copy marker",
         [](ReleaseFiles& r) {
             auto m = ReleaseFiles::Members();
             m.push_back({kTop + "installed.txt", 'f', ""});
             r.archive(m);
             r.list("v9.9.9");
         },
         "Update Error", "holds installed.txt,"},
        // A listed size of 10^15 bytes does not lift the cap.
        {"a huge listed size",
         [](ReleaseFiles& r) {
             r.archive();
             // Adding 10^15 lists a size far above the 512 MB cap; the refusal names that cap.
             r.list("v9.9.9", "download", std::nullopt, 1000000000000000LL);
         },
         "Error", "larger than an update may be (512 MB)"},
    };
    for (const Case& c : cases) {
        // A fresh copy and release per case, so one refusal cannot affect another.
        PortableCopy copy;
        ReleaseFiles release;
        c.make(release);
        const auto before = tavtest::Snapshot(copy.folder);
        const auto [server, result] = Serve(release);
        // The check still offers every one of these releases; each refusal comes after Yes.
        ASSERT_TRUE(result.updateAvailable) << c.what << ": " << result.error;

        tavtest::Child program({"sleep", "600"});
        ScopedPlace place(copy.folder, program.pid());
        tavtest::RecordingUi ui;
        tavtest::ScopedUi scopedUi(&ui);
        tavtest::WaitingPoster poster;
        AnswerReleaseCheck(result, nullptr);
        auto downloaded = poster.waitFor<msg::UpdateDownloaded>(60);
        ASSERT_TRUE(downloaded) << c.what;
        FinishUpdateDownload(downloaded->job, nullptr);
        const auto boxes = ui.boxes();
        // Exactly two boxes: the question and the error.
        ASSERT_EQ(boxes.size(), 2u) << c.what;
        EXPECT_EQ(boxes[1].caption, c.caption) << c.what;
        EXPECT_EQ(boxes[1].icon, BoxIcon::Error) << c.what;
        EXPECT_TRUE(Contains(boxes[1].text, c.reason)) << c.what << ": " << boxes[1].text;
        // rfind at position 0 returns 0 only when the text starts with the given prefix.
        if (std::string(c.caption) == "Error") EXPECT_EQ(boxes[1].text.rfind("Failed to download update.\n\n", 0), 0u);
        else EXPECT_TRUE(Contains(boxes[1].text, "Tavrolune was left as it was.")) << c.what;
        // No Exit command within 0.2 s: the program is not closed.
        EXPECT_FALSE(poster.waitFor<msg::Command>(0.2, ClosesTheWindow)) << c.what << ": the window must stay";
        EXPECT_EQ(tavtest::Snapshot(copy.folder), before) << c.what;
        EXPECT_TRUE(copy.leftovers().empty()) << c.what;
        EXPECT_TRUE(tavtest::FindNamed(copy.parent.path(), "evil").empty()) << c.what;
    }
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST(UpdateFlow, TheSameReleaseIsUpToDateAndAutomaticChecksStayQuiet) {
    // Tag v0.1.0 equals kOld's version and the notes name no commit, so the check finds no update.
    const ReleaseFiles release("v0.1.0");
    Offer offer = Serve(release);
    ReleaseCheckResult& result = offer.result;
    ASSERT_EQ(result.error, "");
    EXPECT_FALSE(result.updateAvailable);

    tavtest::RecordingUi ui;
    tavtest::ScopedUi scopedUi(&ui);
    tavtest::WaitingPoster poster;
    AnswerReleaseCheck(result, nullptr);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].text, kUpToDateText);
    EXPECT_EQ(ui.boxes()[0].caption, "Check for Updates");
    EXPECT_EQ(ui.boxes()[0].icon, BoxIcon::Information);
    result.automatic = true;
    AnswerReleaseCheck(result, nullptr);

    ReleaseCheckResult failed;
    failed.error = kConnectFailedText;
    failed.automatic = true;
    // An automatic check that failed shows nothing either, while a manual one shows the error.
    AnswerReleaseCheck(failed, nullptr);
    EXPECT_EQ(ui.boxes().size(), 1u);
    failed.automatic = false;
    AnswerReleaseCheck(failed, nullptr);
    ASSERT_EQ(ui.boxes().size(), 2u);
    EXPECT_EQ(ui.boxes()[1].text, kConnectFailedText);
    EXPECT_EQ(ui.boxes()[1].caption, "Check for Updates");
    EXPECT_EQ(ui.boxes()[1].icon, BoxIcon::Error);
    // No is no: nothing is downloaded.
    result.updateAvailable = true;
    ui.answer = kBoxNo;
    AnswerReleaseCheck(result, nullptr);
    EXPECT_EQ(ui.boxes().size(), 3u);
    EXPECT_FALSE(poster.waitFor<msg::UpdateDownloaded>(0.5));
}

TEST(UpdateFlow, StalledServersEndWithinTheirTimeOuts) {
    PortableCopy copy;
    const ReleaseFiles release("v9.9.9", "stall");
    const auto [server, result] = Serve(release);

    // The releases API never answers: the check ends with its error.
    auto start = std::chrono::steady_clock::now();
    // The server's "stalled" path never answers, so the check must end by its time-out with the
    // connection text.
    const ReleaseCheckResult stalled = CheckForRelease(server->base() + "/stalled/repos/o/n/releases", kOld, 2000);
    EXPECT_EQ(stalled.error, kConnectFailedText);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    // The download stops arriving: it ends, says so, and leaves nothing.
    ASSERT_TRUE(result.updateAvailable);
    UpdateProgress progress;
    UpdateOptions options;
    // The download ends after 2 seconds without new bytes.
    options.stallSeconds = 2;
    start = std::chrono::steady_clock::now();
    // PrepareUpdate downloads and unpacks without any box or message.
    const PreparedUpdate p = PrepareUpdate(result, copy.folder, progress, options);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_TRUE(p.downloadFailed);
    EXPECT_EQ(p.error, "The server stopped sending.");
    EXPECT_TRUE(copy.leftovers().empty());

    // Checks under way when the program ends are ended with it.
    tavtest::ScopedEnv host("TAVROLUNE_RELEASES_URL", server->base() + "/stalled");
    tavtest::WaitingPoster poster;
    StartReleaseCheck();
    StartManualReleaseCheck();
    // Gives both checks time to start their requests before they are stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    start = std::chrono::steady_clock::now();
    StopUpdaterThreads();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    // Stopped checks post no result.
    EXPECT_FALSE(poster.waitFor<msg::ReleaseChecked>(0.5));
}

TEST(UpdateFlow, CancelAndPublishedSumFiles) {
    PortableCopy copy;
    ReleaseFiles release;
    // Must come before the sums file, which contains the archive's sum.
    release.archive();
    // No digest, but a sums file beside the archive.
    tavtest::WriteFile(release.dir.file("SHA256SUMS"), std::string(64, 'b') + "  other.tar.gz\n" + release.sha256 +
                                                           "  " + kArchive + "\n");
    // No digest is published (""), so the only sum is the SHA256SUMS file, added after the archive
    // asset. The archive is sent slowly, so the cancel can come mid-download.
    release.list("v9.9.9", "slow", "", 0,
                 R"(, {"name": "SHA256SUMS", "browser_download_url": "{BASE}/download/SHA256SUMS", "size": 1})");
    const auto [server, result] = Serve(release, 4.0);
    ASSERT_FALSE(result.checksumUrl.empty());

    // Cancelled while the bytes come: no error, nothing left.
    UpdateProgress progress;
    PreparedUpdate cancelled;
    const auto& found = result;  // clang 14 cannot capture a structured binding
    // Runs in its own thread so the test can cancel while bytes arrive.
    std::thread worker([&] { cancelled = PrepareUpdate(found, copy.folder, progress); });
    // Waits up to 400 times 50 ms, about 20 seconds, for the first bytes.
    for (int i = 0; i < 400 && progress.received.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GT(progress.received.load(), 0u);
    // The total comes from the size listed for the archive.
    EXPECT_EQ(progress.total.load(), release.size);
    progress.cancel.cancel();
    worker.join();
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.ok());
    EXPECT_TRUE(copy.leftovers().empty());

    // Let through, the sum from the file checks it and it unpacks beside the copy.
    UpdateProgress again;
    // A fresh progress object, since the first was cancelled.
    const PreparedUpdate ready = PrepareUpdate(result, copy.folder, again);
    ASSERT_TRUE(ready.ok()) << ready.error;
    // The staging folder sits beside the copy, in its parent.
    EXPECT_EQ(fs::path(ready.staging).parent_path(), fs::path(copy.parent.path()));
    EXPECT_EQ(tavtest::ReadFile(ready.newFolder + "/docs/readme.txt"), "new readme");
    EXPECT_EQ(again.received.load(), release.size);
    // Removes the staging folder, leaving no leftovers.
    DiscardUpdate(ready);
    EXPECT_TRUE(copy.leftovers().empty());
}

TEST(UpdateFlow, AnInstalledCopyOffersTheReleasePage) {
    PortableCopy copy(true);
    const ReleaseFiles release("v9.9.9");
    const auto [server, result] = Serve(release);
    ASSERT_TRUE(result.updateAvailable);
    const auto before = tavtest::Snapshot(copy.folder);

    // The desktop's opener, as a test stand-in that notes what it was given.
    tavtest::TempDir bin;
    // A program named xdg-open that writes its first argument to the file "opened".
    tavtest::WriteExecutable(bin.file("xdg-open"), "#!/bin/sh\nprintf '%s' \"$1\" > '" + bin.file("opened") + "'\n");
    // Put first on PATH so this xdg-open is the one found.
    tavtest::ScopedEnv path("PATH", bin.path() + ":" + std::getenv("PATH"));
    // The test's own process, which keeps running; no swap is expected.
    ScopedPlace place(copy.folder, ::getpid());
    tavtest::RecordingUi ui;
    tavtest::ScopedUi scopedUi(&ui);
    tavtest::WaitingPoster poster;
    AnswerReleaseCheck(result, nullptr);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_TRUE(Contains(ui.boxes()[0].text, "installed as a package")) << ui.boxes()[0].text;
    // The page is opened at the listed address, with {BASE} made the server's base.
    EXPECT_EQ(tavtest::WaitForFile(bin.file("opened"), 10), server->base() + "/page");
    EXPECT_FALSE(poster.waitFor<msg::UpdateDownloaded>(0.5));
    EXPECT_EQ(tavtest::Snapshot(copy.folder), before);
    EXPECT_TRUE(copy.leftovers().empty());
}

TEST(UpdateFlow, WhenTheSwapFailsTheOldCopyIsPutBackStartedAndTold) {
    const ReleaseFiles release("v9.9.9");
    const auto [server, result] = Serve(release);
    tavtest::TempDir notes;
    tavtest::ScopedEnv starts("TAVROLUNE_TEST_STARTS", notes.file("started"));

    // spoil runs after the swap script starts but before the program ends, so the script meets the
    // spoiled state.
    struct Case {
        const char* what;
        std::function<void(const PreparedUpdate&)> spoil;
        const char* reason;
    } cases[] = {
        {"the new folder went missing", [](const PreparedUpdate& p) { fs::remove_all(p.newFolder); },
         "The unpacked update was missing."},
        // The user's files have been carried into the new folder by then:
        // they go back.
        // Something put one of the user's files into the new folder after the
        // checks: the user's stays, nothing is swapped.
        {"a user's file in the new folder",
         [](const PreparedUpdate& p) { tavtest::WriteFile(p.newFolder + "/Tavrolune.ini", "[Playback]\nVolume=1\n"); },
         "The update holds Tavrolune.ini, one of your own files."},
        {"the old folder cannot be moved aside",
         [](const PreparedUpdate& p) {
             // A non-empty folder at staging/previous, where the old folder would be moved.
             fs::create_directories(p.staging + "/previous");
             tavtest::WriteFile(p.staging + "/previous/in the way", "x");
         },
         "Could not move the old version aside."},
    };
    for (const Case& c : cases) {
        PortableCopy copy;
        const auto before = tavtest::Snapshot(copy.folder);
        UpdateProgress progress;
        const PreparedUpdate p = PrepareUpdate(result, copy.folder, progress);
        ASSERT_TRUE(p.ok()) << p.error;
        tavtest::Child program({"sleep", "600"});
        // An empty text means the swap script started.
        ASSERT_EQ(StartFolderSwap(p, program.pid()), "");
        c.spoil(p);
        // Removes the previous case's notes, so the wait below reads this case's.
        fs::remove(notes.file("started"));
        program.stop();
        const std::string started = tavtest::WaitForFile(notes.file("started"), 30);
        // The old 0.1.0 program is started again, not marked installed, with the reason in
        // "failed=".
        EXPECT_TRUE(Contains(started, "version=0.1.0\ndir=" + copy.folder + "\ninstalled=\nfailed=" + c.reason + "\n"))
            << c.what << ": " << started;
        EXPECT_TRUE(NoLeftovers(copy)) << c.what;
        // Whatever the failure, the copy's folder ends as it began.
        EXPECT_EQ(tavtest::Snapshot(copy.folder), before) << c.what;
    }
}

TEST(PackagedRelease, PassesTheUnpackChecks) {
    // Run by the package test with the archive `make package` made.
    const char* archive = std::getenv("TAVROLUNE_RELEASE_ARCHIVE");
    // Skips when the variable names no archive.
    if (!archive) GTEST_SKIP() << "TAVROLUNE_RELEASE_ARCHIVE names no archive";
    tavtest::TempDir dir;
    const UnpackResult r = UnpackRelease(archive, dir.file("new"));
    ASSERT_TRUE(r.ok()) << r.error;
    // A packaged release has a top folder, so root lies below the destination.
    EXPECT_NE(r.root, dir.file("new"));
    const auto files = tavtest::Snapshot(r.root);
    EXPECT_TRUE(files.count("tavrolune") && files.count("docs/readme.txt") && files.count("lib"));
    // The package must not mark the unpacked copy as installed.
    EXPECT_FALSE(files.count("installed.txt"));
}
