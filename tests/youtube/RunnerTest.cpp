// Finding and running yt-dlp: the places and their order, hostile text that
// stays one argument and is never run, output of any size, children that
// never close their output, cancelling, and the Help menu's test.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Player.h"
#include "platform/Log.h"
#include "YoutubeTestUtil.h"
#include "platform/Http.h"
#include "platform/Paths.h"
#include "storage/AppSettings.h"
#include "video/VideoEngine.h"
#include "youtube/Search.h"
#include "youtube/Ytdlp.h"

namespace {

using tavtest::TempDir;
using tavtest::WriteFile;
using yttest::YoutubeEnv;

// Creates every folder before the last '/' in path, so path must contain one, then writes text and
// sets mode. The defaults make an executable (0755) shell script that prints 1.
void MakeProgram(const std::string& path, const std::string& text = "#!/bin/sh\necho 1\n", mode_t mode = 0755) {
    std::filesystem::create_directories(path.substr(0, path.rfind('/')));
    WriteFile(path, text);
    chmod(path.c_str(), mode);
}

// True when stat succeeds, so a file or a folder counts. The tests use it only to see whether a
// marker file was created.
bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A python one-liner as a program.
std::string PythonProgram(const TempDir& dir, const std::string& name, const std::string& code) {
    // Puts code under a python3 first line and keeps MakeProgram's default mode 0755, so
    // RunProgram can start the returned path directly.
    const std::string path = dir.file(name);
    MakeProgram(path, "#!/usr/bin/python3\n" + code + "\n");
    return path;
}

// Each step adds a copy in a place that ranks higher and expects that copy to win. The expected
// order is the data folder, then lib/ under the executable folder, then the executable folder
// itself, then each PATH entry from left to right.
TEST(YtdlpLocation, PlacesAreTriedInOrder) {
    TempDir d;
    // The fields are the data folder, the executable folder (ending in '/') and a colon-separated
    // PATH. Nothing exists yet, so the first search gives an empty string.
    tav::YtdlpPlaces places{d.file("data"), d.file("exe/"), d.file("path1") + ":" + d.file("path2")};
    EXPECT_EQ(tav::FindYtdlp(places), "") << "nothing anywhere";

    MakeProgram(d.file("path2/yt-dlp"));
    EXPECT_EQ(tav::FindYtdlp(places), d.file("path2/yt-dlp"));
    MakeProgram(d.file("path1/yt-dlp"));
    EXPECT_EQ(tav::FindYtdlp(places), d.file("path1/yt-dlp")) << "PATH in its order";
    MakeProgram(d.file("exe/yt-dlp"));
    EXPECT_EQ(tav::FindYtdlp(places), d.file("exe/yt-dlp")) << "beside the executable before PATH";
    MakeProgram(d.file("exe/lib/yt-dlp"));
    EXPECT_EQ(tav::FindYtdlp(places), d.file("exe/lib/yt-dlp")) << "lib/ before beside it";
    MakeProgram(d.file("data/yt-dlp"));
    EXPECT_EQ(tav::FindYtdlp(places), d.file("data/yt-dlp")) << "the data folder's copy wins";
}

// A copy without execute bits, a folder named yt-dlp, and a relative PATH entry are all passed
// over. The empty entry between the two colons finds nothing either. Only the absolute "bin" entry
// counts once a program is there.
TEST(YtdlpLocation, OnlyExecutableFilesAndAbsoluteFoldersCount) {
    TempDir d;
    MakeProgram(d.file("data/yt-dlp"), "#!/bin/sh\n", 0644);   // not executable
    tavtest::Run({"mkdir", "-p", d.file("exe/lib/yt-dlp")});     // a folder
    MakeProgram(d.file("rel/yt-dlp"));
    // "rel" is relative: it would mean the current folder's "rel".
    tav::YtdlpPlaces places{d.file("data"), d.file("exe/"), std::string("rel::") + d.file("bin")};
    // Changing into the temporary folder makes "rel/yt-dlp" resolvable if relative entries were
    // honoured. The folder is left again at the end so later tests do not run inside a folder that
    // TempDir removes.
    ASSERT_EQ(chdir(d.path().c_str()), 0);
    EXPECT_EQ(tav::FindYtdlp(places), "");
    MakeProgram(d.file("bin/yt-dlp"));
    EXPECT_EQ(tav::FindYtdlp(places), d.file("bin/yt-dlp"));
    ASSERT_EQ(chdir("/"), 0);
}

// LocateYtdlp does not trust the stored YtdlpPath. It searches again and writes its result, even
// an empty one, back into the settings.
TEST(YtdlpLocation, StartUpFindsItAfreshWhateverWasStored) {
    YoutubeEnv y(false);
    y.env.set("PATH", y.dir.file("nowhere"));
    tav::Settings().youtube.YtdlpPath = yttest::StandIn();  // stored by an earlier run
    tav::LocateYtdlp(tav::Settings());
    EXPECT_EQ(tav::YtdlpPath(), "");
    EXPECT_EQ(tav::Settings().youtube.YtdlpPath, "");
    EXPECT_FALSE(tav::IsYtdlpAvailable());

    // This is the data folder's "tavrolune" subfolder, the first place in the order, so this copy
    // is found and stored.
    MakeProgram(y.dir.file("data/tavrolune/yt-dlp"));
    tav::LocateYtdlp(tav::Settings());
    EXPECT_EQ(tav::YtdlpPath(), y.dir.file("data/tavrolune/yt-dlp"));
    EXPECT_EQ(tav::Settings().youtube.YtdlpPath, tav::YtdlpPath());
    EXPECT_TRUE(tav::IsYtdlpAvailable());
    // Gone while the program runs: unavailable at the next use.
    std::remove(y.dir.file("data/tavrolune/yt-dlp").c_str());
    EXPECT_FALSE(tav::IsYtdlpAvailable());
    // Resets the global settings so later tests start from defaults rather than this test's stored
    // path.
    tav::Settings() = tav::AppSettings{};
}

// With YoutubeEnv(false) nothing is found. Neither an empty path nor a path to a missing file
// starts a process, so calls(), which records each run of the program, stays empty.
TEST(YtdlpRunner, NothingStartsWithoutYtdlp) {
    YoutubeEnv y(false);
    const tav::YtdlpResult r = tav::RunYtdlp({"--version"});
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.output, "");
    tav::SetYtdlpPath(y.dir.file("missing"));
    EXPECT_FALSE(tav::RunYtdlp({"--version"}).started);
    EXPECT_TRUE(y.calls().empty());
}

