// The process finder against processes the test starts itself. Their program
// names are unique to this run, so a real screen reader (or another test run)
// on the machine never answers for them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Fixtures.h"
#include "speech/Drivers.h"
#include "speech/ProcessFinder.h"

namespace {

namespace fs = std::filesystem;

// Just after exec the kernel still shows an empty command line for a moment.
void WaitForCommandLine(int pid) {
    for (int i = 0; i < 500; ++i) {
        if (!tavtest::ReadFile("/proc/" + std::to_string(pid) + "/cmdline").empty()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no command line for " << pid;
}

std::string Unique(const std::string& stem) { return stem + std::to_string(getpid()); }

std::string SleepScript(const std::string& path) {
    std::ofstream(path) << "import time\ntime.sleep(30)\n";
    return path;
}

// How a process is started, and which name must (or must not) find it.
struct FinderCase {
    const char* name;
    // Builds the command line in dir; {NAME} in a word stands for the unique name.
    std::vector<std::string> (*argv)(const tavtest::TempDir& dir, const std::string& unique);
    bool found;
    bool upperCaseSearch = false;
};

std::string Copy(const tavtest::TempDir& dir, const std::string& from, const std::string& to) {
    fs::copy_file(from, dir.file(to));
    fs::permissions(dir.file(to), fs::perms::owner_all);
    return dir.file(to);
}

const FinderCase kCases[] = {
    // A program of that name.
    {"ExecutableName", [](const tavtest::TempDir& d, const std::string& u) {
         return std::vector<std::string>{Copy(d, "/bin/sleep", u), "30"}; }, true},
    {"ExecutableNameAnyCase", [](const tavtest::TempDir& d, const std::string& u) {
         return std::vector<std::string>{Copy(d, "/bin/sleep", u), "30"}; }, true, true},
    // A script run by an interpreter, as Orca is (python3 /usr/bin/orca).
    {"ScriptOfAnInterpreter", [](const tavtest::TempDir& d, const std::string& u) {
         return std::vector<std::string>{tavtest::Python(), SleepScript(d.file(u))}; }, true},
    {"ScriptAfterInterpreterOptions", [](const tavtest::TempDir& d, const std::string& u) {
         return std::vector<std::string>{tavtest::Python(), "-u", "-W", "ignore", SleepScript(d.file(u))}; }, true},
    // Only containing the name is not being the program.
    {"LongerExecutableName", [](const tavtest::TempDir& d, const std::string& u) {
         return std::vector<std::string>{Copy(d, "/bin/sleep", "my-" + u), "30"}; }, false},
    {"ScriptWithAnExtension", [](const tavtest::TempDir& d, const std::string& u) {
         return std::vector<std::string>{tavtest::Python(), SleepScript(d.file(u + ".py"))}; }, false},
    {"ScriptInAFolderOfThatName", [](const tavtest::TempDir& d, const std::string& u) {
         fs::create_directory(d.file(u));
         return std::vector<std::string>{tavtest::Python(), SleepScript(d.file(u + "/helper.py"))}; }, false},
    {"FileOpenInAnotherProgram", [](const tavtest::TempDir& d, const std::string& u) {
         std::ofstream(d.file(u + ".mp3")).flush();
         return std::vector<std::string>{"/usr/bin/tail", "-f", d.file(u + ".mp3")}; }, false},
    {"FileNamedLikeItAfterInlineCode", [](const tavtest::TempDir& d, const std::string& u) {
         std::ofstream(d.file(u)) << "x";
         return std::vector<std::string>{tavtest::Python(), "-c", "import time; time.sleep(30)", d.file(u)}; }, false},
};

class ProcessFinderCases : public testing::TestWithParam<FinderCase> {};

TEST_P(ProcessFinderCases, MatchesTheProgramNameOnly) {
    const FinderCase& c = GetParam();
    tavtest::TempDir dir;
    const std::string unique = Unique("TavSr");
    const std::vector<std::string> argv = c.argv(dir, unique);
    tavtest::Child child(argv);
    ASSERT_GT(child.pid(), 0);
    WaitForCommandLine(child.pid());
    std::string search = unique;
    for (char& ch : search) ch = static_cast<char>(c.upperCaseSearch ? std::toupper(ch) : std::tolower(ch));

    std::string path = "unchanged";
    if (c.found) {
        EXPECT_EQ(tav::getProcessHandle(search, &path), child.pid());
        // The executable: the interpreter for a script.
        EXPECT_EQ(path, fs::canonical(argv[0]).string());
        EXPECT_TRUE(tav::SpeechDispatcherDriver("Test", search).isRunning());
    } else {
        EXPECT_EQ(tav::getProcessHandle(search, &path), 0);
        EXPECT_EQ(path, "unchanged");
        EXPECT_FALSE(tav::SpeechDispatcherDriver("Test", search).isRunning());
    }
    child.stop();
    EXPECT_FALSE(tav::FindProcess(search));
}

INSTANTIATE_TEST_SUITE_P(Table, ProcessFinderCases, testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// After a package upgrade the running program's file is gone; it still runs.
TEST(ProcessFinder, ProgramReplacedOnDiskIsStillFound) {
    tavtest::TempDir dir;
    const std::string unique = Unique("TavSrGone");
    const std::string exe = Copy(dir, "/bin/sleep", unique);
    tavtest::Child child({exe, "30"});
    WaitForCommandLine(child.pid());
    fs::remove(exe);
    std::string path;
    EXPECT_EQ(tav::getProcessHandle(unique, &path), child.pid());
    EXPECT_EQ(path, exe);
}

TEST(ProcessFinder, MissingNameIsNotFound) {
    std::string path = "unchanged";
    EXPECT_EQ(tav::getProcessHandle("tavtest-no-such-process-7f3a", &path), 0);
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(tav::getProcessHandle(""), 0);
    EXPECT_FALSE(tav::SpeechDispatcherDriver("Test", "tavtest-no-such-process-7f3a").isRunning());
}

// This very process never counts, whatever its name.
TEST(ProcessFinder, OwnProcessIsSkipped) {
    const std::string self = fs::read_symlink("/proc/self/exe").filename().string();
    EXPECT_NE(tav::getProcessHandle(self), getpid());
}

TEST(ProcessFinder, ProgramNames) {
    struct Row {
        std::string exe;
        std::vector<std::string> argv;
        std::string name;
    };
    const std::vector<Row> rows = {
        {"/usr/bin/python3.11", {"/usr/bin/python3", "/usr/bin/orca", "-u", "/tmp/x"}, "orca"},
        {"/usr/bin/python3.11", {"python3", "-m", "orca"}, "orca"},
        {"/usr/bin/python3.11", {"python3", "-X", "dev", "--", "/usr/bin/fenrir"}, "fenrir"},
        {"/usr/bin/python3.11", {"python3", "-c", "pass", "/music/orca"}, "python3.11"},
        {"/usr/bin/python3.11", {"python3"}, "python3.11"},
        {"/usr/bin/dash", {"sh", "/home/u/bin/orca"}, "orca"},
        {"/usr/bin/mpv", {"mpv", "/music/orca"}, "mpv"},
        {"", {"/opt/reader/fenrir", "--debug"}, "fenrir"},  // executable not readable
        {"/usr/bin/pythonista", {"pythonista", "/x/orca"}, "pythonista"},
    };
    for (const Row& r : rows) EXPECT_EQ(tav::ProgramName(r.exe, r.argv), r.name) << r.exe << " " << r.argv.size();
}

}  // namespace
