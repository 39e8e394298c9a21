// quillmark-cli play: plays a transcript's media without a window and prints
// each stamped line as playback reaches it, with the time it was printed at.
// A karaoke-style check that transcript and media keep in step.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

#include "cli/cli_command.h"
#include "playback/media_engine.h"
#include "playback/media_probe.h"
#include "transcript/transcript.h"
#include "app/transcript_formats.h"

namespace qm::cli {
namespace {

// Plays a transcript's media headless through a MediaEngine and prints each stamped line once
// playback time reaches it. runPlay parses the arguments, loads the transcript, takes either the
// transcript's media files with their offsets on the transcript timeline or one --media file at
// offset 0, and starts at the stamp of the --from line. A loop with a 10 ms tick drains player
// events, maps the player's time in the current item onto the transcript timeline and prints every
// line whose stamp has been passed, together with how late it is. The loop stops at the end of the
// last item, after --seconds of playing, or on an error.
const char* kUsage = "play TRANSCRIPT [--media FILE] [--from PAGE:LINE] [--seconds N] [--aout NAME]";

struct PlayArgs {
    std::string transcript;
    std::string media;
    // Page and line parsed from PAGE:LINE; the line is a double, so it can match fractional line
    // numbers.
    std::optional<std::pair<int, double>> from;
    double seconds = 0;  // 0: to the end
    // Passed to libvlc as --aout; dummy plays without sound.
    std::string aout = "dummy";
};

// Any unknown or malformed argument, a second positional argument, a missing transcript or
// negative seconds gives nullopt, which the caller turns into the usage message.
std::optional<PlayArgs> parseArgs(const std::vector<std::string>& args)
{
    PlayArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--media" && hasValue) {
            out.media = args[++i];
        } else if (a == "--from" && hasValue) {
            const std::string& v = args[++i];
            const auto colon = v.find(':');
            if (colon == std::string::npos)
                return std::nullopt;
            try {
                out.from = std::make_pair(std::stoi(v.substr(0, colon)), std::stod(v.substr(colon + 1)));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        } else if (a == "--seconds" && hasValue) {
            try {
                out.seconds = std::stod(args[++i]);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        } else if (a == "--aout" && hasValue) {
            out.aout = args[++i];
        } else if (!a.starts_with("--") && out.transcript.empty()) {
            out.transcript = a;
        } else {
            return std::nullopt;
        }
    }
    if (out.transcript.empty() || out.seconds < 0)
        return std::nullopt;
    return out;
}

// Scans from the page's first line for as long as lines stay on that page. The match must be
// exact, so 5 does not find 5.5.
int findLine(const Transcript& t, int page, double line)
{
    const int first = t.firstLineOfPage(page);
    if (first < 0)
        return -1;
    for (int i = first; i < t.lineCount() && t.lines.linePage[std::size_t(i)] == page; ++i)
        if (t.lines.lineNumber[std::size_t(i)] == line)
            return i;
    return -1;
}

std::string numberText(double n)
{
    char text[32];
    // %g prints 5 for 5.0 and 5.5 for 5.5, so whole line numbers show no decimals.
    std::snprintf(text, sizeof text, "%g", n);
    return text;
}

// Builds 'page:line', two spaces, then the lineDm text or else the speaker, then the line text;
// runPlay splits on those two spaces to print the label alone.
std::string lineLabel(const Transcript& t, int i)
{
    const auto k = std::size_t(i);
    std::string label = std::to_string(t.lines.linePage[k]) + ":" + numberText(t.lines.lineNumber[k]);
    std::string text;
    if (!t.lines.lineDm[k].empty())
        text = t.lines.lineDm[k] + " ";
    else if (!t.lines.lineSpeaker[k].empty())
        text = t.lines.lineSpeaker[k] + " ";
    text += t.lines.lineText[k];
    return label + "  " + text;
}

int runPlay(const std::vector<std::string>& args)
{
    const auto parsed = parseArgs(args);
    if (!parsed)
        return cliError(ExitBadInput, std::string("usage: ") + kUsage);
    const PlayArgs& a = *parsed;

    Transcript t;
    TranscriptLoadOptions load;
    load.read.measureDuration = [](const std::filesystem::path& p) -> Ms {
        auto length = probeDuration(p.string());
        return length ? Ms(std::min<std::int64_t>(*length, INT32_MAX)) : 0;
    };
    auto loaded = loadTranscriptFile(t, a.transcript, load);
    if (!loaded)
        return cliError(ExitBadInput, loaded.error().describe());

    std::vector<std::string> files;
    std::vector<Ms> offsets;
    // An explicit --media replaces all of the transcript's media and is treated as starting at 0.
    if (!a.media.empty()) {
        files.push_back(a.media);
        offsets.push_back(0);
    } else {
        for (int i = 0; i < t.media.mediaCount(); ++i) {
            files.push_back(t.media.mediaName[std::size_t(i)]);
            offsets.push_back(t.mediaOffset(i));
        }
    }
    if (files.empty())
        return cliError(ExitBadInput, "the transcript names no media; give one with --media FILE");
    // Every file is checked before the engine starts, so a missing one fails early.
    for (const auto& f : files)
        if (!std::filesystem::exists(f))
            return cliError(ExitBadInput, "media file not found: " + f + " (give one with --media FILE)");

    int startLine = 0;
    if (a.from) {
        startLine = findLine(t, a.from->first, a.from->second);
        if (startLine < 0)
            return cliError(ExitBadInput, "no line " + std::to_string(a.from->first) + ":" +
                                              numberText(a.from->second) + " in the transcript");
    }
    // Without --from, playing starts at 0. With --from, it starts at the stamp of the first
    // stamped line at or after the chosen line; negative times mark unstamped lines.
    Ms startMs = 0;
    for (int i = startLine; i < t.lineCount(); ++i)
        if (t.lines.lineTime[std::size_t(i)] >= 0) {
            startMs = a.from ? t.lines.lineTime[std::size_t(i)] : 0;
            break;
        }

    PlayerEventQueue queue;
    // Video always goes to the dummy output, so no window opens.
    MediaEngine engine({"--aout=" + a.aout, "--vout=dummy"});
    if (!engine.valid())
        return cliError(ExitFailure, "libvlc could not start");
    engine.attachCallbacks(&queue);

    // The file the start time falls in, and the time within it.
    int item = 0;
    Ms within = startMs;
    // Finds the item the start falls in: with offsets 0 and 600000 and a start of 650000, item is
    // 1 and within is 50000.
    while (item + 1 < int(files.size()) && startMs >= offsets[std::size_t(item) + 1])
        ++item;
    within = startMs - offsets[std::size_t(item)];
    if (files.size() == 1) {
        engine.playerOpen(files[0]);
        if (within > 0)
            engine.playerSeekSeconds(within / 1000.0);  // kept until the media is seekable
        engine.playerPlay();
    } else {
        engine.playerOpenList(files);
        if (item == 0) {
            if (within > 0)
                engine.playerSeekSeconds(within / 1000.0);
            engine.playerPlay();
        } else {
            // For a later item, the seek is left pending on the engine state, to be applied when
            // that item plays.
            engine.state().setPendingItemSeek({item, Ms(within)});
            engine.playerPlayItem(item);
        }
    }
    std::cout << "playing " << files[std::size_t(item)] << " from " << lineLabel(t, startLine).substr(0, lineLabel(t, startLine).find("  "))
              << " (audio output " << a.aout << ")\n";

    using Clock = std::chrono::steady_clock;
    const auto begun = Clock::now();
    std::optional<Clock::time_point> playingSince;
    int next = startLine;
    int printed = 0;
    auto tick = Clock::now();
    while (true) {
        for (const auto& e : queue.drain())
            handlePlayerMessage(engine, e);
        const int state = engine.playerStateCode();
        const auto now = Clock::now();
        if (state == StatePlaying && !playingSince)
            playingSince = now;
        // Ten seconds without reaching the playing state counts as a failure.
        if (!playingSince && now - begun > std::chrono::seconds(10))
            return cliError(ExitFailure, "the media did not start playing");
        if (state == StateError)
            return cliError(ExitFailure, "libvlc could not play " + engine.playerMediaPath());
        // A negative list index is read as the first item, and the offset lookup is clamped to the
        // last file.
        const int index = std::max(0, engine.playerListIndex());
        const bool lastItem = files.size() == 1 || index + 1 >= int(files.size());
        if (state == StateEnded && lastItem)
            break;
        // --seconds counts from when playing began, not from start-up.
        if (playingSince && a.seconds > 0 && now - *playingSince >= std::chrono::duration<double>(a.seconds))
            break;

        if (state == StatePlaying || state == StatePaused) {
            const double seconds = engine.playerTimeSeconds();
            // Player seconds are rounded to whole Ms and shifted by the item's offset: 12.3456 s
            // in an item at offset 600000 gives 612346.
            const Ms ms = offsets[std::size_t(std::min<int>(index, int(offsets.size()) - 1))] +
                          Ms(std::lround(seconds * 1000.0));
            while (next < t.lineCount()) {
                const Ms lineMs = t.lines.lineTime[std::size_t(next)];
                if (lineMs > ms)
                    break;
                // Unstamped lines and lines stamped before the start are skipped without printing;
                // next still advances, so each line is looked at only once.
                if (lineMs >= 0 && lineMs >= startMs) {
                    // The second column is ms - lineMs, signed: +40 means the line was printed 40
                    // ms after its stamp.
                    std::printf("%10.3f  %+5d ms  %s\n", ms / 1000.0, int(ms - lineMs), lineLabel(t, next).c_str());
                    std::fflush(stdout);
                    ++printed;
                }
                ++next;
            }
        }
        // The tick is advanced from its last value rather than from now, so time spent in the loop
        // body does not stretch the 10 ms period.
        tick += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(tick);
    }
    engine.playerStop();
    std::cout << printed << " lines played\n";
    return ExitOk;
}

const CliRegistration registration{CliCommand{
    "play", kUsage,
    "Play a transcript's media without a window and print each line as it is spoken: the "
    "player's time, how late the line was printed after its stamped time, page:line and text. "
    "NAME is a libvlc audio output (dummy by default; pulse or alsa to listen).",
    runPlay}};

}  // namespace
}  // namespace qm::cli
