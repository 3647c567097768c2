#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <libspeechd.h>

#include "speech/Drivers.h"
#include "speech/ProcessFinder.h"

namespace tav {

namespace {


// libspeechd writes with write(): a server that went away would raise
// SIGPIPE and end the program. Blocks it on this thread for the duration and
// swallows one raised meanwhile, leaving the process's disposition alone.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
    }
    ~SigpipeBlock() {
        sigset_t pending;
        sigpending(&pending);
        if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            timespec zero{0, 0};
            sigtimedwait(&pipe, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t old_;
    bool wasPending_ = false;
};

// libspeechd has no time-outs of its own: every read and write on an open
// connection gives up after this, and libspeechd then closes its stream.
void SetTimeouts(int fd, std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// In single mode the server sends nothing unasked, so a readable socket means
// it has closed the connection (or is out of step with us).
bool Usable(SPDConnection* c) {
    if (!c->stream) return false;
    pollfd p{c->socket, POLLIN | POLLRDHUP, 0};
    return poll(&p, 1, 0) == 0;
}

bool Reachable(const SPDConnectionAddress* address) {
    if (address->method != SPD_METHOD_UNIX_SOCKET) return true;
    if (!address->unix_socket_name) return false;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = address->unix_socket_name;
    if (path.size() >= sizeof a.sun_path) return false;
    path.copy(a.sun_path, path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// One connection attempt, shared between the caller and the helper thread
// that runs spd_open2 (which can block on a server that accepts and never
// answers). Whoever is left holding a finished connection nobody wants
// closes it.
struct OpenAttempt {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool abandoned = false;
    SPDConnection* connection = nullptr;
};

std::shared_ptr<OpenAttempt> StartOpen() {
    // The address is read here, on the caller's thread, where the environment
    // is safe to read.
    char* error = nullptr;
    SPDConnectionAddress* address = spd_get_default_address(&error);
    std::free(error);
    if (!address) return nullptr;
    auto attempt = std::make_shared<OpenAttempt>();
    std::thread([attempt, address] {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        // libspeechd leaks a little on every refused connection; a server
        // that is down is recognised here without it.
        if (!Reachable(address)) {
            SPDConnectionAddress__free(address);
            std::lock_guard lock(attempt->m);
            attempt->done = true;
            attempt->cv.notify_all();
            return;
        }
        char* err = nullptr;
        SPDConnection* c = spd_open2("tavrolune", "main", nullptr, SPD_MODE_SINGLE, address, 0, &err);
        std::free(err);
        SPDConnectionAddress__free(address);
        if (c) {
            if (!c->stream) {
                // The server dropped us while we introduced ourselves.
                spd_close(c);
                c = nullptr;
            }
        }
        std::unique_lock lock(attempt->m);
        if (attempt->abandoned) {
            lock.unlock();
            if (c) spd_close(c);
            return;
        }
        attempt->connection = c;
        attempt->done = true;
        attempt->cv.notify_all();
    }).detach();
    return attempt;
}

}  // namespace

struct SpeechDispatcherClient::Impl {
    explicit Impl(Timing t) : timing(t) {
        worker = std::thread([this] { run(); });
    }

    ~Impl() {
        {
            std::lock_guard lock(m);
            quit = true;
            jobs.clear();
        }
        wake.notify_all();
        {
            // Wakes a read or write that is waiting on the server.
            std::lock_guard lock(socketLock);
            if (connection && connection->socket >= 0) ::shutdown(connection->socket, SHUT_RDWR);
        }
        worker.join();
        closeConnection();
        if (pending) {
            std::lock_guard lock(pending->m);
            pending->abandoned = true;
            if (pending->done && pending->connection) spd_close(pending->connection);
            pending->connection = nullptr;
        }
    }

    enum class Kind { Say, Cancel, Close };
    struct Job {
        Kind kind;
        std::string text;
        bool interrupt = false;
        std::string language;
        uint64_t id = 0;
    };

    // Caller's side: queues the job and waits briefly for its outcome. A job
    // the server is slow to answer still runs to its end on the worker; the
    // caller is told only what was confirmed in time.
    bool submit(Job job, std::chrono::milliseconds wait) {
        std::unique_lock lock(m);
        job.id = ++lastQueued;
        const uint64_t id = job.id;
        // Whatever an interrupt, a cancel or a close would silence is not sent.
        if (job.kind != Kind::Say || job.interrupt) jobs.clear();
        // A server that stopped answering must not make the queue grow.
        if (jobs.size() >= kMaxQueued) jobs.pop_front();
        jobs.push_back(std::move(job));
        wake.notify_all();
        finished.wait_for(lock, wait, [&] { return lastFinished >= id; });
        return lastFinished == id && lastOk;
    }

    // ---- the worker thread: the only one that touches the connection

    void run() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m);
                wake.wait(lock, [&] { return quit || !jobs.empty(); });
                if (quit) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            const bool ok = perform(job);
            std::lock_guard lock(m);
            lastFinished = job.id;
            lastOk = ok;
            finished.notify_all();
        }
    }

    bool perform(const Job& job) {
        SigpipeBlock guard;
        if (job.kind == Kind::Close) {
            closeConnection();
            return true;
        }
        // A server that dropped the connection (restarted, or timed out on a
        // reply) gets the job once more on a fresh one, so the text is not lost.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (stopping() || !connect()) return false;
            bool ok = true;
            // Only what this program says is cancelled: other programs'
            // texts, said or waiting, are theirs.
            if (job.kind == Kind::Cancel || job.interrupt) ok = spd_cancel(connection) == 0;
            // The text goes out in the language of the interface it comes
            // from; a voice the server lacks for it is no reason to keep silent.
            if (ok && job.kind == Kind::Say && !job.language.empty() && job.language != language) {
                spd_set_language(connection, job.language.c_str());
                if (!connection->stream) ok = false;
                else language = job.language;
            }
            // An answer to the user interrupts what is being said (the screen
            // reader's echo of the key that asked for it): at the important
            // priority the server says it at once and holds every other text,
            // ours and other programs', until it is done, throwing none away.
            // Other texts wait their turn at the message priority.
            if (ok && job.kind == Kind::Say)
                ok = spd_say(connection, job.interrupt ? SPD_IMPORTANT : SPD_MESSAGE, job.text.c_str()) >= 0;
            if (ok) return true;
            // The server answered with a refusal: trying again would not help.
            if (connection && connection->stream) return false;
            closeConnection();
        }
        return false;
    }

