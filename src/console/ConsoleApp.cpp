#include "console/ConsoleApp.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "app/CoreLifecycle.h"
#include "app/StatusLine.h"
#include "app/TransportState.h"
#include "commands/KeyBindings.h"
#include "commands/PostCommand.h"
#include "console/KeyHelp.h"
#include "i18n/Translate.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/UiThread.h"
#include "playback/AudioBackend.h"
#include "playback/PlayerMessages.h"
#include "playlist/Core.h"
#include "playlist/Navigation.h"
#include "playlist/PlaylistState.h"
#include "podcasts/Downloads.h"
#include "speech/AnnouncementQueue.h"
#include "youtube/Jobs.h"
#include "youtube/YoutubePlayback.h"

namespace tav {

namespace {

using Clock = std::chrono::steady_clock;

// How long a connection may take before the user is told it is under way
// (as in the window).
constexpr std::chrono::milliseconds kConnectingSaidAfter{600};
// A lone Escape is told from the start of a key's sequence by this pause.
constexpr int kEscapeWaitMs = 50;
// Batch mode ends once nothing has played for this long (the end of a track
// and the start of the next are a moment apart).
constexpr std::chrono::milliseconds kBatchIdleEnd{500};
constexpr int kBatchTickMs = 100;
// The player's clock while it plays, as the window's status timer keeps it.
constexpr int kPlayerTickMs = 250;
// The longest command line read in batch mode; the rest of a longer one is dropped.
constexpr size_t kMaxBatchLine = 64 * 1024;

void Drain(int fd) {
    char buf[256];
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

}  // namespace

ConsoleApp::ConsoleApp(Core& core, const ConsoleOptions& options)
    : core_(core),
      options_(options),
      commands_(core),
      screen_(STDOUT_FILENO, options.color),
      speech_(screen_),
      songHistory_(core.player),
      titleAnnouncer_(core.player) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
    screen_.setEditor(&editor_);
    bindCommands();
}

ConsoleApp::~ConsoleApp() {
    {
        std::lock_guard lock(postMutex_);
        postOpen_ = false;
    }
    if (GetPoster() == this) SetPoster(nullptr);
    if (GetUiServices() == this) SetUiServices(nullptr);
    if (wakeRead_ >= 0) close(wakeRead_);
    if (wakeWrite_ >= 0) close(wakeWrite_);
}

// ---- Start and end -------------------------------------------------------------------------

int ConsoleApp::run() {
    InstallConsoleSignals();
    interactive_ = !options_.batch && terminal_.enterRaw(STDIN_FILENO);
    {
        std::lock_guard lock(postMutex_);
        postOpen_ = true;
    }
    SetPoster(this);
    SetUiServices(this);
    for (PlayerListener* l : std::initializer_list<PlayerListener*>{&songHistory_, &titleAnnouncer_, this})
        core_.player.addListener(l);

    // Without audio output there is no player (the audio backend has said why).
    const bool started = core_.player.audio().start();
    if (started) {
        // Connecting to a stream waits off this thread; Escape ends the wait.
        core_.player.setBlockingRunner([this](const std::function<void()>& work) {
            return waitFor(work, kConnectingSaidAfter, [] { Speak(Translate("Connecting…"), true); }) == Wait::Done;
        });
        OpenCoreServices(core_);
        AnnouncementQueue::instance().setOutput(&speech_);
        screen_.setSpeech(!options_.noSpeak && (options_.speak || core_.settings.speech.ConsoleSpeech));
        if (interactive_) screen_.say(Translate("Press ? for the keys, : for the command line, Q to quit."));
        // The command line's files, or (at the terminal) the playlist kept
        // from last time, as the window does.
        StartCommandLinePlaylist(core_);
        if (interactive_ && core_.playlist.entries.empty()) LoadPlaylistState(core_);

        while (!quit_) {
            int timeout = -1;
            if (decoder_.pending()) timeout = kEscapeWaitMs;
            else if (!interactive_) timeout = kBatchTickMs;
            // While playing, the player keeps its clock (gapless joins).
            else if (core_.player.playing()) timeout = kPlayerTickMs;
            loopOnce(timeout);
        }
        if (endSignal_) {
            const char* name = sigabbrev_np(endSignal_);
            WriteLog("EXIT", std::string("Ending on signal ") + (name ? name : "?"));
        }
    }

    // A batch run leaves the playlist and settings kept for the user's own
    // sessions as they were.
    CloseCore(core_, downloads_, started && interactive_);
    core_.player.setBlockingRunner({});
    AnnouncementQueue::instance().setOutput(nullptr);
    for (PlayerListener* l : std::initializer_list<PlayerListener*>{&songHistory_, &titleAnnouncer_, this})
        core_.player.removeListener(l);
    SetUiServices(nullptr);
    SetPoster(nullptr);
    {
        std::lock_guard lock(postMutex_);
        postOpen_ = false;
        posted_.clear();
    }
    terminal_.restore();
    return started ? 0 : 1;
}

// ---- The loop ------------------------------------------------------------------------------

void ConsoleApp::loopOnce(int timeoutMs) {
    pollfd fds[3];
    nfds_t n = 0;
    const int wakeAt = static_cast<int>(n);
    fds[n++] = {wakeRead_, POLLIN, 0};
    const int signalAt = static_cast<int>(n);
    fds[n++] = {TerminationFd(), POLLIN, 0};
    int inputAt = -1;
    // Batch lines wait in the pipe while a command waits for the network.
    if (inputOpen_ && (interactive_ || !waiting_)) {
        inputAt = static_cast<int>(n);
        fds[n++] = {STDIN_FILENO, POLLIN, 0};
    }
    const int r = poll(fds, n, timeoutMs);
    if (r < 0 && errno != EINTR) {
        quit_ = true;
        return;
    }
    const bool ready = r > 0;
    if (ready && fds[signalAt].revents) {
        if (const int sig = TakeTerminationSignal()) {
            endSignal_ = sig;
            quit_ = true;
            if (cancelWait_) cancelWait_();
        }
    }
    if (ready && fds[wakeAt].revents) Drain(wakeRead_);
    core_.player.tick();
    handlePosted(waiting_);
    bool gotInput = false;
    if (ready && inputAt >= 0 && fds[inputAt].revents) {
        readInput();
        gotInput = true;
    }
    if (interactive_ && !gotInput && decoder_.pending()) handleKeys(decoder_.flush());
    if (interactive_ || waiting_ || quit_) return;

    takeBatchLines();
    // The end of a batch: its commands done, nothing playing for a moment.
    if (!inputOpen_ && batchLines_.empty() && Clock::now() >= resumeInput_ && batchIdle()) {
        if (idleSince_ == Clock::time_point{}) idleSince_ = Clock::now();
        else if (Clock::now() - idleSince_ >= kBatchIdleEnd) quit_ = true;
    } else {
        idleSince_ = {};
    }
}

void ConsoleApp::readInput() {
    char buf[4096];
    const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
    if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) return;
        inputOpen_ = false;
    } else if (got == 0) {
        inputOpen_ = false;
    }
    if (got <= 0) {
        // The terminal went away; in batch mode the last line needs no line end.
        if (interactive_) quit_ = true;
        else if (!inputBuffer_.empty()) batchLines_.push_back(std::exchange(inputBuffer_, {}));
        return;
    }
    const std::string_view bytes(buf, static_cast<size_t>(got));
    if (interactive_) {
        handleKeys(decoder_.feed(bytes));
        return;
    }
    for (char c : bytes) {
        if (c == '\n') {
            batchLines_.push_back(std::exchange(inputBuffer_, {}));
        } else if (inputBuffer_.size() < kMaxBatchLine) {
            inputBuffer_ += c;
        }
    }
}

