#pragma once
// The terminal the console program reads its keys from: raw input (each key
// as it is pressed, nothing echoed, no line editing, no signal keys) while
// the program runs, and the user's own modes back on every way out: a normal
// end, exit(), a signal that ends the program, a crash. Ctrl+Z and SIGTSTP
// give the terminal back while the program is stopped and take it again
// when it continues.
//
// The signals that end the program (SIGTERM, SIGINT, SIGHUP) are not acted
// on in the handler: they are written to a pipe the main loop watches, so
// the program ends the normal way and keeps the user's playlist and settings.
namespace tav {

class Terminal {
public:
    // Takes fd (standard input) when it is a terminal.
    Terminal() = default;
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Saves the modes and switches to raw input; false when fd is no
    // terminal or its modes cannot be set (then nothing changed).
    bool enterRaw(int fd);
    // The saved modes back (idempotent).
    void restore();
    bool raw() const;

    // Ctrl+Z pressed while raw: the terminal back, the process stopped as a
    // shell's job; raw again once it continues.
    void suspend();
};

// Installs the handlers: the ending signals go to the pipe that
// TerminationFd() reads (one byte, the signal number, per signal); crash
// signals restore the terminal and then end the process as they would have;
// SIGTSTP and SIGCONT hand the terminal back and take it again. SIGPIPE is
// ignored (a closed output is seen as a failed write). Once per process.
void InstallConsoleSignals();
int TerminationFd();
// The ending signal received, or 0 (reads and empties the pipe).
int TakeTerminationSignal();

}  // namespace tav
