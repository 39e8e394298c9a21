/*
 * Tests probeDuration on tones made with ffmpeg. Formats whose parser knows the length report it.
 * Raw ADTS needs the playback fallback, and missing or non-media files give no value. A zero
 * playTimeout leaves the fallback no time to play.
 */
#include <gtest/gtest.h>

#include "playback/media_probe.h"
#include "playback/test_media.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

class MediaProbeTest : public ::testing::Test {
protected:
    test::TempDir dir;
};

TEST_F(MediaProbeTest, ParserReportsTheDuration)
{
    for (const char* name : {"tone.mp3", "tone.wav", "Zeugenaussage_Müller é.mp4"}) {
        test::makeTone(dir / name, 3.0);
        auto length = probeDuration((dir / name).string(), {.playTimeout = 0ms});
        ASSERT_TRUE(length) << name;
        // The parser's length must be within 150 ms of the 3 s that was written.
        EXPECT_NEAR(double(*length), 3000.0, 150.0) << name;
    }
}

// Raw ADTS carries no duration; only playing it tells the length.
TEST_F(MediaProbeTest, PlaybackFallbackMeasuresWhatTheParserCannot)
{
    const std::string file = (dir / "stream.aac").string();
    test::makeTone(file, 3.0);
    EXPECT_FALSE(probeDuration(file, {.playTimeout = 0ms}));
    int keptAlive = 0;
    // Without a zero playTimeout, the playback fallback runs, and the measured length must be
    // within 300 ms.
    auto length = probeDuration(file, {.keepAlive = [&] { ++keptAlive; }});
    ASSERT_TRUE(length);
    EXPECT_NEAR(double(*length), 3000.0, 300.0);
}

TEST_F(MediaProbeTest, NoLengthForWhatIsNoMedia)
{
    // Both the absent file and the text file with a media extension give no length within 300 ms.
    EXPECT_FALSE(probeDuration((dir / "absent.mp3").string(), {.playTimeout = 300ms}));
    test::writeText(dir / "text.mp3", "this is not audio");
    EXPECT_FALSE(probeDuration((dir / "text.mp3").string(), {.playTimeout = 300ms}));
}

}  // namespace
}  // namespace qm
