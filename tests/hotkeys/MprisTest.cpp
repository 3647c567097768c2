// What the bus sees of the player's modes, and back.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include "app/Mpris.h"

namespace {

using namespace tav;

// Modes 0 to 2 map to LoopStatus strings and back. Matching is case-sensitive, so "playlist" and
// "" give -1.
TEST(Mpris, LoopStatusAndRepeatMode) {
    for (int mode = 0; mode < 3; ++mode) EXPECT_EQ(RepeatModeOfLoopStatus(LoopStatusOfRepeatMode(mode)), mode);
    EXPECT_STREQ(LoopStatusOfRepeatMode(2), "Playlist");
    EXPECT_EQ(RepeatModeOfLoopStatus("playlist"), -1);
    EXPECT_EQ(RepeatModeOfLoopStatus(""), -1);
}

// The rate is 1 + tempo/100, so 50 gives 1.5 and -75 gives 0.25, while a tempo of 500 is held to a
// rate of 3.0. Going the other way, 1.25 gives 25, and rates out of range clamp to
// kMinTempoPercent or kMaxTempoPercent.
TEST(Mpris, RateFollowsTheTempoRange) {
    EXPECT_DOUBLE_EQ(RateOfTempo(0), 1.0);
    EXPECT_DOUBLE_EQ(RateOfTempo(50), 1.5);
    EXPECT_DOUBLE_EQ(RateOfTempo(-75), 0.25);
    EXPECT_DOUBLE_EQ(RateOfTempo(500), 3.0);
    EXPECT_DOUBLE_EQ(TempoOfRate(1.25), 25.0);
    EXPECT_DOUBLE_EQ(TempoOfRate(0.01), kMinTempoPercent);
    EXPECT_DOUBLE_EQ(TempoOfRate(10), kMaxTempoPercent);
}

// Every 32-bit track number, from 0 up to the largest, must give a valid D-Bus object path, and
// different numbers must give different paths.
TEST(Mpris, TrackIdsAreObjectPaths) {
    for (unsigned n : {0u, 1u, 4294967295u}) EXPECT_TRUE(g_variant_is_object_path(MprisTrackId(n).c_str())) << n;
    EXPECT_NE(MprisTrackId(1), MprisTrackId(2));
}

}  // namespace
