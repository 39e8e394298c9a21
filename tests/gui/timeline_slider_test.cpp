// CTimelineSlider: positions over several files, tooltips and scrubbing with
// the deterministic player.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "gui/loading_dialog.h"
#include "gui/qt_user_prompt.h"
#include "gui/timeline_slider.h"
#include "playback/fake_media_player.h"

namespace qm::gui {
namespace {

class TimelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        slider.resize(412, 32);  // a channel of 400 pixels from x = 6
        slider.setEngine(&fake);
        // The two lengths make a 900000 ms timeline, and the second file starts at 600000.
        slider.setFiles({"/depo/part1.mp4", "C:\\depo\\part2.mp4"}, {600000, 300000});
        slider.show();
    }
    // Maps a fraction of the channel width to a pixel. For example, 0.75 gives 6 + int(0.75 × 400)
    // = 306.
    int xAt(double fraction) const { return slider.channelRect().left() + int(fraction * slider.channelRect().width()); }

    FakeMediaPlayer fake;
    CTimelineSlider slider;
};

TEST_F(TimelineTest, ThreeQuartersAlongIsTheSecondFileAt75Seconds)
{
    // 0.75 × 900000 = 675000. That is past the first file's 600000, so it falls in item 1 at
    // offset 75000.
    auto v = slider.positionToValue(xAt(0.75));
    EXPECT_EQ(v, 675000);
    auto io = slider.valueToItem(v);
    EXPECT_EQ(io.item, 1);
    EXPECT_EQ(io.offset, 75000);
    // Past either end clamps to the ends; a boundary belongs to the next file.
    EXPECT_EQ(slider.positionToValue(-50), 0);
    EXPECT_EQ(slider.positionToValue(5000), 900000);
    EXPECT_EQ(slider.valueToItem(600000).item, 1);
    EXPECT_EQ(slider.valueToItem(900000).item, 1);
}

TEST_F(TimelineTest, TooltipShowsFileNameAndTime)
{
    // xAt(0.01) is 4 pixels in, and 4/400 of 900000 is 9000 ms, which is shown as 0:09 with the
    // path stripped to its file name.
    EXPECT_EQ(slider.tooltipText(xAt(0.01)), "part1.mp4 - 0:09");
    EXPECT_EQ(slider.tooltipText(xAt(0.75)), "part2.mp4 - 1:15");
    slider.setFiles({"/depo/long.mp4"}, {4000000});
    // 1 h 2 min 3 s into the file.
    int x = slider.channelRect().left() + int(std::ceil(3723000.0 / 4000000 * slider.channelRect().width()));
    EXPECT_TRUE(slider.tooltipText(x).startsWith("long.mp4 - 1:02:"));
}

TEST_F(TimelineTest, CurrentPositionFollowsTheEngineAcrossFiles)
{
    slider.setCurrent(1, 150000);
    EXPECT_EQ(slider.current(), 750000);
    // 750000 of 900000 is reported as 8333, a value that grows with the position across the whole
    // timeline.
    EXPECT_EQ(slider.value(), 8333);
    slider.setCurrent(5, 1);  // not a file of the timeline
    EXPECT_EQ(slider.current(), 750000);
    slider.setCurrent(0, 999999999);  // held inside its file
    EXPECT_EQ(slider.current(), 600000);
}

TEST_F(TimelineTest, NoMediaBehavesAsOneMillisecond)
{
    slider.setFiles({}, {});
    EXPECT_EQ(slider.total(), 1);
    // An empty timeline behaves as a single millisecond, so every position maps to 1 and any value
    // to item 0.
    EXPECT_EQ(slider.positionToValue(xAt(0.7)), 1);
    EXPECT_EQ(slider.valueToItem(0).item, 0);
}

TEST_F(TimelineTest, ReleaseOverThePlayingFileSeeksWithoutSwitching)
{
    fake.setMediaLength("/depo/part1.mp4", 600000);
    fake.setMediaLength("C:\\depo\\part2.mp4", 300000);
    fake.playerOpenList({"/depo/part1.mp4", "C:\\depo\\part2.mp4"});
    fake.playerPlay();
    fake.calls.clear();
    // 0.25 × 900000 = 225000 ms lies inside the playing first file. A plain seekTime follows,
    // without switching items.
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(xAt(0.25), 16));
    ASSERT_FALSE(fake.calls.empty());
    EXPECT_EQ(fake.calls.back(), "seekTime 225000");
    EXPECT_EQ(std::count_if(fake.calls.begin(), fake.calls.end(), [](auto& c) { return c.rfind("playItem", 0) == 0; }), 0);
    EXPECT_FALSE(slider.scrubbing());

    // Over the other file: that file is asked to play, and the seek follows once it plays.
    fake.calls.clear();
    // 675000 ms lies in item 1, so that item is asked to play. Once it plays, the seek is sent as
    // the fraction 75000/300000 = 0.25 of that file.
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(xAt(0.75), 16));
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "playItem 1"), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !slider.scrubbing(); }, 1000));
    EXPECT_EQ(fake.calls.back().rfind("seekFraction 0.25", 0), 0u);
}

TEST(QtFilter, FilterStringsBecomeQtFilters)
{
    // Pairs separated by '|' become "name (patterns)" joined by ";;". Within a pair ';' becomes a
    // space and "*.*" becomes "*".
    EXPECT_EQ(qtFilter("XML Files|*.xml|All files|*.*||"), "XML Files (*.xml);;All files (*)");
    EXPECT_EQ(qtFilter("Media Files|*.mp3;*.mp4|All files|*.*||"), "Media Files (*.mp3 *.mp4);;All files (*)");
}

TEST(LoadingDialog, ShowsCaptionAndProgress)
{
    CLoadingDlg dlg;
    dlg.setCaption("Parsing XML File");
    dlg.setProgress(50, 200);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.caption(), "Parsing XML File");
}

}  // namespace
}  // namespace qm::gui
