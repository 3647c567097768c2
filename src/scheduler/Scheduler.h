#pragma once
// Scheduled events: timer 402 fires what is due (the playlist becomes the
// event's file or station, it plays, a recording starts when asked), timer
// 403 ends an event after its duration. UI thread only.
#include <cstdint>

#include "storage/Database.h"

namespace tav {

// ---- The scheduler's clock --------------------------------------------------------------------
// The system clock. For the end-to-end tests, TAVROLUNE_TEST_CLOCK="START,SPEED"
// starts it at START (seconds since 1970) and runs it SPEED times faster;
// the timers shrink to match.
int64_t SchedulerNow();
// Timer 402's period: a minute of the scheduler's clock, in real milliseconds.
int SchedulerCheckIntervalMs();
// Real milliseconds of a duration in minutes.
int64_t SchedulerMinutesToMs(int minutes);
// Test hook: the clock starts at start and runs speed times faster (speed 0:
// back to the system clock).
void SetSchedulerClock(int64_t start, double speed);

// ---- Firing -----------------------------------------------------------------------------------
struct Core;

// What the scheduler does to the player: the window owns one, given its Core.
class Scheduler {
public:
    explicit Scheduler(Core& core) : core_(core) {}
    // Timer 402: every enabled event due at now that has not run for its
    // time, earliest first.
    void checkDue();
    void checkDue(int64_t now);
    // Timer 403 (already stopped): the stop action of the last event fired
    // with a duration.
    void endEvent();
    // True while the scheduler keeps the output muted for a recording.
    bool muted() const { return muted_; }

private:
    void fire(const ScheduledEvent& e, int64_t now);
    void setMute(bool muted);

    Core& core_;
    int pendingStop_ = -1;  // the stop action waiting for timer 403
    bool muted_ = false;    // the scheduler switched the mute on
};

// ---- Repeats ----------------------------------------------------------------------------------
// The event's next time after it was due at scheduled: one step of the rule
// (daily, weekly, weekdays, weekends, monthly), in wall-clock time, taken
// again until the time lies after now, so an event missed for longer than its
// period fires again at its next proper time. "Once" and unknown rules give
// scheduled back.
int64_t NextScheduledTime(int64_t scheduled, int repeatType, int64_t now);

enum ScheduleAction { kActionPlay = 0, kActionRecord = 1, kActionBoth = 2 };
enum ScheduleSource { kSourceFile = 0, kSourceRadio = 1 };
enum ScheduleRepeat { kRepeatOnce = 0, kRepeatDaily, kRepeatWeekly, kRepeatWeekdays, kRepeatWeekends, kRepeatMonthly };
enum ScheduleStop { kStopBoth = 0, kStopPlayback = 1, kStopRecording = 2 };

}  // namespace tav