// Each query goes through YtdlpSearch. The recorded argument list must show the text as a single
// "ytsearch25:" argument after "--", so option-like words such as "-o" are not taken as options.
// The characters " % & < > ^ | are removed, as in StripCommandChars. Semicolons, $( ), backticks
// and newlines pass unchanged because no shell reads them. Example: "\"quoted\" & echo | cat > m"
// loses its quotes, '&', '|' and '>', which leaves doubled spaces.
TEST(YtdlpRunner, HostileSearchTextIsOneArgumentAndNeverRun) {
    YoutubeEnv y;
    const std::string marker = y.dir.file("ran");
    struct Case {
        std::string query, arrives;
    };
    const std::vector<Case> cases = {
        {"-o /tmp/x --exec touch", "-o /tmp/x --exec touch"},
        {"a; touch " + marker + "; b", "a; touch " + marker + "; b"},
        {"$(touch " + marker + ")", "$(touch " + marker + ")"},
        {"`touch " + marker + "`", "`touch " + marker + "`"},
        {"\"quoted\" & echo | cat > " + marker, "quoted  echo  cat  " + marker},
        {"100% ^up <b>", "100 up b"},
        {"--", "--"},
        {"two\nlines", "two\nlines"},
    };
    for (const Case& c : cases) {
        std::vector<tav::VideoEntry> results;
        tav::YtdlpSearch(c.query, results);
        const auto calls = y.calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), (std::vector<std::string>{"--flat-playlist", "--dump-json", "--", "ytsearch25:" + c.arrives}))
            << c.query;
    }
    // The marker file would exist if any of the ;, $( ) or backtick forms had been run as a
    // command.
    EXPECT_FALSE(Exists(marker)) << "no text was run as a command";
}

