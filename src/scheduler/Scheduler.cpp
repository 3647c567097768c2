/*
 * Fires due scheduled events against a clock that tests can speed up. The clock is read once from
 * TAVROLUNE_TEST_CLOCK or set by SetSchedulerClock. SchedulerNow, the check interval and
 * minute-to-millisecond conversions all scale by its speed. checkDue lists the due events and
 * calls fire on each. fire records the run, starts playback and recording, arms the end timer,
 * speaks, then disables the event or moves it on. When that timer ends, endEvent restores the mute
 * and stops what pendingStop_ names. NextScheduledTime steps repeats in local wall time through
 * LocalTime.
 */
#include "scheduler/Scheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "playlist/Core.h"
#include "playlist/OpenEntries.h"
#include "platform/TestLog.h"
#include "platform/WindowTimers.h"
#include "effects/EffectChain.h"
#include "i18n/Translate.h"
#include "platform/Ui.h"
#include "playback/PlaybackSession.h"
#include "playback/Recording.h"
#include "controls/Transport.h"
#include "radio/Favorites.h"
#include "scheduler/LocalTime.h"
#include "speech/AnnouncementQueue.h"

namespace tav {

namespace {

struct Clock {
    int64_t start = 0;
    double speed = 0;  // 0: the system clock
    std::chrono::steady_clock::time_point origin;
};

// The expected format is "start,speed", for example "1000,60": the clock starts at instant 1000
// and runs 60 times fast. Text that is malformed, or a speed outside 1 to 3600 (NaN included),
// leaves speed 0, which means the system clock.
Clock ReadClockFromEnvironment() {
    Clock c;
    const char* text = std::getenv("TAVROLUNE_TEST_CLOCK");
    if (!text || !*text) return c;
    char* end = nullptr;
    const long long start = std::strtoll(text, &end, 10);
    if (!end || *end != ',') return c;
    const double speed = std::strtod(end + 1, &end);
    if (!end || *end || !(speed >= 1 && speed <= 3600)) return c;
    c.start = start;
    c.speed = speed;
    c.origin = std::chrono::steady_clock::now();
    return c;
}

Clock& TheClock() {
    // The environment is read only on first use; after that, only SetSchedulerClock changes the
    // clock.
    static Clock clock = ReadClockFromEnvironment();
    return clock;
}

double Speed() { return TheClock().speed > 0 ? TheClock().speed : 1.0; }

// One step of a repeat rule from the wall time of d.
int64_t Step(int64_t d, int repeatType) {
    // Steps are taken in wall time, so a 07:00 event stays at 07:00 across a clock change. An
    // unknown repeat type returns d unchanged, which stops NextScheduledTime's loop.
    WallTime w = WallTimeOf(d);
    switch (repeatType) {
        case kRepeatDaily: w = AddDays(w, 1); break;
        case kRepeatWeekly: w = AddDays(w, 7); break;
        case kRepeatWeekdays:
            // Weekdays skip Saturday (6) and Sunday (0): from a Friday the next run is Monday.
            // Weekends work the other way: from a Sunday the next run is the following Saturday.
            do w = AddDays(w, 1);
            while (DayOfWeek(w) == 0 || DayOfWeek(w) == 6);
            break;
        case kRepeatWeekends:
            do w = AddDays(w, 1);
            while (DayOfWeek(w) != 0 && DayOfWeek(w) != 6);
            break;
        case kRepeatMonthly:
            // The same day of the next month; a day past its end rolls over
            // into the month after (31 January gives early March).
            if (++w.month > 12) {
                w.month = 1;
                ++w.year;
            }
            break;
        default: return d;
    }
    return InstantOf(w);
}

}  // namespace

int64_t SchedulerNow() {
    const Clock& c = TheClock();
    if (c.speed <= 0) return static_cast<int64_t>(std::time(nullptr));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.origin).count();
    // For example, start 1000, speed 60 and 2.5 s of steady time elapsed give 1150.
    return c.start + static_cast<int64_t>(elapsed * c.speed);
}

// At speed 60 this is 1000 ms and at 3600 it is 16 ms. The floor of 1 keeps the interval positive
// for the very large speeds SetSchedulerClock accepts.
int SchedulerCheckIntervalMs() { return std::max(1, static_cast<int>(60000 / Speed())); }

