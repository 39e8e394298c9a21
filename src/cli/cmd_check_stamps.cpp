// quillmark-cli check-stamps: lines whose stamps disagree with the speech in
// the media, found by listening to the media's sound.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "cli/cli_command.h"
#include "export/ffmpeg_location.h"
#include "speech/speech_timeline.h"
#include "timestamps/time_text.h"
#include "app/save_as.h"
#include "app/transcript_formats.h"

namespace qm::cli {
namespace {

const char* kUsage = "check-stamps TRANSCRIPT [--media FILE] [--json] [--mark OUT]";

// Listening to hours of sound takes a while: a terminal sees how far it got.
class TerminalProgress final : public ProgressSink {
public:
    // Blanks out the last progress line only if one was drawn, so later output starts on a clean
    // line.
    ~TerminalProgress() override
    {
        if (shown_)
            std::cerr << "\r" << std::string(width_, ' ') << "\r" << std::flush;
    }
    void setCaption(const std::string& caption) override
    {
        caption_ = caption;
        percent_ = -1;
        show("");
    }
    void setProgress(long long done, long long total) override
    {
        // A percentage is shown only when the total is positive, and it is capped at 100. The line
        // is redrawn only when the whole percent changes: 5 of 7 is 71, and 6 of 7 redraws as 85.
        const int percent = total > 0 ? int(std::min(100LL, done * 100 / total)) : -1;
        if (percent != percent_) {
            percent_ = percent;
            show(percent >= 0 ? " " + std::to_string(percent) + " %" : "");
        }
    }

private:
    void show(const std::string& suffix)
    {
        std::string text = caption_ + suffix;
        // The text is padded to the previous unpadded length so that a shorter line covers what is
        // left of a longer one. width_ then keeps the new unpadded length.
        const std::size_t padded = std::max(width_, text.size());
        width_ = text.size();
        text.resize(padded, ' ');
        std::cerr << "\r" << text << std::flush;
        shown_ = true;
    }
    std::string caption_;
    int percent_ = -1;
    std::size_t width_ = 0;
    bool shown_ = false;
};

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code ec;
    // equivalent reports an error rather than true when a path does not exist yet, such as a
    // --mark file not yet written. Comparing the weakly canonical paths then still catches the
    // same path spelled in another way.
    if (std::filesystem::equivalent(a, b, ec))
        return true;
    return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

void printJson(const Transcript& t, const std::vector<DoubtfulLine>& doubtful)
{
    std::ostringstream o;
    o << "[";
    for (std::size_t k = 0; k < doubtful.size(); ++k) {
        const DoubtfulLine& d = doubtful[k];
        o << (k ? ",\n " : "\n ") << "{\"page\": " << t.lines.linePage[d.line]
          << ", \"line\": " << DoubleToString(t.lines.lineNumber[d.line]) << ", \"stamped\": " << d.stamped
          << ", \"suggested\": " << d.suggested << ", \"reason\": " << jsonString(d.reason) << "}";
    }
    // An empty report prints "[]" on one line.
    o << (doubtful.empty() ? "]\n" : "\n]\n");
    std::cout << o.str();
}

void printText(const Transcript& t, const StampCheckReport& report)
{
    std::ostringstream o;
    for (const DoubtfulLine& d : report.doubtful)
        o << t.lines.linePage[d.line] << ":" << DoubleToString(t.lines.lineNumber[d.line]) << "  stamped "
          << formatTimeText(d.stamped) << "  suggested " << formatTimeText(d.suggested) << "  " << d.reason << "\n";
    o << report.doubtful.size() << " of " << report.judgedLines << " stamped spoken lines doubtful ("
      << formatTimeText(report.mediaLength) << " of sound)\n";
    std::cout << o.str();
}

int runCheckStamps(const std::vector<std::string>& args)
{
    auto usage = [] { return cliError(ExitBadInput, std::string("usage: ") + kUsage); };
    std::optional<std::filesystem::path> transcriptPath, mediaPath, markPath;
    bool json = false;
    // One positional transcript path is allowed. --media and --mark each take the next argument,
    // and a missing value or a second positional argument gives the usage error.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--media" || arg == "--mark") {
            if (i + 1 >= args.size())
                return usage();
            (arg == "--media" ? mediaPath : markPath) = args[++i];
        } else if (arg.starts_with("--")) {
            return cliError(ExitBadInput, "unknown option " + arg);
        } else if (!transcriptPath) {
            transcriptPath = arg;
        } else {
            return usage();
        }
    }
    if (!transcriptPath)
        return usage();
    if (markPath && sameFile(*markPath, *transcriptPath))
        return cliError(ExitBadInput, "--mark writes a new file; it will not overwrite the transcript it reads");
    // The output format is chosen by the --mark file's extension, so an unsupported one is refused
    // before any sound is analysed.
    if (markPath && !findSaveAsRow(*markPath, 0))
        return cliError(ExitBadInput, "Writing ." + extensionOf(*markPath) + " files is not supported: " +
                                          markPath->string());