// The 200000 bytes on stdout alone are more than a pipe holds at once, so the runner has to keep
// reading while the child writes. Both streams end up in one output, the zero byte is dropped, and
// exit status 3 is kept, so succeeded() is false.
TEST(YtdlpRunner, OutputOfManyReadsArrivesWhole) {
    TempDir d;
    // 300 KB in one burst, on both outputs, with zero bytes that are dropped.
    const std::string program = PythonProgram(d, "burst", R"(import sys
sys.stdout.write("a" * 200000); sys.stdout.flush()
sys.stderr.write("b" * 100000 + "\0c"); sys.stderr.flush()
sys.exit(3))");
    const tav::YtdlpResult r = tav::RunProgram(program, {});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitStatus, 3);
    EXPECT_FALSE(r.succeeded());
    EXPECT_EQ(r.output, std::string(200000, 'a') + std::string(100000, 'b') + "c");
}

// The child sees empty input and does not wait forever on stdin. The lone byte 0xE9 is not valid
// UTF-8 and comes back as the three-byte replacement sequence.
TEST(YtdlpRunner, InputIsEmptyAndTextIsRepaired) {
    TempDir d;
    const std::string program = PythonProgram(d, "reader", R"(import sys
data = sys.stdin.read()
sys.stdout.buffer.write(b"read %d bytes caf\xe9\n" % len(data)))");
    const tav::YtdlpResult r = tav::RunProgram(program, {});
    EXPECT_TRUE(r.succeeded());
    EXPECT_EQ(r.output, "read 0 bytes caf\xEF\xBF\xBD\n");
}

// The program run for "never closes" prints a line and keeps its output open. After one second
// without the output closing, the runner ends it, sets timedOut and reports exitStatus -1, but
// still keeps the text already read.
TEST(YtdlpRunner, AChildThatNeverClosesItsOutputIsEnded) {
    YoutubeEnv y;
    tav::YtdlpLimits limits;
    limits.outputTimeout = std::chrono::seconds(1);
    const tav::YtdlpResult r = tav::RunYtdlp(tav::SearchArguments("never closes"), limits);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitStatus, -1);
    EXPECT_EQ(r.output, "WARNING: still thinking\n");
}

// For "orphan" the program leaves a sleeping process holding its output and then exits. The runner
// still times out, because the output never closes.
TEST(YtdlpRunner, WhatTheChildLeftHoldingTheOutputIsEndedToo) {
    YoutubeEnv y;
    tav::YtdlpLimits limits;
    limits.outputTimeout = std::chrono::seconds(2);
    const tav::YtdlpResult r = tav::RunYtdlp(tav::SearchArguments("orphan"), limits);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitStatus, -1) << "the stand-in itself ended with 0, but its output never closed";
    // The sleeping child was in the stand-in's process group, which was ended.
    // It is not our child, so it goes when the system has reaped it.
    const std::string group = std::to_string(std::stoi(r.output.substr(7)));
    std::string out;
    bool gone = false;
    // pgrep returns non-zero when nothing matches. The loop polls up to 100 times, 50 ms apart
    // (about 5 s), until no sleep remains in that group.
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = tavtest::Run({"pgrep", "-g", group, "sleep"}, &out) != 0;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone) << "still running: " << out;
}

// The other thread cancels after 300 ms. CancelScope makes the token apply to RunYtdlp calls
// inside the braces. The result has cancelled set and timedOut clear, so cancelling is reported
// apart from a timeout. The thread is joined before the checks.
TEST(YtdlpRunner, ACancelEndsTheRun) {
    YoutubeEnv y;
    tav::CancelToken token;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        token.cancel();
    });
    tav::YtdlpResult r;
    {
        tav::CancelScope scope(&token);
        r = tav::RunYtdlp(tav::SearchArguments("never closes"));
    }
    canceller.join();
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.timedOut);
    EXPECT_FALSE(r.succeeded());
}

// The child writes 64 KiB chunks without end. With maxOutputBytes at 1 << 20 (1048576), the runner
// sets tooMuch and keeps exactly that many bytes, not one more.
TEST(YtdlpRunner, TooMuchOutputEndsTheChild) {
    TempDir d;
    const std::string program = PythonProgram(d, "flood", R"(import sys
while True: sys.stdout.write("x" * 65536))");
    tav::YtdlpLimits limits;
    limits.maxOutputBytes = 1 << 20;
    const tav::YtdlpResult r = tav::RunProgram(program, {}, limits);
    EXPECT_TRUE(r.tooMuch);
    EXPECT_EQ(r.output.size(), size_t{1} << 20);
}

