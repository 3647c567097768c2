#pragma once
// Wall-clock times of the local time zone and the instants they stand for,
// across daylight-saving changes. The scheduler stores instants (seconds since
// 1970 UTC) and reckons repeats in wall-clock time, so a daily event at 07:00
// stays at 07:00 after the clocks change.
//
// Two wall times are special. In an hour the clocks repeat (autumn), a wall
// time stands for its first occurrence. In an hour the clocks skip (spring),
// a wall time is due at the end of the skip; the instant then carries the
// minutes into the skip, plus one, as its seconds (an instant the dialogs
// never make otherwise, as they work in whole minutes), so that reading it
// back gives the wall time that was asked for and a repeat the next day is at
// that wall time again. (The 59th minute of a skipped hour reads back as the
// 58th.)
#include <cstdint>

namespace tav {

struct WallTime {
    int year = 1970;
    int month = 1;  // 1 ... 12
    int day = 1;    // 1 ... 31
    int hour = 0;
    int minute = 0;
    bool operator==(const WallTime&) const = default;
};

// The local wall time of an instant, to the minute.
WallTime WallTimeOf(int64_t instant);
// The instant a local wall time is due. Fields out of range roll over into
// the next unit (31 February is early March).
int64_t InstantOf(const WallTime& wall);

// The same wall time days later, by the calendar (normalised).
WallTime AddDays(WallTime wall, int days);
// 0 = Sunday ... 6 = Saturday.
int DayOfWeek(const WallTime& wall);
int DaysInMonth(int year, int month);

}  // namespace tav
