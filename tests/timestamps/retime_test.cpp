/*
 * Checks retimeTranscript, which runs the passes chosen in RetimeOptions on a Transcript in place
 * and returns either an error or a report with one text line for each pass that ran. The cases
 * cover interpolation between stamped anchor lines and the media length it needs, fill followed by
 * order, an offset over a page:line range, and moving stamps by one line. stampedAnchors, the
 * helper that picks the anchors, is checked on its own within the interpolation case.
 */
#include <gtest/gtest.h>

#include "timestamps/retime.h"
#include "transcript_builder.h"

namespace qm {
namespace {

using test::makeTranscript;
using test::words;

TEST(RetimeTest, InterpolatesFromTheStampedLines)
{
    // An XML transcript reads unstamped lines as 0; lines 1 and 3 carry stamps.
    Transcript t = makeTranscript({{words(2), 0}, {words(2), 1000}, {words(2), 0}, {words(2), 3000}, {words(2), 0}});
    RetimeOptions options;
    options.interpolate = true;
    options.mediaDuration = 5000;
    auto report = retimeTranscript(t, options);
    ASSERT_TRUE(report) << report.error().describe();
    EXPECT_EQ(stampedAnchors(makeTranscript({{"a", 0}, {"b", 5}, {"c", 3}, {"d", 9}})), (std::vector<int>{1, 3}));
    // Head from line 0 (0 ms) to 1,000; between 1 and 3 at 500 per word; tail to 5,000.
    EXPECT_EQ(test::lineTimes(t), (std::vector<Ms>{0, 1000, 2000, 3000, 5000}));
    EXPECT_EQ(report->lines, std::vector<std::string>{"interpolate: 2 lines re-timed from 2 stamped lines"});
}

TEST(RetimeTest, InterpolationWithoutAMediaLengthIsRefused)
{
    Transcript t = makeTranscript({{words(2), 0}});
    RetimeOptions options;
    options.interpolate = true;
    auto report = retimeTranscript(t, options);
    // The transcript has no media durations either, so the call fails, and its message names the
    // CLI flag to use.
    ASSERT_FALSE(report);
    EXPECT_NE(report.error().message.find("--media-duration"), std::string::npos);

    t.media.mediaName = {"a.mp4", "b.mp4"};
    t.media.mediaDuration = {4000, 6000};
    // With two media files, their durations are added to give 4,000 + 6,000 = 10,000, and the
    // report returns that total.
    report = retimeTranscript(t, options);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->mediaDuration, 10000);
}

TEST(RetimeTest, FillThenOrderReportWhatChanged)
{
    Transcript t = makeTranscript({{"a", 0}, {"b", 10}, {"c", 50}, {"d", 20}, {"e", 30}, {"f", 60}, {"g", kNoTime}});
    RetimeOptions options;
    options.fill = true;
    options.order = true;
    options.mediaDuration = 90;
    auto report = retimeTranscript(t, options);
    ASSERT_TRUE(report);
    // Fill gives the unstamped last line the media length, 90. Lines d (20) and e (30) fall below
    // c (50), so order respaces them by word between 50 and 60: 10 / 3 words gives 53 and 56 after
    // truncation.
    EXPECT_EQ(test::lineTimes(t), (std::vector<Ms>{0, 10, 50, 53, 56, 60, 90}));
    EXPECT_EQ(report->lines, (std::vector<std::string>{"fill: 1 line re-timed", "order: 2 lines marked 'I'"}));
}

TEST(RetimeTest, OffsetShiftsTheRangeOnly)
{
    // The third field is the page, so the range 1:2 to 2:1 covers lines b, c and d.
    Transcript t = makeTranscript({{"a", 100, 1}, {"b", 200, 1}, {"c", kNoTime, 1}, {"d", 400, 2}, {"e", 500, 2}});
    RetimeOptions options;
    options.offset = RetimeOptions::Offset{-150, "1:2", std::string("2:1")};
    auto report = retimeTranscript(t, options);
    ASSERT_TRUE(report);
    // Subtracting 150 gives 200 → 50 and 400 → 250. Line c stays unstamped, so the report counts
    // only two lines, and a and e lie outside the range.
    EXPECT_EQ(test::lineTimes(t), (std::vector<Ms>{100, 50, kNoTime, 250, 500}));
    EXPECT_EQ(report->lines, std::vector<std::string>{"offset: 2 lines re-timed (1:2 to 2:1)"});

    options.offset = RetimeOptions::Offset{-1000, "1:1", std::nullopt};  // to the last line, not below 0
    ASSERT_TRUE(retimeTranscript(t, options));
    // With no end position the range runs to the last line, and the results are held at 0 rather
    // than going negative.
    EXPECT_EQ(test::lineTimes(t), (std::vector<Ms>{0, 0, kNoTime, 0, 0}));

    // These fail because there is no page 3, because the end comes before the start, and because
    // the start text does not parse.
    for (auto bad : {RetimeOptions::Offset{5, "3:1", std::nullopt}, RetimeOptions::Offset{5, "2:1", "1:1"},
                     RetimeOptions::Offset{5, "nonsense", std::nullopt}}) {
        options.offset = bad;
        EXPECT_FALSE(retimeTranscript(t, options));
    }
}

TEST(RetimeTest, ShiftLinesMovesStampsOneLine)
{
    Transcript t = makeTranscript({{"a", 10}, {"b", 20}, {"c", 30}});
    RetimeOptions options;
    // Up gives each line the stamp of the line below it; the last line keeps its own 30, so only
    // two lines change.
    options.shiftLines = ShiftDirection::Up;
    auto report = retimeTranscript(t, options);
    ASSERT_TRUE(report);
    EXPECT_EQ(test::lineTimes(t), (std::vector<Ms>{20, 30, 30}));
    EXPECT_EQ(report->lines, std::vector<std::string>{"shift-lines up: 2 lines re-timed"});
}

}  // namespace
}  // namespace qm
