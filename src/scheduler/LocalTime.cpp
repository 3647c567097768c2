#include "scheduler/LocalTime.h"

#include <algorithm>
#include <ctime>

namespace tav {

namespace {

// Seconds of UTC offset at an instant.
long OffsetAt(int64_t instant) {
    const std::time_t t = static_cast<std::time_t>(instant);
    std::tm local{};
    if (!localtime_r(&t, &local)) return 0;
    return local.tm_gmtoff;
}

// The wall time as if it were UTC: seconds of the calendar, no zone.
int64_t Naive(const WallTime& w) {
    std::tm tm{};
    tm.tm_year = w.year - 1900;
    tm.tm_mon = w.month - 1;
    tm.tm_mday = w.day;
    tm.tm_hour = w.hour;
    tm.tm_min = w.minute;
    return static_cast<int64_t>(timegm(&tm));
}

WallTime FromNaive(int64_t naive) {
    const std::time_t t = static_cast<std::time_t>(naive);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

int64_t Floor60(int64_t v) { return v >= 0 ? v / 60 * 60 : -((-v + 59) / 60 * 60); }

}  // namespace

WallTime WallTimeOf(int64_t instant) {
    const int64_t seconds = instant - Floor60(instant);
    if (seconds > 0) {
        // Seconds on an instant right after the clocks jumped forward: the
        // minutes into the skipped hour that this time was asked for.
        const int64_t jump = instant - seconds, minutesIn = seconds - 1;
        const long before = OffsetAt(jump - 1), after = OffsetAt(jump);
        if (after > before && minutesIn * 60 < after - before) return FromNaive(jump + before + minutesIn * 60);
    }
    return FromNaive(Floor60(instant + OffsetAt(instant)));
}

int64_t InstantOf(const WallTime& wall) {
    const int64_t naive = Naive(wall);
    const WallTime w = FromNaive(naive);  // normalised
    // At most one change of the clocks lies within a day either side.
    const long offsetEarlier = OffsetAt(naive - 86400), offsetLater = OffsetAt(naive + 86400);
    int64_t found = INT64_MAX;
    for (long offset : {offsetEarlier, offsetLater}) {
        const int64_t t = naive - offset;
        if (FromNaive(Floor60(t + OffsetAt(t))) == w) found = std::min(found, t);
    }
    if (found != INT64_MAX) return found;  // the first of a repeated hour
    // Skipped: find the instant the clocks jumped, between the two readings.
    int64_t lo = naive - std::max(offsetEarlier, offsetLater), hi = naive - std::min(offsetEarlier, offsetLater);
    const long before = OffsetAt(lo);
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (OffsetAt(mid) == before ? lo : hi) = mid;
    }
    const int64_t minutesIn = (naive - (hi + before)) / 60;
    return hi + 1 + std::clamp<int64_t>(minutesIn, 0, 58);
}

WallTime AddDays(WallTime wall, int days) {
    const WallTime normal = FromNaive(Naive(wall) + int64_t{days} * 86400);
    return normal;
}

int DayOfWeek(const WallTime& wall) {
    const std::time_t t = static_cast<std::time_t>(Naive(wall));
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm.tm_wday;
}

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace tav
