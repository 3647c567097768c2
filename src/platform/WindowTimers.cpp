/*
 * Forwards timer starts and stops to the registered WindowTimers, and ignores them while none is
 * registered.
 */
#include "platform/WindowTimers.h"

namespace tav {

namespace {
WindowTimers* gTimers = nullptr;
}

void SetWindowTimers(WindowTimers* timers) { gTimers = timers; }
void StartWindowTimer(int id, int milliseconds) {
    if (gTimers) gTimers->startTimer(id, milliseconds);
}
void KillWindowTimer(int id) {
    if (gTimers) gTimers->killTimer(id);
}

}  // namespace tav
