// Decoding sound through ffmpeg, and several files on one timeline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "export/ffmpeg_location.h"
#include "speech/pcm_decoder.h"
#include "speech/speech_timeline.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

// An unset PATH is passed as an empty string. Tests that need ffmpeg skip themselves when it is
// not found.
std::optional<std::filesystem::path> ffmpeg()
{
    const char* path = std::getenv("PATH");
    return findFfmpeg({.pathVariable = path ? path : ""});
}

// A 16 kHz mono WAV: `before` ms of silence, `tone` ms of 440 Hz, `after` ms of silence.
void writeWav(const std::filesystem::path& path, Ms before, Ms tone, Ms after)
{
    // 16 samples per millisecond at 16 kHz. The sine phase comes from the running sample count, so
    // the tone is continuous across milliseconds. For example, 1000+500+500 ms gives 32000
    // samples, which is 64000 data bytes.
    const int rate = 16000;
    std::vector<std::int16_t> samples;
    for (Ms ms = 0; ms < before + tone + after; ++ms)
        for (int i = 0; i < rate / 1000; ++i) {
            const bool loud = ms >= before && ms < before + tone;
            const double t = double(samples.size()) / rate;
            samples.push_back(loud ? std::int16_t(8000 * std::sin(2 * M_PI * 440 * t)) : 0);
        }
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t bytes = std::uint32_t(samples.size() * 2);
    // Writes a 44-byte PCM header: a RIFF size of 36 plus the data size, a 16-byte fmt chunk,
    // format 1, one channel, a byte rate of rate*2, a block align of 2 and 16 bits per sample.
    // Values are written in host byte order.
    out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(rate),
        u32(rate * 2), u16(2), u16(16), out.write("data", 4), u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

class PcmDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto found = ffmpeg();
        if (!found)
            GTEST_SKIP() << "ffmpeg is not installed";
        ffmpeg_ = *found;
        // One second of silence, half a second of tone, then half a second of silence: 2 s in
        // total.
        writeWav(wav_, 1000, 500, 500);
    }
    test::TempDir dir_;
    std::filesystem::path ffmpeg_;
    std::filesystem::path wav_ = dir_ / "tone.wav";
};

TEST_F(PcmDecoderTest, DecodesTheWholeSoundThroughAPipe)
{
    std::vector<std::int16_t> all;
    // Decoding at 8000 Hz means the 2 s file should give about 16000 samples. A tolerance of 16
    // samples is 2 ms.
    auto decoded = decodePcm({ffmpeg_, wav_, 8000}, [&](std::span<const std::int16_t> s) {
        all.insert(all.end(), s.begin(), s.end());
    });
    ASSERT_TRUE(decoded) << decoded.error().describe();
    EXPECT_NEAR(double(all.size()), 16000.0, 16.0);
    auto loudness = [&](std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i)
            sum += std::abs(double(all[i]));
        return sum / double(to - from);
    };
    // At 8 kHz the tone covers samples 8000 to 12000. Each window keeps 400 samples (50 ms) away
    // from the edges, so edge smear does not count. A sine of amplitude 8000 averages about 5090
    // in absolute value, which is well above 3000.
    EXPECT_LT(loudness(0, 7600), 50.0);
    EXPECT_GT(loudness(8400, 11600), 3000.0);
    EXPECT_LT(loudness(12400, 15900), 50.0);
}

TEST_F(PcmDecoderTest, JoinsFilesOnTheTranscriptTimeline)
{
    // The first file is stated as 3 s long, so the second begins at 3 s.
    auto speech = analyseSpeech({ffmpeg_, {{wav_, 3000}, {wav_, 0}}});
    ASSERT_TRUE(speech) << speech.error().describe();
    ASSERT_EQ(speech->segments().size(), 2u);
    EXPECT_NEAR(speech->segments()[0].start, 1000, 30);
    EXPECT_NEAR(speech->segments()[0].end, 1500, 30);
    EXPECT_NEAR(speech->segments()[1].start, 4000, 30);
    EXPECT_NEAR(speech->duration(), 5000, 20);
}