    bool stopping() {
        std::lock_guard lock(m);
        return quit;
    }

    void closeConnection() {
        std::lock_guard lock(socketLock);
        if (connection) spd_close(connection);
        connection = nullptr;
        language.clear();  // a new connection speaks the server's default
    }

    enum class Open { Pending, Failed, Connected };

    // Waits for the pending attempt. A server too slow for this may still
    // answer: its connection is then taken up by a later job.
    Open await() {
        std::unique_lock lock(pending->m);
        const auto until = std::chrono::steady_clock::now() + timing.open;
        while (!pending->done) {
            if (std::chrono::steady_clock::now() >= until || stopping()) return Open::Pending;
            pending->cv.wait_for(lock, std::chrono::milliseconds(50));
        }
        SPDConnection* c = pending->connection;
        pending->connection = nullptr;
        lock.unlock();
        pending.reset();
        if (c) {
            SetTimeouts(c->socket, timing.io);
            std::lock_guard socket(socketLock);
            connection = c;
        }
        return c ? Open::Connected : Open::Failed;
    }

    // At most one new attempt per try.
    bool connect() {
        if (connection && !Usable(connection)) closeConnection();
        if (connection) return true;
        const bool earlier = pending != nullptr;
        if (!earlier && !(pending = StartOpen())) return false;
        Open result = await();
        // An attempt left over from earlier that has failed since says
        // nothing about the server now: try once more.
        if (result == Open::Failed && earlier) {
            if (!(pending = StartOpen())) return false;
            result = await();
        }
        return result == Open::Connected;
    }

    static constexpr size_t kMaxQueued = 16;

    const Timing timing;
    std::thread worker;

    // Shared between callers and the worker.
    std::mutex m;
    std::condition_variable wake, finished;
    std::deque<Job> jobs;
    uint64_t lastQueued = 0, lastFinished = 0;
    bool lastOk = false;
    bool quit = false;

    // The worker's; socketLock guards the pointer against the destructor.
    std::mutex socketLock;
    SPDConnection* connection = nullptr;
    std::shared_ptr<OpenAttempt> pending;
    std::string language;  // what this connection has been told
};

SpeechDispatcherClient::SpeechDispatcherClient() : SpeechDispatcherClient(Timing{}) {}
SpeechDispatcherClient::SpeechDispatcherClient(Timing timing) : impl_(std::make_unique<Impl>(timing)) {}
SpeechDispatcherClient::~SpeechDispatcherClient() = default;

bool SpeechDispatcherClient::speak(const std::string& utf8, bool interrupt, const std::string& language) {
    return impl_->submit({Impl::Kind::Say, utf8, interrupt, language}, impl_->timing.caller);
}

bool SpeechDispatcherClient::cancel() { return impl_->submit({Impl::Kind::Cancel, {}}, impl_->timing.caller); }

void SpeechDispatcherClient::close() { impl_->submit({Impl::Kind::Close, {}}, impl_->timing.caller); }

bool SpeechDispatcherDriver::isRunning() { return FindProcess(processName_); }

bool SpeechDispatcherDriver::speak(const std::string& utf8, bool interrupt) {
    return client_.speak(utf8, interrupt, language_ ? language_() : std::string());
}

}  // namespace tav