void ConsoleApp::takeBatchLines() {
    while (!batchLines_.empty() && !quit_ && !waiting_ && Clock::now() >= resumeInput_) {
        std::string line = std::move(batchLines_.front());
        batchLines_.pop_front();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        runCommandLine(line);
    }
}

bool ConsoleApp::batchIdle() const {
    {
        std::lock_guard lock(const_cast<std::mutex&>(postMutex_));
        if (!posted_.empty()) return false;
    }
    const Player& p = core_.player;
    const DownloadQueue& downloads = downloads_;
    return !p.playing() && !p.busy() && !YoutubeSwitchPending() && RunningYoutubeJobs() == 0 &&
           downloads.activeCount() == 0 && downloads.pendingCount() == 0;
}

void ConsoleApp::handleKeys(const std::vector<KeyPress>& keys) {
    for (const KeyPress& k : keys) {
        if (quit_) return;
        if (waiting_) {
            // Only Escape (and Ctrl+C, which also quits) count while a command
            // waits for the network.
            const bool quit = k.modifiers == kAccelCtrl && k.key == 'C';
            if (quit) quit_ = true;
            if ((quit || (k.key == kVkEscape && k.modifiers == 0)) && cancelWait_) cancelWait_();
            continue;
        }
        if (editor_.active()) {
            std::string echo;
            const LineEditor::Result result = editor_.key(k, echo);
            screen_.write(echo);
            if (result == LineEditor::Result::Submitted) runCommandLine(editor_.line());
            continue;
        }
        handleKey(k);
    }
}

