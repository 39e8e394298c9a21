/*
 * Checks that formatTimeText and parseTimeText convert between milliseconds and H:MM:SS.mmm text.
 * Formatting pads minutes and seconds to two digits and milliseconds to three, shows negative
 * values as zero, and lets the hours field grow past two digits. Parsing takes one to three
 * colon-separated fields, an optional fraction that is scaled to milliseconds, and surrounding
 * spaces, and it refuses any other text or any value past the signed 32-bit range. A round-trip
 * case ties the two functions together.
 */
#include <gtest/gtest.h>

#include "timestamps/time_text.h"

namespace qm {
namespace {

TEST(TimeTextTest, FormatsPaddedFields)
{
    EXPECT_EQ(formatTimeText(3723400), "01:02:03.400");
    EXPECT_EQ(formatTimeText(0), "00:00:00.000");
    EXPECT_EQ(formatTimeText(-1), "00:00:00.000");
    EXPECT_EQ(formatTimeText(45250), "00:00:45.250");
    // 360,000,000 ms is 100 hours, so the hours field widens to three digits instead of wrapping.
    EXPECT_EQ(formatTimeText(360000000), "100:00:00.000");
}

// A nullopt ms means the text must be refused.
struct ParseCase {
    const char* text;
    std::optional<Ms> ms;
};

class ParseTimeTextTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTimeTextTest, ReadsHoursMinutesSecondsAndScaledFraction)
{
    EXPECT_EQ(parseTimeText(GetParam().text), GetParam().ms) << GetParam().text;
}

// "0.0059" gives 5 because digits after the third are dropped, not rounded. The upper bound is
// traced as 596 × 3,600,000 + 31 × 60,000 + 23,647 = 2,147,483,647, so one more millisecond is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTimeTextTest,
    ::testing::Values(ParseCase{"01:02:03.400", 3723400}, ParseCase{"1:02:03.4", 3723400},
                      ParseCase{"45.25", 45250}, ParseCase{"45", 45000}, ParseCase{"2:05", 125000},
                      ParseCase{"0.5", 500}, ParseCase{"0.05", 50}, ParseCase{"0.005", 5},
                      ParseCase{"0.0059", 5}, ParseCase{".5", 500}, ParseCase{"3.", 3000},
                      ParseCase{" 00:00:01.000 ", 1000},
                      // Not a time: refused rather than read as something else.
                      ParseCase{"", std::nullopt}, ParseCase{"abc", std::nullopt}, ParseCase{"1:2:3:4", std::nullopt},
                      ParseCase{"-5", std::nullopt}, ParseCase{"1::2", std::nullopt}, ParseCase{"1.2.3", std::nullopt},
                      ParseCase{"1:02:03.4x", std::nullopt}, ParseCase{".", std::nullopt},
                      // Past the 32-bit millisecond range.
                      ParseCase{"596:31:23.648", std::nullopt}, ParseCase{"596:31:23.647", 2147483647}));

// Each value, including 86,400,000 (24 hours), must come back unchanged after formatting and
// parsing.
TEST(TimeTextTest, FormattedTimesReadBack)
{
    for (Ms ms : {0, 1, 999, 1000, 59999, 3599999, 3723400, 86400000})
        EXPECT_EQ(parseTimeText(formatTimeText(ms)), ms);
}

}  // namespace
}  // namespace qm
