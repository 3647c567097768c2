/*
 * Handles moving through media. A fixed table of time and track units is indexed by unit number,
 * and the chapter unit is a number past the table. The code cycles the current unit kept in the
 * player's state, moves by it, navigates chapters and parses and applies typed jump times.
 * Availability depends on the settings' enable flags, on whether chapters exist and on the
 * playlist size, so cycling and moving re-check it on every call. Scanner is a cursor over the
 * jump text; ParseJumpTime tries h:mm:ss, then m:ss, then plain seconds.
 */
#include "controls/Seeking.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "i18n/Translate.h"
#include "platform/FormatTime.h"
#include "playlist/Core.h"
#include "playlist/Navigation.h"
#include "speech/AnnouncementQueue.h"

namespace tav {

namespace {

// Rows are at their unit numbers. All time units come before the track units, which the fallback
// in MoveByCurrentUnit relies on.
constexpr std::array<MovementUnit, kMovementUnitRows> kUnits{{
    {1, "1 second", 510, false},
    {5, "5 seconds", 511, false},
    {10, "10 seconds", 512, false},
    {30, "30 seconds", 513, false},
    {60, "1 minute", 514, false},
    {300, "5 minutes", 515, false},
    {600, "10 minutes", 516, false},
    {1800, "30 minutes", 545, false},
    {3600, "1 hour", 546, false},
    {1, "1 track", 517, true},
    {5, "5 tracks", 518, true},
    {10, "10 tracks", 519, true},
}};

constexpr double kDefaultAmount = 5.0;
// How far into a chapter Previous goes back to its start instead of the
// chapter before.
constexpr double kChapterRestartSeconds = 3.0;
// A chapter this close ahead counts as the one already playing, so Next is
// not stuck on a chapter a seek has just landed on.
constexpr double kChapterAheadSeconds = 0.5;
constexpr size_t kJumpTextMax = 64;

void AnnounceChapter(const Player& player, size_t index) {
    // The index is 0-based and is spoken 1-based: index 2 with title "Intro" gives "Chapter 3:
    // Intro".
    std::string text = Translate("Chapter ") + std::to_string(index + 1);
    const std::string& title = player.session().chapters[index].title;
    if (!title.empty()) text += ": " + title;
    Speak(text);
}

void SpeakUnit(int unit) {
    const std::string name = MovementUnitName(unit);
    if (!name.empty()) Speak(Translate(name));
}

// What sscanf's %d and %lf accept, without its undefined behaviour on
// numbers too large for an int: whitespace, a sign, digits.
struct Scanner {
    std::string_view s;
    // The read position. It moves past a number only when that number is accepted; skipped blanks
    // stay skipped.
    size_t i = 0;

    void skipSpace() {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    }
    // The number is built up as a double, so even a long run of digits such as "99999999999"
    // cannot overflow. A text with no digits, such as "+" or "x", gives nullopt.
    std::optional<double> integer() {
        skipSpace();
        size_t j = i;
        bool negative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) negative = s[j++] == '-';
        const size_t digits = j;
        double v = 0;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) v = v * 10 + (s[j++] - '0');
        if (j == digits) return std::nullopt;
        i = j;
        return negative ? -v : v;
    }
    bool literal(char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    std::optional<double> real() {
        skipSpace();
        size_t j = i;
        // std::from_chars rejects a leading '+', so one plus sign is skipped by hand. "+-5" is
        // refused because from_chars would otherwise read it as -5.
        if (j < s.size() && s[j] == '+') {
            ++j;
            if (j < s.size() && s[j] == '-') return std::nullopt;
        }
        double v = 0;
        const auto r = std::from_chars(s.data() + j, s.data() + s.size(), v);
        // from_chars also accepts "inf" and "nan"; the callers decide about those.
        if (r.ec == std::errc::invalid_argument) return std::nullopt;
        // Out of range: the value saturates, as strtod's does.
        if (r.ec == std::errc::result_out_of_range) v = (j < s.size() && s[j] == '-') ? -HUGE_VAL : HUGE_VAL;
        // The cursor moves to just after the characters that from_chars consumed.
        i = static_cast<size_t>(r.ptr - s.data());
        return v;
    }
};

}  // namespace

