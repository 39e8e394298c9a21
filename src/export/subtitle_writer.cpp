/*
 * Turns a clip of a transcript into timed caption cues and writes them as SAMI or SRT text.
 * subtitleClipOf turns the clip's page/line positions and the suppressed regions into transcript
 * line indices and left-out time spans. clipCaptions then walks the clip's lines, skipping lines
 * inside a region, and times each cue from the clip start minus the length of the left-out spans
 * begun by then. samiText and srtText format those captions, SAMI with the word-cut text and SRT
 * with the whole line and its labels. The write functions pass the finished text to
 * writeFileAtomically.
 */
#include "export/subtitle_writer.h"

#include <algorithm>

#include "clips/word_positions.h"
#include "support/file_io.h"
#include "timestamps/time_text.h"
#include "transcript/format_common.h"
#include "transcript/transcript_writers.h"

namespace qm {

namespace {

// Blanks are only space, CR, LF and tab; any other character counts as word text.
bool isBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// An all-blank string comes back empty, because begin reaches end in the first loop.
std::string trimmed(const std::string& text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The text from the start of word `first` to the end of word `last` (shown
// word numbers from 1; last 0 means to the end), spacing kept as it is.
std::string cutToWords(const std::string& text, std::int32_t first, std::int32_t last)
{
    // Word numbers below 1 are read as 1, so the cut then starts at the first word.
    first = std::max<std::int32_t>(first, 1);
    std::size_t begin = std::string::npos;
    std::size_t end = text.size();
    std::int32_t number = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        if (i == text.size())
            break;
        std::size_t wordStart = i;
        while (i < text.size() && !isBlank(text[i]))
            ++i;
        ++number;
        if (number == first)
            begin = wordStart;
        // Example: in "a  bb c" with first 2 and last 2, word 2 starts and ends at "bb", so the
        // loop stops there and the result is "bb".
        if (last > 0 && number == last) {
            end = i;
            break;
        }
    }
    // Empty when the text has fewer than `first` words, or when `last` is below `first`, since the
    // loop stops at `last` before it ever reaches `first`.
    if (begin == std::string::npos || begin >= end)
        return std::string();
    std::string cut = text.substr(begin, end - begin);
    // With last 0 the cut runs to text.size(), so trailing blanks can be included and are dropped
    // here.
    while (!cut.empty() && isBlank(cut.back()))
        cut.pop_back();
    return cut;
}

// SAMI is HTML-like: text must not open tags or entities of its own.
std::string samiEscaped(const std::string& text) { return markupEscaped(text); }

// Sums the length of every left-out span that starts at or before `time`, whether or not the span
// has ended by then. Example: spans 1000–3000 and 5000–6000 give 2000 at time 4000 and 3000 at
// time 5000.
Ms deduction(const SubtitleClip& clip, Ms time)
{
    Ms total = 0;
    for (const RANGE& r : clip.ranges) {
        if (r.start <= time)
            total += r.end - r.start;
    }
    return total;
}

// True when the line falls in any region's inclusive line span; the spans are checked one by one
// and may overlap.
bool leftOut(const SubtitleClip& clip, int line)
{
    for (const auto& [first, last] : clip.leftOutLines) {
        if (line >= first && line <= last)
            return true;
    }
    return false;
}

}  // namespace

SubtitleClip subtitleClipOf(const Transcript& transcript, const Clip& clip, const std::vector<REDACTION>& regions)
{
    SubtitleClip out;
    out.firstLine = findLine(transcript, clip.clipStartPage, clip.clipStartLine);
    out.lastLine = findLine(transcript, clip.clipEndPage, clip.clipEndLine);
    // If either end of the clip cannot be found, the clip gets firstLine 0 and lastLine -1, so
    // clipCaptions produces no captions.
    if (out.firstLine < 0 || out.lastLine < 0) {
        out.firstLine = 0;
        out.lastLine = -1;
    }
    out.firstWord = clip.clipStartWord;
    out.lastWord = clip.clipEndWord;
    out.clipStartTime = clip.clipStartTime;
    collectClipRanges(regions, clip.clipStartTime, clip.clipEndTime, out.ranges);
    // Every region whose two ends are found is kept as a line span, even one outside the clip; a
    // region with an unfound end is dropped.
    for (const REDACTION& region : regions) {
        int first = findLine(transcript, region.startPage, region.startLine);
        int last = findLine(transcript, region.endPage, region.endLine);
        if (first >= 0 && last >= 0)
            out.leftOutLines.emplace_back(first, last);
    }
    return out;
}

Ms cueTime(const Transcript& transcript, const SubtitleClip& clip, int line)
{
    // The same timing clipCaptions uses for a cue start; `line` is not range-checked here.
    Ms lineTime = transcript.lines.lineTime[std::size_t(line)];
    return lineTime - clip.clipStartTime - deduction(clip, lineTime);
}

std::vector<Caption> clipCaptions(const Transcript& transcript, const SubtitleClip& clip)
{
    std::vector<Caption> captions;
    const LineTable& lines = transcript.lines;
    // The line range is clamped to the transcript, so a lastLine past the end or a negative
    // firstLine does not index outside the line table.
    int last = std::min(clip.lastLine, transcript.lineCount() - 1);
    for (int line = std::max(clip.firstLine, 0); line <= last; ++line) {
        if (leftOut(clip, line))
            continue;
        Caption caption;
        caption.line = line;
        Ms lineTime = lines.lineTime[std::size_t(line)];
        // Example: clip start 10000, line time 25000 and one 3000 ms left-out span starting at
        // 12000 give a deduction of 13000 and a cue start of 12000.
        Ms deducted = clip.clipStartTime + deduction(clip, lineTime);
        caption.start = lineTime - deducted;
        // The end uses the next transcript line's time with this line's deduction, even if that
        // next line is left out; the transcript's last line gets a zero-length cue.
        caption.end = line + 1 < transcript.lineCount() ? lines.lineTime[std::size_t(line) + 1] - deducted
                                                        : caption.start;
        // An unstamped next line would end the cue before it starts.
        caption.end = std::max(caption.end, caption.start);

        // Blanks around the text (a reader keeps the one after a cut label) mean nothing in a caption.
        const std::string text = trimmed(lines.lineText[std::size_t(line)]);
        caption.wholeText = text;
        // Only the clip's first and last lines are cut at words; with from 1 and to 0 the whole
        // trimmed text is used and cutToWords is skipped.
        std::int32_t from = line == clip.firstLine ? clip.firstWord : 1;
        std::int32_t to = line == clip.lastLine ? clip.lastWord : 0;
        caption.text = (from <= 1 && to <= 0) ? text : cutToWords(text, from, to);
        if (!lines.lineSpeaker[std::size_t(line)].empty())
            caption.label += lines.lineSpeaker[std::size_t(line)] + " ";
        if (!lines.lineDm[std::size_t(line)].empty())
            caption.label += lines.lineDm[std::size_t(line)] + " ";
        captions.push_back(std::move(caption));
    }
    return captions;
}

std::string srtTimeText(Ms time)
{
    // SRT writes a comma before the milliseconds, so the last '.' of the formatted time becomes
    // ','.
    std::string text = formatTimeText(time);
    if (std::size_t dot = text.rfind('.'); dot != std::string::npos)
        text[dot] = ',';
    return text;
}

// The paragraph style of clip captions: black on white.
constexpr std::string_view kClipSamiStyle =
    "\t\tP {margin-left: 29pt; margin-right: 29pt; font-size: 10pt;\r\n"
    "\t\ttext-align: left; font-family: veranda;\r\n"
    "\t\tfont-weight: normal; color: black; background-color: white;}\r\n\r\n";

std::string samiText(const Transcript& transcript, const SubtitleClip& clip, const std::string& mediaPath,
                     Ms mediaDuration, bool threeLine)
{
    std::string out;
    out += samiHeader(mediaPath, mediaDuration, kClipSamiStyle);

    std::vector<Caption> captions = clipCaptions(transcript, clip);
    for (std::size_t i = 0; i < captions.size(); ++i) {
        // SAMI Start is in milliseconds; a cue before the clip start is clamped to 0.
        out += "\t<SYNC Start=" + std::to_string(std::max<Ms>(captions[i].start, 0)) + ">\r\n";
        out += "\t\t<P Class=ENUSCC>";
        if (threeLine) {
            // Rolling captions: the two caption lines shown before this one stay above it.
            for (std::size_t k = i >= 2 ? i - 2 : 0; k < i; ++k)
                out += samiEscaped(captions[k].text) + " <BR>\r\n";
        }
        out += samiEscaped(captions[i].text) + " \r\n";
    }
    out += "</BODY>\r\n</SAMI>\r\n";
    return out;
}

std::string srtText(const Transcript& transcript, const SubtitleClip& clip)
{
    std::string out;
    int n = 0;
    for (const Caption& caption : clipCaptions(transcript, clip)) {
        // Cues are numbered from 1 in caption order.
        out += std::to_string(++n) + "\r\n";
        out += srtTimeText(caption.start) + " --> " + srtTimeText(caption.end) + "\r\n";
        // SRT shows the speaker and Q/A label before the full line text, not the word-cut text
        // SAMI uses.
        out += caption.label + caption.wholeText + "\r\n\r\n";
    }
    return out;
}

Status writeSamiFile(const Transcript& transcript, const SubtitleClip& clip, const std::string& mediaPath,
                     Ms mediaDuration, bool threeLine, const std::filesystem::path& path)
{
    return writeFileAtomically(path, samiText(transcript, clip, mediaPath, mediaDuration, threeLine));
}

Status writeSrtFile(const Transcript& transcript, const SubtitleClip& clip, const std::filesystem::path& path)
{
    return writeFileAtomically(path, srtText(transcript, clip));
}

}  // namespace qm
