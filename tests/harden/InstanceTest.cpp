// The hand-over folder and socket against another local user: without
// $XDG_RUNTIME_DIR the folder lies in the shared temporary folder, where
// anybody may have made it first. The files a second start hands over must
// reach a window of this user or nobody. (Another user is played by a child
// process that drops to "nobody"; that needs root, as the suite runs in CI.)
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Fixtures.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "platform/Paths.h"

using namespace tavtest;
using namespace std::chrono_literals;

namespace {

constexpr uid_t kNobody = 65534;

// XDG_RUNTIME_DIR unset and TMPDIR pointing at a fresh folder that anybody
// may write to, as /tmp is.
class SharedTmp : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* x = std::getenv("XDG_RUNTIME_DIR")) savedRuntime_ = x;
        if (const char* t = std::getenv("TMPDIR")) savedTmp_ = t;
        unsetenv("XDG_RUNTIME_DIR");
        setenv("TMPDIR", tmp_.path().c_str(), 1);
        chmod(tmp_.path().c_str(), 01777);
        runtime_ = tmp_.path() + "/tavrolune-runtime-" + std::to_string(geteuid());
    }
    void TearDown() override {
        if (savedRuntime_) setenv("XDG_RUNTIME_DIR", savedRuntime_->c_str(), 1);
        if (savedTmp_)
            setenv("TMPDIR", savedTmp_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    static bool Root() { return geteuid() == 0; }

    TempDir tmp_;
    std::string runtime_;
    std::optional<std::string> savedRuntime_, savedTmp_;
};

TEST_F(SharedTmp, AMissingFolderIsMadePrivateAndUsed) {
    EXPECT_EQ(tav::InstanceFolder(), runtime_ + "/tavrolune");
    struct stat st;
    ASSERT_EQ(lstat(runtime_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    tav::InstanceLock lock;
    EXPECT_EQ(lock.acquire(tav::InstanceLockPath()), tav::InstanceLock::State::Acquired);
}

TEST_F(SharedTmp, AFolderThatIsNotPrivateAndOursIsRefused) {
    struct Case {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"open to all", [&] { mkdir(runtime_.c_str(), 0700), chmod(runtime_.c_str(), 0777); }},
        {"readable by the group", [&] { mkdir(runtime_.c_str(), 0700), chmod(runtime_.c_str(), 0750); }},
        {"a link to a private folder",
         [&] {
             mkdir((tmp_.path() + "/elsewhere").c_str(), 0700);
             symlink((tmp_.path() + "/elsewhere").c_str(), runtime_.c_str());
         }},
        {"our folder in it open to all",
         [&] {
             mkdir(runtime_.c_str(), 0700);
             mkdir((runtime_ + "/tavrolune").c_str(), 0700);
             chmod((runtime_ + "/tavrolune").c_str(), 0777);
         }},
        {"owned by another user",
         [&] {
             mkdir(runtime_.c_str(), 0700);
             ASSERT_EQ(chown(runtime_.c_str(), kNobody, kNobody), 0);
         }},
    };
    for (const Case& c : cases) {
        if (!Root() && std::string(c.name) == "owned by another user") continue;  // chown needs root
        tavtest::Run({"rm", "-rf", runtime_, tmp_.path() + "/elsewhere"});
        c.make();
        tav::InstanceLock lock;
        EXPECT_EQ(lock.acquire(tav::InstanceLockPath().empty() ? runtime_ + "/tavrolune/tavrolune.lock"
                                                               : tav::InstanceLockPath()),
                  tav::InstanceLock::State::Unavailable)
            << c.name;
        tav::HandOverServer server;
        EXPECT_FALSE(server.start(runtime_ + "/tavrolune/tavrolune.sock", [](const auto&) { return true; }))
            << c.name;
        // A second start with files does not hand them over: it runs as an
        // instance of its own.
        std::vector<std::string> files = {tmp_.path()};
        tav::InstanceLock second;
        EXPECT_FALSE(tav::HandOverToRunningInstance(false, files, second, tav::InstanceLockPath(),
                                                    tav::InstanceSocketPath(), 1s))
            << c.name;
        EXPECT_EQ(files.size(), 1u) << c.name;
    }
}

// The attack: another user makes the folder first, holds the lock and
// listens, to receive the paths this user's second start hands over.
TEST_F(SharedTmp, AnotherUsersListenerGetsNothing) {
    if (!Root()) GTEST_SKIP() << "playing another user needs root";
    const std::string folder = runtime_ + "/tavrolune";
    const std::string lockPath = folder + "/tavrolune.lock", sockPath = folder + "/tavrolune.sock";
    int ready[2], report[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(report), 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, sockPath.c_str(), sizeof addr.sun_path - 1);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // System calls only from here on.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        umask(0);
        mkdir(runtime_.c_str(), 0777);
        mkdir(folder.c_str(), 0777);
        const int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT, 0666);
        if (lockFd < 0 || flock(lockFd, LOCK_EX) != 0) _exit(3);
        const int s = socket(AF_UNIX, SOCK_STREAM, 0);
        if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 4) != 0) _exit(4);
        char go = 1;
        if (write(ready[1], &go, 1) != 1) _exit(5);
        // Answers "taken" to every message and counts the bytes it was sent.
        long total = 0;
        for (;;) {
            const int c = accept(s, nullptr, nullptr);
            if (c < 0) break;
            char buf[4096];
            ssize_t n;
            while ((n = read(c, buf, sizeof buf)) > 0) {
                total += n;
                const char yes = 1;
                if (write(c, &yes, 1) != 1) break;
                if (write(report[1], &total, sizeof total) != sizeof total) _exit(6);
            }
            close(c);
        }
        _exit(0);
    }
    close(ready[1]);
    close(report[1]);
    char go = 0;
    ASSERT_EQ(read(ready[0], &go, 1), 1) << "the other user's listener did not start";

    const std::string file = tmp_.path() + "/song.mp3";
    WriteFile(file, "x");
    std::vector<std::string> files = {file};
    tav::InstanceLock lock;
    const bool handedOver =
        tav::HandOverToRunningInstance(false, files, lock, tav::InstanceLockPath(), tav::InstanceSocketPath(), 2s);
    // Even with the folder's path given directly, neither end talks to it.
    const auto direct = tav::SendHandOver(sockPath, {file}, 2s);
    const bool listening = tav::InstanceListening(sockPath);

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    long received = 0, n = 0;
    while (read(report[0], &n, sizeof n) == sizeof n) received = n;
    close(ready[0]);
    close(report[0]);

    EXPECT_FALSE(handedOver);
    EXPECT_EQ(files, std::vector<std::string>{file});
    EXPECT_FALSE(direct.found);
    EXPECT_FALSE(listening);
    EXPECT_EQ(received, 0) << "paths reached another user";
}

