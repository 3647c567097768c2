#pragma once
// A dialog that waits for the network: the work runs on a worker thread while
// the dialog stays on screen, repaints and keeps speaking, but takes no input
// except Escape or its close box, which end the wait within a second. The
// dialog behaves as blocked (a second click does nothing) without freezing
// the program.
#include <functional>

namespace tav {

enum class WaitResult { Done, Cancelled };

// Runs work (on another thread, with a CancelScope in force, so every HTTP
// request inside it ends on Escape) and returns when it has finished. The
// wait cursor shows meanwhile. Cancelled when the user pressed Escape or
// closed the dialog: the caller then closes it as those keys would.
// UI thread; work must not touch windows.
WaitResult RunNetworkWait(const std::function<void()>& work);

}  // namespace tav
