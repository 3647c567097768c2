// Which movement units are available, how comma and period step through
// them, and what is spoken. No media is needed: availability depends on the
// settings, the playlist size and the chapter list.
#include <gtest/gtest.h>

#include "Player.h"

#include <string>
#include <vector>

#include "SpeechLog.h"
#include "playback/PlaybackSession.h"
#include "controls/Seeking.h"
#include "playlist/Core.h"
#include "playlist/Playlist.h"
#include "storage/AppSettings.h"

using namespace tavtest;

namespace {

using Movement = tav::AppSettings::Movement;

// Resets settings, player state, playlist and session both before and after each test, so defaults
// such as the current unit do not leak between tests.
class Units : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    void Reset() {
        core.settings = tav::AppSettings{};
        core.player.state() = tav::PlayerState{};
        core.playlist = tav::Playlist{};
        core.player.session() = tav::PlaybackSession{};
    }
    tav::Core core;
    SpeechLog speech;
};

// Rows 0–8 move by seconds (1 s to 3600 s) and rows 9–11 count tracks (1, 5, 10); this also checks
// each row's checkbox id against the options ids.
TEST_F(Units, TableMatchesTheSettingsKeysAndOptionsIds) {
    const auto units = tav::MovementUnits();
    const std::vector<double> amounts = {1, 5, 10, 30, 60, 300, 600, 1800, 3600, 1, 5, 10};
    const std::vector<int> ids = {510, 511, 512, 513, 514, 515, 516, 545, 546, 517, 518, 519};
    for (int i = 0; i < tav::kMovementUnitRows; ++i) {
        const auto& u = units[static_cast<size_t>(i)];
        EXPECT_EQ(u.amount, amounts[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(u.checkBoxId, ids[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(u.countsTracks, i >= 9) << i;
        // Each row is switched by its own key and by no other.
        const auto flag = tav::SeekUnitFlag(i);
        ASSERT_NE(flag, nullptr) << i;
        core.settings.movement = Movement{};
        const bool before = core.settings.movement.*flag;
        core.settings.movement.*flag = !before;
        for (int j = 0; j < tav::kMovementUnitRows; ++j)
            EXPECT_EQ(tav::IsMovementUnitEnabled(core.settings, j), j == i ? !before : Movement{}.*tav::SeekUnitFlag(j))
                << "unit " << i << " row " << j;
    }
    core.settings.movement = Movement{};
    // Both the chapter unit (12) and an out-of-range index give an amount of 5.
    EXPECT_EQ(tav::MovementUnitAmount(12), 5);
    EXPECT_EQ(tav::MovementUnitAmount(-1), 5);
}

struct CycleCase {
    const char* name;
    std::vector<int> enabled;  // units switched on; 12 = ChapterSeek
    int entries;               // playlist size
    bool chapters;
    int current;
    // +1 is period, -1 is comma.
    int direction;
    int expected;
    const char* spoken;
};

class Cycle : public Units, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(Cycle, StepsToTheNextAvailableUnitWithoutWrapping) {
    const CycleCase& c = GetParam();
    Movement& m = core.settings.movement;
    m = Movement{};
    // ChapterSeek is cleared on its own because it is not one of the kMovementUnitRows rows.
    for (int u = 0; u < tav::kMovementUnitRows; ++u) m.*tav::SeekUnitFlag(u) = false;
    m.ChapterSeek = false;
    for (int u : c.enabled) {
        if (u == 12)
            m.ChapterSeek = true;
        else
            m.*tav::SeekUnitFlag(u) = true;
    }
    // Only the entry count matters: track units are offered only when there are at least two
    // entries.
    core.playlist.entries.assign(static_cast<size_t>(c.entries), "/tmp/x.flac");
    if (c.chapters) core.player.session().chapters = {{0, "One"}, {60, "Two"}};
    core.player.state().CurrentSeek = c.current;
    tav::CycleMovementUnit(core, c.direction);
    EXPECT_EQ(core.player.state().CurrentSeek, c.expected);
    EXPECT_EQ(speech.said(), c.spoken);
    // Every utterance interrupts whatever was being said before it.
    EXPECT_TRUE(speech.allInterrupting());
}

// When the current unit is unavailable, stepping starts again from the first available unit: with
// one entry, unit 9 restarts at 1, and period moves on to 4. When nothing is available, the
// current unit falls back to 1, "5 seconds".
INSTANTIATE_TEST_SUITE_P(
    Units, Cycle,
    ::testing::Values(
        CycleCase{"defaults_no_chapters_period", {1, 12}, 1, false, 1, +1, 1, "5 seconds"},
        CycleCase{"defaults_no_chapters_comma", {1, 12}, 1, false, 1, -1, 1, "5 seconds"},
        CycleCase{"defaults_with_chapters_period", {1, 12}, 1, true, 1, +1, 12, "1 chapter"},
        CycleCase{"defaults_with_chapters_comma_from_chapter", {1, 12}, 1, true, 12, -1, 1, "5 seconds"},
        CycleCase{"no_wrap_past_the_last", {0, 4, 9}, 1, false, 4, +1, 4, "1 minute"},
        CycleCase{"back_from_minute", {0, 4, 9}, 1, false, 4, -1, 0, "1 second"},
        CycleCase{"no_wrap_past_the_first", {0, 4, 9}, 1, false, 0, -1, 0, "1 second"},
        CycleCase{"track_unit_with_two_entries", {1, 9}, 2, false, 1, +1, 9, "1 track"},
        CycleCase{"skips_disabled_units", {1, 8}, 1, false, 1, +1, 8, "1 hour"},
        CycleCase{"unavailable_current_restarts_from_first", {1, 4, 9}, 1, false, 9, +1, 4, "1 minute"},
        CycleCase{"single_available_unit_becomes_current", {2, 10}, 1, false, 1, +1, 2, "10 seconds"},
        CycleCase{"chapters_without_the_setting", {1}, 1, true, 1, +1, 1, "5 seconds"},
        CycleCase{"nothing_available", {9}, 1, false, 9, +1, 1, "5 seconds"},
        CycleCase{"nothing_enabled", {}, 3, true, 6, -1, 1, "5 seconds"}),
    [](const auto& p) { return std::string(p.param.name); });

// Indices outside 0–12 speak nothing.
TEST_F(Units, SpeaksTheCurrentUnit) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "1 second"}, {3, "30 seconds"}, {7, "30 minutes"}, {11, "10 tracks"},
        {12, "1 chapter"}, {13, ""}, {-1, ""}};
    for (const auto& [unit, text] : cases) {
        core.player.state().CurrentSeek = unit;
        tav::SpeakMovementUnit(core);
        EXPECT_EQ(speech.said(), text) << unit;
    }
}

// The session lists chapters but no stream is open, so chapter moves fail and seeks stay silent.
TEST_F(Units, NothingLoadedMeansNoChapterMovesAndNoSeeks) {
    core.player.session().chapters = {{0, "One"}, {60, "Two"}};
    EXPECT_FALSE(tav::NextChapter(core.player));
    EXPECT_FALSE(tav::PreviousChapter(core.player));
    core.player.state().CurrentSeek = 12;
    tav::SeekForward(core);
    core.player.seekBy(5);
    core.player.seekTo(5);
    EXPECT_EQ(speech.said(), "");
    // The Jump to Time dialog's OK is answered.
    tav::JumpToTime(core.player, "1:00");
    EXPECT_EQ(speech.said(), "Nothing playing");
}

}  // namespace
