// Chapter times from Vorbis comments written to hurt the reader: signs
// doubled, numbers beyond 64 bits.
#include <gtest/gtest.h>

#include <cmath>

#include "playback/Chapters.h"

namespace {

struct TimeCase {
    const char* text;
    double start;  // NaN: no time (chapter 1 starts at 0, any other is dropped)
};

TEST(ChapterTimes, HostileNumbersGiveAFiniteTimeOrNone) {
    const TimeCase cases[] = {
        // Negating the smallest 64-bit integer was undefined behaviour; a
        // second sign is no number at all, so the chapter has no time.
        {"--9223372036854775808:0:0", NAN},
        {"--5", NAN},
        {"-+5", NAN},
        {"-9223372036854775808:0:0", -9223372036854775808.0 * 3600},
        // Beyond 64 bits the hours saturate instead of wrapping.
        {"99999999999999999999:0:0", 18446744073709551615.0 * 3600},
        {"1:02:03.5", 3723.5},
        {"1:30", 90},
        {"+7", 7},
        {"1e999", NAN},
    };
    for (const TimeCase& c : cases) {
        // As chapter 2 the time decides whether it is kept; chapter 1 is kept anyway.
        const auto chapters = tav::ChaptersFromVorbisComments(
            {"CHAPTER001=0", std::string("CHAPTER002=") + c.text, "CHAPTER002NAME=Two"});
        const auto first = tav::ChaptersFromVorbisComments({std::string("CHAPTER001=") + c.text});
        ASSERT_EQ(first.size(), 1u) << c.text;
        if (std::isnan(c.start)) {
            EXPECT_EQ(chapters.size(), 1u) << c.text;
            EXPECT_EQ(first[0].start, 0.0) << c.text;
            continue;
        }
        EXPECT_DOUBLE_EQ(first[0].start, c.start) << c.text;
        ASSERT_EQ(chapters.size(), c.start > 0 ? 2u : 1u) << c.text;
        if (c.start > 0) {
            EXPECT_DOUBLE_EQ(chapters[1].start, c.start) << c.text;
        }
    }
}

}  // namespace