TEST_F(PcmDecoderTest, PiecesDecodedSideBySideJoinWithoutASeam)
{
    const std::filesystem::path sample = std::filesystem::path(QUILLMARK_SAMPLE_DIR) / "sample.mp3";
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << "the sample deposition is missing";
    // The sample's measured length in milliseconds. The split run below must match the single run
    // within 20 ms, both in duration and in every segment boundary.
    EXPECT_EQ(readMediaDuration(ffmpeg_, sample), 260440);
    SpeechAnalysisRequest whole{ffmpeg_, {{sample, 0}}};
    SpeechAnalysisRequest pieces = whole;
    pieces.splitFrom = 1000;
    pieces.pieces = 3;
    auto once = analyseSpeech(whole);
    auto split = analyseSpeech(pieces);
    ASSERT_TRUE(once && split);
    EXPECT_NEAR(split->duration(), once->duration(), 20);
    ASSERT_EQ(split->segments().size(), once->segments().size());
    for (std::size_t i = 0; i < once->segments().size(); ++i) {
        EXPECT_NEAR(split->segments()[i].start, once->segments()[i].start, 20) << i;
        EXPECT_NEAR(split->segments()[i].end, once->segments()[i].end, 20) << i;
    }
}

// Three different failures: a media path that does not exist, a program that cannot be started
// (the message carries the system error text), and a file ffmpeg rejects (the message carries its
// exit status).
TEST_F(PcmDecoderTest, FailuresSayWhatWentWrong)
{
    test::writeText(dir_ / "notes.txt", "not a recording\n");
    struct Case {
        std::filesystem::path program, media;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {ffmpeg_, dir_ / "missing.mp3", "The media file does not exist."},
             {dir_ / "no-ffmpeg", wav_, "Could not start ffmpeg: No such file or directory"},
             {ffmpeg_, dir_ / "notes.txt", "ffmpeg could not decode the sound (exit status"},
         }) {
        SCOPED_TRACE(c.message);
        auto decoded = decodePcm({c.program, c.media, 8000}, [](std::span<const std::int16_t>) {});
        ASSERT_FALSE(decoded);
        EXPECT_NE(decoded.error().message.find(c.message), std::string::npos) << decoded.error().describe();
    }
}

// Reports itself cancelled as soon as any progress above zero has been reported, so analysis has
// to stop at its first progress report. It also records the captions and the last total it saw.
class CancellingProgress : public ProgressSink {
public:
    void setCaption(const std::string& caption) override { captions.push_back(caption); }
    void setProgress(long long done, long long total) override
    {
        last = done;
        this->total = total;
    }
    bool cancelled() const override { return last > 0; }
    std::vector<std::string> captions;
    long long last = 0, total = 0;
};

TEST_F(PcmDecoderTest, StopsWhenCancelled)
{
    CancellingProgress progress;
    // Two files stated at 2000 ms each give a total of 4000. Only the first caption is seen, so
    // the second file is never started after cancelling.
    auto speech = analyseSpeech({ffmpeg_, {{wav_, 2000}, {wav_, 2000}}}, progress);
    ASSERT_FALSE(speech);
    EXPECT_EQ(speech.error().message, kCancelledMessage);
    EXPECT_EQ(progress.total, 4000);
    EXPECT_EQ(progress.captions, (std::vector<std::string>{"Listening to tone.wav"}));
}

// When the work is split into pieces, cancelling must still end the whole analysis with the
// cancelled message.
TEST_F(PcmDecoderTest, StopsEveryPieceWhenCancelled)
{
    SpeechAnalysisRequest request{ffmpeg_, {{wav_, 2000}}};
    request.splitFrom = 1000;
    request.pieces = 3;
    CancellingProgress progress;
    auto speech = analyseSpeech(request, progress);
    ASSERT_FALSE(speech);
    EXPECT_EQ(speech.error().message, kCancelledMessage);
}

TEST(StampCheckJob, RefusesWorkItCannotDo)
{
    // A line added by appendLine counts as unstamped, so the first call has media but no stamped
    // lines. Giving the line a time of 100 turns the next call's failure into the missing-media
    // one.
    Transcript unstamped;
    unstamped.appendLine(1, 1, "Good morning.");
    auto none = checkStamps(unstamped, {"ffmpeg", {{"x.mp3", 0}}});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, kNoStampedLinesMessage);

    unstamped.lines.lineTime[0] = 100;
    auto noMedia = checkStamps(unstamped, {"ffmpeg", {}});
    ASSERT_FALSE(noMedia);
    EXPECT_EQ(noMedia.error().message, kNoMediaMessage);
}

}  // namespace
}  // namespace qm
