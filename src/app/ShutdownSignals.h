#pragma once
// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C in a terminal, a logout, a system
// shutdown) end the program the normal way, so nothing is lost: the signal
// only wakes the UI thread's main loop (GLib's self-pipe), open modal dialogs
// and message boxes are dismissed, and once the main loop runs again close()
// runs there (the window's own close: recording stopped, the place, the
// playlist and the settings saved, exit code 0); during start-up that is when
// the main loop begins. Should a nested loop not end within a second and a
// half, saveNow() runs in place and the process ends with exit code 0.
#include <functional>

namespace tav {

// Empty functions: the window is gone, a signal is only logged.
void HandleTerminationSignals(std::function<void()> close, std::function<void()> saveNow);

}  // namespace tav
