#include "console/Terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace tav {

namespace {

// Read by the signal handlers: set before they can run, changed only with
// every signal of ours blocked.
int gFd = -1;
termios gSaved{};
termios gRaw{};
volatile sig_atomic_t gRawActive = 0;
int gPipe[2] = {-1, -1};
volatile sig_atomic_t gEndingSignals = 0;

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGQUIT, SIGXCPU, SIGXFSZ};

void RestoreModes() {
    if (gRawActive && gFd >= 0) tcsetattr(gFd, TCSADRAIN, &gSaved);
}

void ApplyRaw() {
    if (gRawActive && gFd >= 0) tcsetattr(gFd, TCSADRAIN, &gRaw);
}

void OnEndingSignal(int sig) {
    const int saved = errno;
    // A program that does not end after being told three times is ended
    // here, with the terminal given back.
    gEndingSignals = gEndingSignals + 1;
    if (gEndingSignals >= 3) {
        RestoreModes();
        _exit(128 + sig);
    }
    const unsigned char byte = static_cast<unsigned char>(sig);
    if (gPipe[1] >= 0) {
        ssize_t ignored = write(gPipe[1], &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

void OnCrash(int sig) {
    RestoreModes();
    // Ended as the signal would have ended it (a core file where one is due).
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void OnStop(int) {
    const int saved = errno;
    RestoreModes();
    struct sigaction dfl{}, old{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &old);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    // Continued.
    sigaction(SIGTSTP, &old, nullptr);
    ApplyRaw();
    errno = saved;
}

void OnContinue(int) {
    const int saved = errno;
    // Stopped by a signal no one can catch: the shell may have set its own
    // modes meanwhile.
    ApplyRaw();
    errno = saved;
}

void Install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa{};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

void RestoreAtExit() { RestoreModes(); }

}  // namespace

Terminal::~Terminal() { restore(); }

bool Terminal::enterRaw(int fd) {
    if (!isatty(fd)) return false;
    termios saved{};
    if (tcgetattr(fd, &saved) != 0) return false;
    termios raw = saved;
    // Keys one by one, unechoed; Ctrl+C, Ctrl+Z, Ctrl+S and Ctrl+V are keys
    // like the others. Output stays as it was (a new line starts at the left).
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Every signal of ours waits while the records the handlers read change.
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    gFd = fd;
    gSaved = saved;
    gRaw = raw;
    gRawActive = 1;
    const bool ok = tcsetattr(fd, TCSADRAIN, &raw) == 0;
    if (!ok) gRawActive = 0;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    static bool registered = false;
    if (ok && !registered) {
        registered = true;
        std::atexit(&RestoreAtExit);
    }
    return ok;
}

void Terminal::restore() {
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    RestoreModes();
    gRawActive = 0;
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool Terminal::raw() const { return gRawActive != 0; }

void Terminal::suspend() { raise(SIGTSTP); }

void InstallConsoleSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) gPipe[0] = gPipe[1] = -1;
    for (int sig : kEndingSignals) Install(sig, &OnEndingSignal, SA_RESTART);
    for (int sig : kCrashSignals) Install(sig, &OnCrash, SA_NODEFER);
    Install(SIGTSTP, &OnStop, SA_RESTART);
    Install(SIGCONT, &OnContinue, SA_RESTART);
    Install(SIGPIPE, SIG_IGN, 0);
}

int TerminationFd() { return gPipe[0]; }

int TakeTerminationSignal() {
    int sig = 0;
    unsigned char byte;
    while (gPipe[0] >= 0 && read(gPipe[0], &byte, 1) == 1) sig = byte;
    return sig;
}

}  // namespace tav