std::span<const MovementUnit, kMovementUnitRows> MovementUnits() { return kUnits; }

bool IsMovementUnitEnabled(const AppSettings& settings, int unit) { return IsSeekUnitEnabled(settings, unit); }

bool IsMovementUnitAvailable(const Core& core, int unit) {
    if (!IsMovementUnitEnabled(core.settings, unit)) return false;
    // The chapter unit is checked before the table is indexed, because unit 12 has no row.
    if (unit == kChapterUnit) return !core.player.session().chapters.empty();
    if (kUnits[static_cast<size_t>(unit)].countsTracks) return core.playlist.size() >= 2;
    return true;
}

std::string MovementUnitName(int unit) {
    if (unit == kChapterUnit) return "1 chapter";
    if (unit < 0 || unit >= kMovementUnitRows) return {};
    return kUnits[static_cast<size_t>(unit)].spokenName;
}

double MovementUnitAmount(int unit) {
    if (unit < 0 || unit >= kMovementUnitRows) return kDefaultAmount;
    return kUnits[static_cast<size_t>(unit)].amount;
}

void CycleMovementUnit(Core& core, int direction) {
    // This is a reference, so the chosen unit is written straight into the player's state.
    int& current = core.player.state().CurrentSeek;
    int count = 0;
    int first = -1;
    // The count covers unit 12, the chapter unit, as well as the table rows.
    for (int u = 0; u <= kChapterUnit; ++u) {
        if (!IsMovementUnitAvailable(core, u)) continue;
        if (first < 0) first = u;
        ++count;
    }
    // When no unit is available, unit 1 (5 seconds) is spoken but not checked.
    if (count == 0) {
        current = 1;
        SpeakUnit(current);
        return;
    }
    // An unavailable current unit is first replaced by the lowest available one, and the step is
    // taken from there.
    if (!IsMovementUnitAvailable(core, current)) current = first;
    if (count > 1 && (direction == 1 || direction == -1)) {
        // The walk stops at either end without wrapping. From unit 11 going up, with chapters
        // unavailable, the unit stays 11. A direction other than -1 or +1 only re-speaks the unit.
        for (int u = current + direction; u >= 0 && u <= kChapterUnit; u += direction) {
            if (IsMovementUnitAvailable(core, u)) {
                current = u;
                break;
            }
        }
    }
    SpeakUnit(current);
}

void MoveByCurrentUnit(Core& core, int sign) {
    const int unit = core.player.state().CurrentSeek;
    if (unit == kChapterUnit) {
        if (core.player.session().chapters.empty()) return;
        if (sign < 0)
            PreviousChapter(core.player);
        else
            NextChapter(core.player);
        return;
    }
    if (unit >= 0 && unit < kMovementUnitRows && kUnits[static_cast<size_t>(unit)].countsTracks) {
        if (core.playlist.size() >= 2) {
            // For example, "5 tracks" backwards moves -5 entries.
            MoveByTracks(core, sign * static_cast<int>(kUnits[static_cast<size_t>(unit)].amount));
            return;
        }
        // Nothing to move to: fall back to the first enabled time unit.
        for (int u = 0; u < kMovementUnitRows && !kUnits[static_cast<size_t>(u)].countsTracks; ++u) {
            if (IsSeekUnitEnabled(core.settings, u)) {
                core.player.seekBy(sign * kUnits[static_cast<size_t>(u)].amount);
                return;
            }
        }
        return;
    }
    // Any other number, including an out-of-range one, seeks by MovementUnitAmount, which is 5
    // seconds for unknown units.
    core.player.seekBy(sign * MovementUnitAmount(unit));
}

void SeekBackward(Core& core) { MoveByCurrentUnit(core, -1); }
void SeekForward(Core& core) { MoveByCurrentUnit(core, 1); }
void SeekToBeginning(Core& core) { core.player.seekTo(0); }
void SpeakMovementUnit(Core& core) { SpeakUnit(core.player.state().CurrentSeek); }

