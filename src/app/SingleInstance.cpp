/*
 * Keeps one player per user with a lock file and hands files from later starts over a Unix socket.
 * InstanceLock holds an flock on an open descriptor for as long as it lives. SendHandOver is the
 * client: it sends one header-plus-path message per file and needs a reply byte of 1 before it
 * sends the next. HandOverServer accepts connections on its own thread and reads each message with
 * a per-message deadline. It passes the message to the handler and writes back the handler's
 * answer. stop() wakes the thread through a pipe. RelayHandOverToUi lets the server thread wait
 * for the UI thread through a shared mutex, a condition variable and a generation counter.
 */
#include "app/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/Log.h"
#include "app/ShellMessages.h"
#include "platform/Paths.h"
#include "platform/Posting.h"

namespace tav {

namespace {

std::string ParentOf(const std::string& path) {
    // "a/b/c" gives "a/b"; a path without a slash gives ".".
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The folder of the lock and the socket, and the one holding it, must be ours
// alone: whoever can enter or rename them can take the socket's name and
// receive the paths a second start sends.
bool PrivateFolderFor(const std::string& path) {
    const std::string dir = ParentOf(path);
    // For ".../tavrolune/tavrolune.lock", dir is ".../tavrolune": its parent must already be
    // private, and dir itself is created or checked by EnsurePrivateFolder.
    if (IsPrivateFolder(ParentOf(dir)) && EnsurePrivateFolder(dir)) return true;
    static std::once_flag logged;
    std::call_once(logged, [&] {
        WriteLog("INSTANCE", dir + " is not a private folder of this user: starting without hand-over");
    });
    return false;
}

// The process at the other end of a connection runs as this user.
bool PeerIsThisUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    // Both the returned length and the uid are checked, so a partial credential counts as a
    // refusal.
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
           cred.uid == geteuid();
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    // The path and its NUL must fit in sun_path, so a path of exactly sizeof sun_path bytes is
    // refused.
    if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

void SetTimeouts(int fd, std::chrono::milliseconds timeout) {
    timeval tv{};
    // 8000 ms becomes 8 s and 0 µs; 1500 ms becomes 1 s and 500000 µs.
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool SendAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 or an error other than EINTR ends the send; partial sends advance and
        // loop.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool RecvByte(int fd, unsigned char* out) {
    for (;;) {
        ssize_t n = recv(fd, out, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        // A time-out from SO_RCVTIMEO, an error or a close all give false.
        return n == 1;
    }
}

unsigned long long InodeOf(const std::string& path) {
    struct stat st;
    // lstat describes the socket entry itself, not a link target; 0 means no entry.
    if (lstat(path.c_str(), &st) != 0) return 0;
    return static_cast<unsigned long long>(st.st_ino);
}

// Result of reading exactly n bytes before a deadline, or until stop is signalled.
enum class ReadResult { Ok, Closed, Failed };

ReadResult ReadExact(int fd, int wakeFd, void* buf, size_t n, std::chrono::steady_clock::time_point deadline,
                     bool atBoundary) {
    char* p = static_cast<char*>(buf);
    size_t got = 0;
    while (got < n) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The deadline covers the whole read, so several short chunks cannot stretch it.
        if (left.count() <= 0) return ReadResult::Failed;
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int r = poll(fds, 2, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return ReadResult::Failed;
        // Any event on the wake pipe means stop() was called; the byte is never read, so every
        // later poll also sees it.
        if (fds[1].revents) return ReadResult::Failed;
        ssize_t k = recv(fd, p + got, n - got, 0);
        if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A close before the first byte of a header ends the connection normally; a close anywhere
        // else is a broken message.
        if (k == 0) return (atBoundary && got == 0) ? ReadResult::Closed : ReadResult::Failed;
        if (k < 0) return ReadResult::Failed;
        got += static_cast<size_t>(k);
    }
    return ReadResult::Ok;
}

}  // namespace

std::string InstanceFolder() {
    const std::string runtime = XdgRuntimeDir();
    // Without a usable runtime folder, all three paths are empty, and the lock, the sender and the
    // server all refuse empty paths.
    if (runtime.empty()) {
        static std::once_flag logged;
        std::call_once(logged, [] {
            WriteLog("INSTANCE", "The runtime folder under the temporary folder is not a private folder of this "
                                 "user: starting without hand-over");
        });
        return {};
    }
    return runtime + "/tavrolune";
}
std::string InstanceLockPath() {
    const std::string folder = InstanceFolder();
    return folder.empty() ? folder : folder + "/tavrolune.lock";
}
std::string InstanceSocketPath() {
    const std::string folder = InstanceFolder();
    return folder.empty() ? folder : folder + "/tavrolune.sock";
}

// ---- Lock ------------------------------------------------------------------

InstanceLock::~InstanceLock() { release(); }

InstanceLock::State InstanceLock::acquire(const std::string& path) {
    release();
    // release() first, so a repeated acquire never leaks the earlier descriptor.
    if (path.empty() || !PrivateFolderFor(path)) return State::Unavailable;
    // O_NOFOLLOW refuses a symbolic link planted at the lock's name.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return State::Unavailable;
    // The lock lasts as long as fd_ stays open; EWOULDBLOCK means another process holds it.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        return State::Acquired;
    }
    const int err = errno;
    close(fd);
    return err == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
}

void InstanceLock::release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

// ---- Sending -----------------------------------------------------------------

HandOverOutcome SendHandOver(const std::string& socketPath, const std::vector<std::string>& files,
                             std::chrono::milliseconds replyTimeout) {
    HandOverOutcome out;
    sockaddr_un addr;
    if (!FillAddress(socketPath, &addr)) return out;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return out;
    SetTimeouts(fd, replyTimeout);
    // Only a window of this user gets the files.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !PeerIsThisUser(fd)) {
        close(fd);
        return out;
    }
    out.found = true;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i];
        // The first file gets marker 1 and later files get 2; the length counts the NUL, so
        // "/a.mp3" sends 7.
        const uint32_t header[2] = {i == 0 ? 1u : 2u, static_cast<uint32_t>(path.size() + 1)};
        unsigned char reply = 0;
        // A path over kMaxHandOverBytes fails here without sending anything, which stops the
        // hand-over at that file.
        const bool ok = path.size() + 1 <= kMaxHandOverBytes && SendAll(fd, header, sizeof header) &&
                        SendAll(fd, path.c_str(), path.size() + 1) && RecvByte(fd, &reply) && reply == 1;
        if (!ok) {
            // No answer to the first file means no usable instance.
            if (i == 0) out.found = false;
            break;
        }
        // accepted counts the files confirmed in order, so the caller can keep the rest.
        out.accepted = i + 1;
    }
    close(fd);
    return out;
}