// The listening side: a connection from another user is not heard, even when
// it reaches the socket (here the folder is opened up after the start).
TEST_F(SharedTmp, TheServerHearsOnlyThisUser) {
    if (!Root()) GTEST_SKIP() << "playing another user needs root";
    const std::string outer = tmp_.path() + "/private", folder = outer + "/run";
    const std::string sockPath = folder + "/tavrolune.sock";
    ASSERT_EQ(mkdir(outer.c_str(), 0700), 0);
    std::atomic<int> heard{0};
    tav::HandOverServer server;
    ASSERT_TRUE(server.start(sockPath, [&](const tav::HandOverMessage&) {
        ++heard;
        return true;
    }));
    for (const std::string& p : {outer, folder, sockPath}) chmod(p.c_str(), 0777);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        // The client side's own check would refuse root's socket; talk raw.
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, sockPath.c_str(), sizeof addr.sun_path - 1);
        const int s = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(3);
        // The server may close first; a refused send is no answer either.
        const char msg[] = "\x01\x00\x00\x00\x02\x00\x00\x00/\x00";
        if (send(s, msg, 10, MSG_NOSIGNAL) != 10) _exit(0);
        char reply = 0;
        _exit(read(s, &reply, 1) == 1 ? 10 + reply : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user got an answer";
    EXPECT_EQ(heard.load(), 0);
    // This user is still heard.
    EXPECT_TRUE(tav::SendHandOver(sockPath, {"/"}, 2s).found);
    EXPECT_EQ(heard.load(), 1);
}

}  // namespace