void ConsoleApp::handleKey(const KeyPress& k) {
    const bool bare = (k.modifiers & ~kAccelShift) == 0;
    if (k.character == ':') {
        openLine({});
    } else if (k.character == '?') {
        showKeys();
    } else if (bare && k.key == 'S') {
        showStatus();
    } else if ((bare && k.key == 'Q') || (k.modifiers == kAccelCtrl && k.key == 'C')) {
        quit_ = true;
    } else if (k.modifiers == kAccelCtrl && k.key == 'Z') {
        terminal_.suspend();
    } else {
        dispatchKey(k);
    }
}

void ConsoleApp::post(PostedMessage message) {
    std::lock_guard lock(postMutex_);
    if (!postOpen_) return;
    posted_.push_back(std::move(message));
    const char wake = 1;
    // A full pipe already wakes the loop.
    ssize_t ignored = write(wakeWrite_, &wake, 1);
    (void)ignored;
}

void ConsoleApp::handlePosted(bool onlySpeech) {
    for (;;) {
        PostedMessage m;
        {
            std::lock_guard lock(postMutex_);
            auto it = posted_.begin();
            // While a command waits for the network, only speech and calls
            // onto this thread go ahead; the rest runs after it (nothing
            // starts another track under an open in progress).
            if (onlySpeech)
                while (it != posted_.end() && !it->is<msg::Announce>() && !it->is<msg::CallOnUi>()) ++it;
            if (it == posted_.end()) return;
            m = std::move(*it);
            posted_.erase(it);
        }
        handleMessage(m);
        if (quit_ && !onlySpeech) return;
    }
}

void ConsoleApp::handleMessage(const PostedMessage& m) {
    if (!HandleCoreMessage(core_, commands_, downloads_, m)) DeliverToDialog(m);
}

ConsoleApp::Wait ConsoleApp::waitFor(const std::function<void()>& work, std::chrono::milliseconds slowAfter,
                                     const std::function<void()>& onSlow, const std::function<void()>& onCancel) {
    CancelToken token;
    std::atomic<bool> done{false};
    const int wake = wakeWrite_;
    std::thread worker([&] {
        {
            CancelScope scope(&token);
            try {
                work();
            } catch (...) {
                // Nothing may escape the thread; the caller sees what work left.
            }
        }
        done.store(true, std::memory_order_release);
        const char byte = 1;
        ssize_t ignored = write(wake, &byte, 1);
        (void)ignored;
    });
    const bool wasWaiting = waiting_;
    std::function<void()> outerCancel = std::move(cancelWait_);
    waiting_ = true;
    cancelWait_ = [&] {
        token.cancel();
        if (onCancel) onCancel();
    };
    if (endSignal_) cancelWait_();
    const Clock::time_point slowAt = Clock::now() + slowAfter;
    bool toldSlow = !onSlow;
    while (!done.load(std::memory_order_acquire)) {
        loopOnce(decoder_.pending() ? kEscapeWaitMs : 50);
        if (!toldSlow && Clock::now() >= slowAt && !done.load(std::memory_order_acquire)) {
            toldSlow = true;
            onSlow();
        }
    }
    worker.join();
    waiting_ = wasWaiting;
    cancelWait_ = std::move(outerCancel);
    // An ending signal that came meanwhile ends the outer wait too.
    if (endSignal_ && cancelWait_) cancelWait_();
    // What waited behind the work runs from the next turn of the loop.
    const char byte = 1;
    ssize_t ignored = write(wakeWrite_, &byte, 1);
    (void)ignored;
    return token.cancelled() ? Wait::Cancelled : Wait::Done;
}