bool InstanceListening(const std::string& socketPath) {
    sockaddr_un addr;
    if (!FillAddress(socketPath, &addr)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && PeerIsThisUser(fd);
    close(fd);
    return ok;
}

// ---- Listening -------------------------------------------------------------

HandOverServer::~HandOverServer() { stop(); }

bool HandOverServer::start(const std::string& socketPath, Handler handler, std::chrono::milliseconds readTimeout) {
    stop();
    sockaddr_un addr;
    // With no handler, an unusable address or a non-private folder, nothing is created and the
    // server stays stopped.
    if (!handler || !FillAddress(socketPath, &addr) || !PrivateFolderFor(socketPath)) return false;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    // A socket file left by an instance that ended without removing it.
    unlink(socketPath.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
        close(fd);
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    handler_ = std::move(handler);
    path_ = socketPath;
    readTimeout_ = readTimeout;
    listenFd_ = fd;
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    // Recorded so stop() removes the socket file only if this server created it.
    inode_ = InodeOf(socketPath);
    thread_ = std::thread([this] { run(); });
    return true;
}

void HandOverServer::stop() {
    if (listenFd_ < 0) return;
    const char wake = 1;
    // One byte on the pipe wakes both the accept poll in run() and any ReadExact in serve().
    ssize_t ignored = write(wakeWrite_, &wake, 1);
    (void)ignored;
    // The thread is joined before the descriptors it polls are closed.
    if (thread_.joinable()) thread_.join();
    close(listenFd_);
    close(wakeRead_);
    close(wakeWrite_);
    listenFd_ = wakeRead_ = wakeWrite_ = -1;
    // A later instance may have taken the name over; leave its socket alone.
    if (inode_ != 0 && InodeOf(path_) == inode_) unlink(path_.c_str());
    inode_ = 0;
}

void HandOverServer::run() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        int r = poll(fds, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        // A poll error or a stop request ends the thread.
        if (r < 0 || fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int conn = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) continue;
        // Another user's process is not heard (the folder keeps it out too).
        if (PeerIsThisUser(conn)) serve(conn);
        close(conn);
    }
}

void HandOverServer::serve(int fd) {
    for (;;) {
        // A sender that stops in the middle of a message is dropped after the
        // read time-out, so it cannot hold up the next one.
        const auto deadline = std::chrono::steady_clock::now() + readTimeout_;
        uint32_t header[2];
        if (ReadExact(fd, wakeRead_, header, sizeof header, deadline, true) != ReadResult::Ok) return;
        const uint32_t bytes = header[1];
        // A zero or oversized length ends the connection before anything is allocated.
        if (bytes == 0 || bytes > kMaxHandOverBytes) return;
        std::string body(bytes, '\0');
        if (ReadExact(fd, wakeRead_, body.data(), bytes, deadline, false) != ReadResult::Ok) return;
        HandOverMessage message;
        message.marker = header[0];
        // The path is cut at the first NUL, so text after an embedded NUL is dropped.
        message.path = body.substr(0, body.find('\0'));
        const unsigned char reply = handler_(message) ? 1 : 0;
        if (!SendAll(fd, &reply, 1)) return;
    }
}

// ---- Relay to the UI thread ------------------------------------------------

class HandOverCompletion {
public:
    bool done = false;
};

namespace {
// Guards every HandOverCompletion's done flag and gRelayGeneration.
std::mutex gRelayMutex;
std::condition_variable gRelayCv;
// Raised by CancelHandOverRelays; a waiter that sees a new value stops waiting.
unsigned long gRelayGeneration = 0;
}  // namespace

void HandOverDelivery::complete() const {
    // A delivery without a completion has no one waiting, so there is nothing to report.
    if (!done) return;
    std::lock_guard lock(gRelayMutex);
    done->done = true;
    gRelayCv.notify_all();
}

bool RelayHandOverToUi(const HandOverMessage& message, std::chrono::milliseconds wait) {
    if (!GetPoster()) return false;
    auto done = std::make_shared<HandOverCompletion>();
    unsigned long generation;
    {
        std::lock_guard lock(gRelayMutex);
        // Read before posting, so a cancel that comes after the post is still noticed.
        generation = gRelayGeneration;
    }
    Post(PostedMessage{kMsgCopyData, message.marker, 0, HandOverDelivery{message, done}});
    std::unique_lock lock(gRelayMutex);
    gRelayCv.wait_for(lock, wait, [&] { return done->done || gRelayGeneration != generation; });
    // False only after a cancel while the UI had not handled the message; a plain time-out still
    // returns true.
    return gRelayGeneration == generation || done->done;
}

void CancelHandOverRelays() {
    std::lock_guard lock(gRelayMutex);
    ++gRelayGeneration;
    gRelayCv.notify_all();
}

}  // namespace tav