// The 16 bytes start like a binary but cannot be loaded. Even though the file is executable,
// RunProgram reports started as false rather than a run with some exit status.
TEST(YtdlpRunner, AFileThatIsNoProgramDoesNotStart) {
    TempDir d;
    MakeProgram(d.file("garbage"), std::string("\x7f" "ELF\x01\x02 not really", 16));
    EXPECT_FALSE(tav::RunProgram(d.file("garbage"), {"--version"}).started);
}

// Only " % & < > ^ | are removed. Other bytes, including non-ASCII ones, single quotes, $,
// parentheses and ';', are kept, and empty input stays empty.
TEST(YtdlpRunner, StripCommandChars) {
    EXPECT_EQ(tav::StripCommandChars("a\"b%c&d<e>f^g|h"), "abcdefgh");
    EXPECT_EQ(tav::StripCommandChars("caf\xC3\xA9 -x 'y' $(z);"), "caf\xC3\xA9 -x 'y' $(z);");
    EXPECT_EQ(tav::StripCommandChars(""), "");
}

// RecordingUi collects each message box in ui.boxes. TearDown removes it again so later tests
// never reach a destroyed object.
class TestPlaybackCommand : public testing::Test {
protected:
    tavtest::RecordingUi ui;
    void SetUp() override { tav::SetUiServices(&ui); }
    void TearDown() override { tav::SetUiServices(nullptr); }
};

// With nothing found, a single Warning box lists the three places in search order.
// ExecutableFolder() already ends with '/', so "lib/yt-dlp" is appended directly.
TEST_F(TestPlaybackCommand, NotFoundNamesTheLinuxPlaces) {
    YoutubeEnv y(false);
    tav::TestYoutubePlayback();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Test YouTube playback");
    EXPECT_EQ(ui.boxes[0].icon, tav::BoxIcon::Warning);
    EXPECT_EQ(ui.boxes[0].text, "yt-dlp not found.\n\nTavrolune looks for it in:\n  - " + y.dir.file("data") +
                                    "/tavrolune/yt-dlp\n  - " + tav::ExecutableFolder() + "lib/yt-dlp\n  - system PATH");
}

// Exactly one run with "--version" is made. The Information box gives the path, the version
// printed, whether the video engine is available, and the log file path.
TEST_F(TestPlaybackCommand, AWorkingCopyGivesItsVersion) {
    YoutubeEnv y;
    tav::TestYoutubePlayback();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].icon, tav::BoxIcon::Information);
    EXPECT_EQ(ui.boxes[0].text, "yt-dlp is working.\n\nPath: " + yttest::StandIn() +
                                    "\nVersion: 2099.01.01\n\nlibmpv (for video / fallback): " +
                                    (tav::IsVideoEngineAvailable() ? "available" : "not available") +
                                    "\nIf a YouTube video still fails, check the log file at:\n" +
                                    tav::LogFilePath());
    EXPECT_EQ(y.calls(), (std::vector<std::vector<std::string>>{{"--version"}}));
}

TEST_F(TestPlaybackCommand, ACopyThatFailsToRunSaysSo) {
    YoutubeEnv y;
    // One script prints "Traceback" and exits 1, the other exits 0 and prints nothing. Both must
    // give the same Error box, so a clean exit with no version output also counts as a failure.
    for (const std::string& text : {std::string("#!/bin/sh\necho Traceback; exit 1\n"), std::string("#!/bin/sh\nexit 0\n")}) {
        MakeProgram(y.dir.file("broken/yt-dlp"), text);
        tav::SetYtdlpPath(y.dir.file("broken/yt-dlp"));
        // Clearing the boxes each round makes the size check see only this round's box.
        ui.boxes.clear();
        tav::TestYoutubePlayback();
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].icon, tav::BoxIcon::Error);
        EXPECT_EQ(ui.boxes[0].text, "yt-dlp is present but failed to run.\n\nPath: " + y.dir.file("broken/yt-dlp"));
    }
}

}  // namespace