bool NextChapter(Player& player) {
    const auto& chapters = player.session().chapters;
    if (chapters.empty() || !player.audio().loaded()) return false;
    const double p = player.position();
    for (size_t i = 0; i < chapters.size(); ++i) {
        // The first chapter starting more than 0.5 s after the position is chosen. At position
        // 59.8, a chapter starting at 60 counts as current and is skipped. Past the last chapter,
        // nothing happens.
        if (chapters[i].start > p + kChapterAheadSeconds) {
            player.seekTo(chapters[i].start);
            AnnounceChapter(player, i);
            return true;
        }
    }
    return false;
}

bool PreviousChapter(Player& player) {
    const auto& chapters = player.session().chapters;
    if (chapters.empty() || !player.audio().loaded()) return false;
    const double p = player.position();
    size_t n = 0;  // chapters that have begun
    while (n < chapters.size() && chapters[n].start <= p) ++n;
    // Before the first chapter's start, the player goes to 0 without announcing anything.
    if (n == 0) {
        player.seekTo(0);
        return true;
    }
    const size_t k = n - 1;
    // With the chapter starting at 100, position 105 restarts it. Position 102 goes to the chapter
    // before.
    if (p - chapters[k].start > kChapterRestartSeconds) {
        player.seekTo(chapters[k].start);
        AnnounceChapter(player, k);
    } else if (k > 0) {
        player.seekTo(chapters[k - 1].start);
        AnnounceChapter(player, k - 1);
    } else {
        player.seekTo(0);
        Speak(Translate("Beginning"));
    }
    return true;
}

double ParseJumpTime(std::string_view text) {
    // Text past 64 characters is ignored, so a valid time followed by a long tail can still parse.
    text = text.substr(0, std::min(text.size(), kJumpTextMax));
    // A form counts when it is all the text says; the minutes and seconds
    // after a colon are those of a clock.
    const auto whole = [](Scanner& sc) {
        sc.skipSpace();
        return sc.i == sc.s.size();
    };
    // A clock part must lie in [0, 60), so "1:75" is rejected.
    const auto clock = [](std::optional<double> part) { return part && *part >= 0 && *part < 60; };
    {
        Scanner sc{text};
        auto h = sc.integer();
        // The hours have no upper limit.
        if (h && *h >= 0 && sc.literal(':')) {
            auto m = sc.integer();
            if (clock(m) && sc.literal(':')) {
                // "1:02:03" gives 3600 + 120 + 3 = 3723.
                if (auto s = sc.integer(); clock(s) && whole(sc)) return *h * 3600 + *m * 60 + *s;
            }
        }
    }
    {
        Scanner sc{text};
        auto m = sc.integer();
        if (m && *m >= 0 && sc.literal(':')) {
            // "2:30" gives 150. "1:02:03" fails here because text is left after the seconds.
            if (auto s = sc.integer(); clock(s) && whole(sc)) return *m * 60 + *s;
        }
    }
    Scanner sc{text};
    // "nan" reads as a number but is no time.
    if (auto v = sc.real(); v && !std::isnan(*v) && *v >= 0 && whole(sc)) return *v;
    return -1;
}

void JumpToTime(Player& player, std::string_view text) {
    const double t = ParseJumpTime(text);
    // The text is parsed first, but "Nothing playing" takes priority over "Invalid time".
    if (!player.loaded()) return Speak(Translate("Nothing playing"));
    if (t < 0) return Speak(Translate("Invalid time"));
    // While the player is busy, the request is dropped without a word.
    if (player.busy()) return;
    // The negated test also catches a NaN length.
    if (player.live() || !(player.length() > 0)) return Speak(Translate("Not available for live streams"));
    // A time exactly equal to the length is allowed.
    if (t > player.length()) return Speak(Translate("Past the end of the track"));
    // The time is spoken only when the seek succeeds.
    if (player.seekTo(t)) Speak(FormatTime(t));
}

}  // namespace tav