// For example, 30 minutes at speed 60 gives 30000 ms.
int64_t SchedulerMinutesToMs(int minutes) { return static_cast<int64_t>(minutes * 60000.0 / Speed()); }

void SetSchedulerClock(int64_t start, double speed) {
    Clock& c = TheClock();
    c.start = start;
    c.speed = speed;
    // Resetting the origin makes the clock read exactly start at the moment of this call.
    c.origin = std::chrono::steady_clock::now();
}

void Scheduler::setMute(bool muted) { core_.player.setMuted(muted); }

void Scheduler::fire(const ScheduledEvent& e, int64_t now) {
    // The last run is written before anything is started, for every event fired.
    SetScheduledEventLastRun(e.id, now);
    if (TestLogEnabled())
        TestLogLine("scheduled\t" + std::to_string(e.id) + "\t" + std::to_string(e.scheduledTime) + "\t" +
                    std::to_string(now));
    if (e.action >= kActionPlay && e.action <= kActionBoth) {
        // The output is muted only if it was not already muted. muted_ records that this code did
        // the muting, so endEvent never unmutes a mute the user set.
        if (e.action == kActionRecord && !core_.player.muted()) {
            // Heard by nobody, recorded all the same: the output is muted,
            // the recording is not.
            muted_ = true;
            setMute(true);
        }
        if (e.sourceType == kSourceRadio) PlayStation(core_, e.sourcePath);
        else ReplacePlaylistAndStart(core_, {e.sourcePath}, 0);
        // Toggling only when no recording is active, so a recording already running is not
        // switched off.
        if (e.action != kActionPlay && !core_.player.recording().active()) core_.player.recording().toggle();
        if (e.duration > 0) {
            pendingStop_ = e.stopAction;
            // The stop action is kept for endEvent. The milliseconds are capped at INT32_MAX to
            // fit the timer's int.
            StartWindowTimer(kTimerScheduledEventEnd, static_cast<int>(std::min<int64_t>(
                                                          SchedulerMinutesToMs(e.duration), INT32_MAX)));
        }
    }
    Speak(Translate("Scheduled event:") + " " + e.name);
    // A one-off event is disabled. A repeating event moves to its next time after now. Any other
    // repeat value leaves the event as it is.
    if (e.repeatType == kRepeatOnce) SetScheduledEventEnabled(e.id, false);
    else if (e.repeatType >= kRepeatDaily && e.repeatType <= kRepeatMonthly)
        SetScheduledEventTime(e.id, NextScheduledTime(e.scheduledTime, e.repeatType, now));
}

void Scheduler::checkDue() { checkDue(SchedulerNow()); }

void Scheduler::checkDue(int64_t now) {
    // Earliest first; when two are due at once the later one's source is what plays.
    for (const ScheduledEvent& e : ListDueScheduledEvents(now)) fire(e, now);
}

// This runs when the end timer fires.
void Scheduler::endEvent() {
    if (muted_) {
        muted_ = false;
        setMute(false);
    }
    const int stop = pendingStop_;
    // Resetting to -1 makes a second call a no-op through the default case.
    pendingStop_ = -1;
    Recording& recording = core_.player.recording();
    switch (stop) {
        case kStopBoth:
            StopPlayback(core_);
            recording.stop();
            Speak(Translate("Scheduled event ended"));
            break;
        case kStopPlayback:
            StopPlayback(core_);
            Speak(Translate("Scheduled playback ended"));
            break;
        case kStopRecording:
            if (recording.active()) {
                recording.stop();
                Speak(Translate("Scheduled recording ended"));
            }
            break;
        default: break;
    }
}

int64_t NextScheduledTime(int64_t scheduled, int repeatType, int64_t now) {
    // A repeat type outside Daily to Monthly keeps its time.
    if (repeatType < kRepeatDaily || repeatType > kRepeatMonthly) return scheduled;
    int64_t next = Step(scheduled, repeatType);
    // Missed periods (the program was not running): on to the first time
    // after now. A monthly event over a century takes 1200 steps.
    for (int guard = 0; next <= now && guard < 100000; ++guard) {
        const int64_t after = Step(next, repeatType);
        // A step that does not move forward ends the loop, as does the guard of 100000 steps.
        if (after <= next) break;
        next = after;
    }
    return next;
}

}  // namespace tav
