#include "speech/speech_timeline.h"

#include "speech/pcm_decoder.h"

#include <algorithm>

namespace qm {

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
    long long total = 0;
    for (const MediaSpan& span : request.media)
        total = span.duration > 0 && total >= 0 ? total + span.duration : -1;

    FrameLevelMeter meter(request.sampleRate);
    for (const MediaSpan& span : request.media) {
        progress.setCaption("Listening to " + span.path.filename().string());
        const std::size_t startFrame = meter.frameCount();
        Status decoded = decodePcm(
            {request.ffmpeg, span.path, request.sampleRate},
            [&](std::span<const std::int16_t> samples) {
                meter.add(samples);
                progress.setProgress(static_cast<long long>(meter.frameCount()) * kFrameMs, total > 0 ? total : 0);
            },
            [&] { return progress.cancelled(); });
        if (!decoded)
            return std::unexpected(decoded.error());
        if (span.duration > 0)
            meter.resize(startFrame + std::size_t(span.duration / kFrameMs));
    }
    progress.setCaption("Finding speech");
    std::vector<float> levels = meter.take();
    return SpeechActivity::detect(levels, request.detect);
}

Result<StampCheckReport> checkStamps(const Transcript& transcript, const SpeechAnalysisRequest& request,
                                     ProgressSink& progress, const StampCheckOptions& options)
{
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