// ---- Boxes and the end of a track -------------------------------------------------------------

int ConsoleApp::messageBox(const std::string& text, const std::string& caption, BoxIcon icon, BoxButtons buttons) {
    (void)caption;
    // What was queued before the box is said before it.
    AnnouncementQueue::instance().drain();
    const bool error = icon == BoxIcon::Error || icon == BoxIcon::Warning;
    screen_.say(text, true, error ? Screen::Style::Error : Screen::Style::Plain);
    if (buttons == BoxButtons::Ok) return kBoxOk;
    const bool yesNo = buttons == BoxButtons::YesNo || buttons == BoxButtons::YesNoCancel;
    const int yes = yesNo ? kBoxYes : kBoxOk;
    const int no = buttons == BoxButtons::YesNo ? kBoxNo : kBoxCancel;
    // A script is never asked: it gets the answer that changes nothing.
    if (!interactive_ || editor_.active() || waiting_) return no;
    screen_.say(Translate("Press Y for yes, N for no."), false);
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {TerminationFd(), POLLIN, 0}};
        const int r = poll(fds, 2, decoder_.pending() ? kEscapeWaitMs : -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || fds[1].revents) return no;  // the signal stays in its pipe for the loop
        std::vector<KeyPress> keys;
        if (r == 0) {
            keys = decoder_.flush();
        } else {
            char buf[64];
            const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return no;
            if (got > 0) keys = decoder_.feed(std::string_view(buf, static_cast<size_t>(got)));
        }
        for (const KeyPress& k : keys) {
            // Y, and O for the French "oui".
            if (k.key == 'Y' || k.key == 'O') return yes;
            if (k.key == 'N' || k.key == kVkEscape) return no;
        }
    }
}

void ConsoleApp::playerEndOfTrack(MediaKind kind) {
    // As in the window: the Next command, which leaves playing on to the settings.
    commands_.dispatch(Command::Next, kind == MediaKind::Video ? 0 : kEndOfTrackDetail);
}

// ---- Keys and their commands ------------------------------------------------------------------

void ConsoleApp::dispatchKey(const KeyPress& k) {
    if (k.key == 0) return;
    Command c = LookupAccelerator(k.modifiers, k.key);
    // A capital letter (Shift or Caps Lock) that has no binding of its own
    // is the letter's key.
    if (c == Command::Nothing && k.modifiers == kAccelShift && k.key >= 'A' && k.key <= 'Z')
        c = LookupAccelerator(0, k.key);
    if (c != Command::Nothing) dispatch(c);
}

void ConsoleApp::dispatch(Command command) {
    const CommandInfo* row = FindCommand(command);
    if (!row) return;
    const CommandHandler* h = commands_.handler(row->operation);
    if (!h || !*h) {
        say(Translate("Not available in the console"));
        return;
    }
    // No status bar shows the state here: the transport says it, as it does
    // for a desktop's media keys.
    if (IsTransportCommand(command)) RunTransportAndSay(commands_, core_.player, command);
    else commands_.dispatch(command);
}

void ConsoleApp::openLine(const std::string& text) { screen_.write(editor_.start(":", text)); }

void ConsoleApp::say(const std::string& text, bool interrupt) {
    // Announcements still queued come first, in the order they were made.
    AnnouncementQueue::instance().drain();
    screen_.say(text, interrupt);
}

void ConsoleApp::showStatus() {
    std::string line = WindowCaption(core_);
    for (const std::string& part : StatusTexts(core_))
        if (!part.empty()) line += ", " + part;
    say(line);
}

void ConsoleApp::showKeys() {
    const std::vector<std::string> lines = KeyHelpLines([this](Command c) {
        const CommandInfo* row = FindCommand(c);
        const CommandHandler* h = row ? commands_.handler(row->operation) : nullptr;
        // The video's keys need the picture the console does not show.
        return h && *h && row->guard == CommandGuard::Unguarded;
    });
    AnnouncementQueue::instance().drain();
    for (size_t i = 0; i < lines.size(); ++i) screen_.say(lines[i], i == 0);
}

}  // namespace tav