    // The stamps as the file holds them: no interpolation fills in unstamped
    // lines, and --mark changes nothing else.
    Transcript t;
    auto loaded = loadTranscriptFile(t, *transcriptPath);
    if (!loaded)
        return cliError(ExitBadInput, loaded.error().describe());

    SpeechAnalysisRequest request;
    // --media replaces the transcript's own media with a single span naming that file.
    request.media = mediaPath ? std::vector<MediaSpan>{{*mediaPath, 0}} : mediaSpansOf(t);
    if (request.media.empty())
        return cliError(ExitBadInput, std::string(kNoMediaMessage) + " Name one with --media FILE.");
    // Both checks run before ffmpeg is located, so a transcript with nothing to judge fails as bad
    // input, not as a missing tool.
    if (judgedLines(t).empty())
        return cliError(ExitBadInput, Error{kNoStampedLinesMessage, transcriptPath->string()}.describe());
    auto ffmpeg = locateFfmpeg(nullptr);
    if (!ffmpeg)
        return cliError(ExitFailure, "ffmpeg was not found; install it or name it in the \"ffmpeg\" setting.");
    request.ffmpeg = *ffmpeg;

    // Progress is drawn only when standard error is a terminal, so redirected error output gets no
    // carriage-return lines.
    auto report = [&] {
        if (!::isatty(STDERR_FILENO))
            return checkStamps(t, request);
        TerminalProgress progress;
        return checkStamps(t, request, progress);
    }();
    if (!report)
        return cliError(ExitFailure, report.error().describe());
    if (json)
        printJson(t, report->doubtful);
    else
        printText(t, *report);

    if (markPath) {
        // Only the doubtful lines' playback character changes before the transcript is saved.
        for (const DoubtfulLine& d : report->doubtful)
            t.lines.linePbk[d.line] = 'T';
        // The report has already been printed at this point, so a failed save still leaves the
        // findings on standard output and exits with ExitFailure.
        auto saved = saveTranscriptAs(t, *markPath);
        if (!saved)
            return cliError(ExitFailure, saved.error().describe());
        // With --json the "wrote" line is left out, so standard output stays one JSON array.
        if (!json)
            std::cout << "wrote " << markPath->string() << "\n";
    }
    return ExitOk;
}

// This static object adds the command to cliCommands during static initialisation.
const CliRegistration registration{CliCommand{
    "check-stamps", kUsage,
    "Listens to the media and lists the lines whose stamps fall in silence or away from where their "
    "words are spoken, with a suggested time for each. --json prints them as one array; --mark OUT "
    "saves the transcript with those lines' playback character set to 'T'. The media are the "
    "transcript's own (in order, on one timeline) unless --media names a file.",
    runCheckStamps}};

}  // namespace
}  // namespace qm::cli
