/*
 * Decodes each media file of a request with ffmpeg into 10 ms loudness levels, lays them end to
 * end on one timeline, and hands the joined levels to SpeechActivity::detect. A long file is cut
 * into whole-frame pieces that are decoded side by side, each into its own FrameLevelMeter. The
 * calling thread decodes the first piece and is the only one that reports progress, while helper
 * threads decode the rest. A shared stop flag ends every piece when the sink asks to cancel or
 * when a piece fails. Once all pieces finish, each is fitted to its share and appended in order,
 * and the file is then fitted to its stated length.
 */
#include "speech/speech_timeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>

#include "speech/pcm_decoder.h"

namespace qm {
namespace {

// One stretch of one file, decoded by one ffmpeg into its own meter.
struct Piece {
    Ms start = 0;
    Ms length = 0;  // 0: to the end of the file
    FrameLevelMeter meter;
    Status status;
    // Written by the decoding thread after each chunk and summed by the reporting thread, hence
    // atomic; it counts frames, not milliseconds.
    std::atomic<long long> frames{0};  // measured so far, for the progress
    std::atomic<bool> done{false};
    explicit Piece(int sampleRate) : meter(sampleRate) {}
};

// Files shorter than splitFrom are decoded whole. Otherwise an explicit piece count wins, else one
// piece per hardware thread clamped to 1..4; the clamp also turns a hardware_concurrency of 0 into
// 1.
unsigned pieceCount(const SpeechAnalysisRequest& request, Ms duration)
{
    if (duration < request.splitFrom)
        return 1;
    if (request.pieces > 0)
        return request.pieces;
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

}  // namespace

// Negative durations become 0, which analyseSpeech treats as an unknown length.
std::vector<MediaSpan> mediaSpansOf(const Transcript& t)
{
    std::vector<MediaSpan> spans;
    for (int i = 0; i < t.media.mediaCount(); ++i)
        spans.push_back({t.media.mediaName[i], std::max<Ms>(0, t.media.mediaDuration[i])});
    return spans;
}

Result<SpeechActivity> analyseSpeech(const SpeechAnalysisRequest& request, ProgressSink& progress)
{
    if (request.media.empty())
        return fail(kNoMediaMessage);
    // total turns into -1 as soon as one file has no stated length and stays -1; progress is then
    // given a total of 0.
    long long total = 0;
    for (const MediaSpan& span : request.media)
        total = span.duration > 0 && total >= 0 ? total + span.duration : -1;

    std::vector<float> levels;
    std::atomic<bool> stop{false};
    for (const MediaSpan& span : request.media) {
        progress.setCaption("Listening to " + span.path.filename().string());
        // The header's length only decides the split; the stated length, when
        // known, decides where the next file starts.
        Ms length = span.duration;
        // The container's length is used only to choose the pieces. It is 0 when that too is
        // unknown, which gives a single piece.
        if (length <= 0)
            length = readMediaDuration(request.ffmpeg, span.path).value_or(0);
        const unsigned count = pieceCount(request, length);
        std::vector<std::unique_ptr<Piece>> pieces;
        for (unsigned k = 0; k < count; ++k) {
            auto piece = std::make_unique<Piece>(request.sampleRate);
            // Pieces meet on whole frames, so their levels join without a seam.
            piece->start = Ms(static_cast<long long>(length) * k / count / kFrameMs * kFrameMs);
            pieces.push_back(std::move(piece));
        }
        // Every piece but the last ends where the next one starts; the last keeps length 0 and
        // runs to the end of the file.
        for (unsigned k = 0; k + 1 < count; ++k)
            pieces[k]->length = pieces[k + 1]->start - pieces[k]->start;

        // Milliseconds already laid down by earlier files, so progress counts across the whole
        // timeline.
        const long long before = static_cast<long long>(levels.size()) * kFrameMs;
        auto report = [&] {
            long long frames = 0;
            for (const auto& piece : pieces)
                frames += piece->frames.load();
            progress.setProgress(before + frames * kFrameMs, total > 0 ? total : 0);
            if (progress.cancelled())
                stop.store(true);
        };
        // The first piece is decoded on this thread, which alone talks to the
        // progress sink; helpers decode the others.
        auto decode = [&](Piece& piece, bool reports) {
            try {
                piece.status = decodePcm(
                    {request.ffmpeg, span.path, request.sampleRate, piece.start, piece.length},
                    [&](std::span<const std::int16_t> samples) {
                        piece.meter.add(samples);
                        piece.frames.store(static_cast<long long>(piece.meter.frameCount()));
                        if (reports)
                            report();
                    },
                    [&] { return stop.load(); });
            } catch (const std::exception& e) {
                piece.status = fail(std::string("Could not decode the sound: ") + e.what(), span.path.string());
            }
            if (!piece.status)
                stop.store(true);  // one failed piece fails the file; the others need not go on
            piece.done.store(true);
        };
        // The lambdas capture pieces, span and stop by reference; every helper is joined below,
        // before any of them goes out of scope.
        std::vector<std::thread> helpers;
        for (unsigned k = 1; k < count; ++k)
            helpers.emplace_back([&, k] { decode(*pieces[k], false); });
        decode(*pieces[0], true);
        auto helping = [&] {
            return std::any_of(pieces.begin(), pieces.end(), [](const auto& piece) { return !piece->done.load(); });
        };
        // Piece 0 may finish before the helpers, so progress and cancels are still checked every
        // 20 ms until all pieces are done.
        while (helping()) {
            report();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (std::thread& helper : helpers)
            helper.join();
        // A real failure says more than the cancels it caused in the other pieces.
        for (const auto& piece : pieces)
            if (!piece->status && piece->status.error().message != kCancelledMessage)
                return std::unexpected(piece->status.error());
        // With no real failure found above, a set flag means the sink asked to cancel.
        if (stop.load())
            return fail(kCancelledMessage);

        const std::size_t start = levels.size();
        for (unsigned k = 0; k < count; ++k) {
            // A piece may decode a few frames more or fewer than its span. Fixing each piece but
            // the last to length/10 frames keeps the next piece's frames at their true times.
            if (k + 1 < count)
                pieces[k]->meter.resize(std::size_t(pieces[k]->length / kFrameMs));
            std::vector<float> part = pieces[k]->meter.take();
            levels.insert(levels.end(), part.begin(), part.end());
        }
        // A known stated length wins over the decoded one: the file's frames are padded with
        // silence or cut to duration/10, so the next file starts where the transcript's times
        // expect it.
        if (span.duration > 0)
            levels.resize(start + std::size_t(span.duration / kFrameMs), FrameLevelMeter::kSilentDb);
    }
    progress.setCaption("Finding speech");
    return SpeechActivity::detect(levels, request.detect);
}

Result<StampCheckReport> checkStamps(const Transcript& transcript, const SpeechAnalysisRequest& request,
                                     ProgressSink& progress, const StampCheckOptions& options)
{
    // Checked before analyseSpeech, so a transcript with nothing to judge fails without any
    // decoding.
    if (judgedLines(transcript).empty())
        return fail(kNoStampedLinesMessage, transcript.path);
    auto speech = analyseSpeech(request, progress);
    if (!speech)
        return std::unexpected(speech.error());
    progress.setCaption("Judging the stamps");
    StampCheckReport report;
    report.doubtful = judgeStamps(transcript, *speech, options);
    report.judgedLines = int(judgedLines(transcript).size());
    report.mediaLength = speech->duration();
    return report;
}

}  // namespace qm
