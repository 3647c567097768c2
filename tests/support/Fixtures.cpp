/*
 * Implements the test helpers on POSIX calls: a temporary folder made by mkdtemp and removed
 * whole, and programs started with posix_spawnp and no shell. Such a program is either waited for
 * by Run, which can capture stdout and stderr through a pipe, or kept by Child until stopped.
 * Ffmpeg runs the ffmpeg tool and keeps outputs built only from lavfi sources in a cache under the
 * build tree, keyed on the arguments, so repeated tones are copied instead of encoded again;
 * MakeTone builds such a sine source. The remaining helpers find a loopback port, wait for a
 * listener, and write or read whole files in binary mode.
 */
#include "Fixtures.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

// environ is passed to posix_spawnp so children inherit the test's environment.
extern char** environ;

namespace tavtest {

TempDir::TempDir() {
    char templ[] = "/tmp/tavtest-XXXXXX";
    // mkdtemp replaces the XXXXXX in templ itself and creates the folder with owner-only access;
    // throwing means a TempDir never exists without its folder.
    if (!mkdtemp(templ)) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

namespace {
// The pointers borrow argv's strings, so the result is valid only while argv lives. The trailing
// null ends the array as posix_spawnp requires, and the const_cast only matches its non-const
// parameter type.
std::vector<char*> Argv(const std::vector<std::string>& argv) {
    std::vector<char*> v;
    for (const auto& a : argv) v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    return v;
}
}  // namespace

int Run(const std::vector<std::string>& argv, std::string* output) {
    int pipefd[2] = {-1, -1};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (output) {
        if (pipe(pipefd) != 0) return -1;
        // Both stdout and stderr go to the pipe's write end, and the child closes its copy of the
        // read end.
        posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
        posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
        posix_spawn_file_actions_addclose(&fa, pipefd[0]);
    } else {
        // Without capture, only stdout is silenced; stderr stays the test's.
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid;
    auto args = Argv(argv);
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent closes its write end before reading, or read would never see end of file once the
    // child exits.
    if (output) close(pipefd[1]);
    if (rc != 0) {
        if (output) close(pipefd[0]);
        return -1;
    }
    // Reading to end of file before waitpid keeps a child with more output than the pipe holds
    // from blocking on a full pipe.
    if (output) {
        char buf[4096];
        ssize_t n;
        while ((n = read(pipefd[0], buf, sizeof buf)) > 0) output->append(buf, static_cast<size_t>(n));
        close(pipefd[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal and a failed spawn both give -1, so -1 means there is no exit
    // status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Child::Child(const std::vector<std::string>& argv) {
    auto args = Argv(argv);
    pid_t pid;
    // pid_ stays -1 when spawning fails, which makes running() false and stop() a no-op.
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0) pid_ = pid;
}

Child::~Child() { stop(); }

bool Child::running() {
    if (pid_ <= 0) return false;
    int status;
    // WNOHANG reaps a finished child without waiting; pid_ is then cleared so later calls never
    // wait on a pid the system may have reused.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void Child::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Up to 100 polls 20 ms apart give the child about two seconds to exit after SIGTERM before
    // SIGKILL and a blocking wait.
    for (int i = 0; i < 100; ++i) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

// Falls back to the bare name, which posix_spawnp looks up on PATH.
std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

std::string SupportFile(const std::string& name) { return std::string(TAVROLUNE_TEST_SUPPORT_DIR) + "/" + name; }

namespace {

// Where media made from ffmpeg's own sources alone (every input "-f lavfi")
// is kept for the next test of this build tree: it comes out the same each
// time, and the tests ask for the same tones again and again. Empty when the
// output depends on files.
std::string KeptMedia(const std::vector<std::string>& args) {
    // The output must be the last argument and must not look like an option. Every -i must
    // directly follow -f lavfi; any other input makes the result depend on files, so nothing is
    // kept.
    if (args.empty() || args.back().empty() || args.back()[0] == '-') return {};
    bool anyInput = false;
    std::string key;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-i") {
            if (i < 2 || args[i - 2] != "-f" || args[i - 1] != "lavfi") return {};
            anyInput = true;
        }
        // All arguments except the output are joined into the key with NUL separators, so {ab, c}
        // and {a, bc} give different keys.
        key += args[i];
        key += '\0';
    }
    if (!anyInput) return {};
    const std::string extension = std::filesystem::path(args.back()).extension().string();
    char digest[40];
    // The name is the hash in 16 hex digits plus the key length. It keeps the output's extension,
    // which picks the encoder, because the key leaves the output name out.
    std::snprintf(digest, sizeof digest, "%016zx-%zu", std::hash<std::string>{}(key), key.size());
    return std::string(TAVROLUNE_BUILD_DIR) + "/tests/media-cache/" + digest + extension;
}

}  // namespace

bool Ffmpeg(const std::vector<std::string>& args) {
    namespace fs = std::filesystem;
    const std::string kept = KeptMedia(args);
    std::error_code ec;
    // Copying a kept file over the output counts as success; if the copy fails, ffmpeg runs as
    // usual.
    if (!kept.empty() && fs::is_regular_file(kept, ec) &&
        fs::copy_file(kept, args.back(), fs::copy_options::overwrite_existing, ec))
        return true;
    // -nostdin keeps ffmpeg from reading the test's input, and -y lets it overwrite the output.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-hide_banner", "-loglevel", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    if (Run(argv) != 0) return false;
    if (!kept.empty()) {
        // Whole or not at all: another test may be reading it.
        fs::create_directories(fs::path(kept).parent_path(), ec);
        // The pid and the atomic serial make each partial name unique across test processes and
        // threads; rename then puts the whole file in place at once on the same filesystem.
        static std::atomic<int> serial{0};
        const std::string partial = kept + "." + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".part";
        if (fs::copy_file(args.back(), partial, fs::copy_options::overwrite_existing, ec)) fs::rename(partial, kept, ec);
    }
    // Failing to keep a copy does not fail the call, since the output itself was made.
    return true;
}

bool MakeTone(const std::string& out, double hz, double seconds, const std::vector<std::string>& extra,
              int rate, int channels) {
    std::ostringstream src;
    // For 440 Hz, rate 44100 and 1 second this gives
    // sine=frequency=440:sample_rate=44100:duration=1, a lavfi-only input that Ffmpeg can keep.
    src << "sine=frequency=" << hz << ":sample_rate=" << rate << ":duration=" << seconds;
    std::vector<std::string> args = {"-f", "lavfi", "-i", src.str(), "-ac", std::to_string(channels)};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(out);
    return Ffmpeg(args);
}

int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for any free port; getsockname reads back the port actually bound,
    // converted from network byte order.
    a.sin_port = 0;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    close(s);
    return port;
}

bool WaitForPort(int port, double seconds, const std::string& host) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // A new socket is made for each attempt because a socket whose connect failed is not
        // reused. A host that is not an IPv4 literal falls back to loopback.
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Binary mode writes the bytes as given, with no newline translation.
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened yields an empty string.
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace tavtest
