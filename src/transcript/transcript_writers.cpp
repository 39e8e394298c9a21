/*
 * Builds the whole text of each export format from the transcript's line tables: court-reporter
 * plain text, the whole-transcript SAMI captions, CTX text and the plain view text used by marker
 * lists. Each writer walks the lines in table order and reads the speaker, designation, text,
 * page, number and time columns by index, leaving the model unchanged. The helpers shape one line
 * for one-row output: isWholeLine filters out inserted lines, composedText puts the speaker and
 * designation before the text, and oneRow turns CR and LF into blanks so that every line stays on
 * one row.
 */
#include "transcript/transcript_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "transcript/format_common.h"
#include "transcript/text_import.h"

namespace qm {

namespace {

// A line counts as whole when its number is an integer from 1 to kMaxLines. An inserted line such
// as 3.5, or a line numbered 0, fails this test.
bool isWholeLine(const Transcript& t, int i)
{
    double n = t.lines.lineNumber[i];
    return n >= 1 && n == std::floor(n) && n <= double(kMaxLines);
}

// Drops one trailing colon, so "Q:" becomes "Q". Each writer then adds its own separator after it.
std::string withoutColon(std::string_view dm)
{
    if (!dm.empty() && dm.back() == ':')
        dm.remove_suffix(1);
    return std::string(dm);
}

/// Speaker label and designation in front of the text, as a reader sees the line.
std::string composedText(const Transcript& t, int i)
{
    std::string out;
    if (!t.lines.lineSpeaker[i].empty())
        out += t.lines.lineSpeaker[i] + "  ";
    if (!t.lines.lineDm[i].empty())
        out += withoutColon(t.lines.lineDm[i]) + ".  ";
    // Leading blanks of the text are trimmed so that the fixed separators are the only gap. For
    // example, speaker "THE WITNESS" with no designation and text "  Yes" gives "THE WITNESS
    // Yes".
    out += trimLeft(t.lines.lineText[i]);
    return out;
}

// Line texts may hold CR or LF. Each one becomes a single blank, so one transcript line is always
// written as one output row.
std::string oneRow(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

}  // namespace

std::string plainText(const Transcript& t)
{
    // Time tokens are written only when at least one line has a time above 0. An untimed
    // transcript therefore gets none.
    bool timed = std::any_of(t.lines.lineTime.begin(), t.lines.lineTime.end(), [](Ms v) { return v > 0; });
    std::string out;
    bool firstPage = true;
    std::int64_t page = 0;
    int nextNumber = 1;
    // "%2d" right-aligns numbers below 10, so 7 is written as " 7" and the text column lines up.
    auto putNumber = [&out](int n) {
        char number[16];
        std::snprintf(number, sizeof number, "%2d", n);
        out += number;
    };
    for (int i = 0; i < t.lineCount(); ++i) {
        if (!isWholeLine(t, i))
            continue;  // an inserted line has no number of its own on paper
        // A header is written whenever the page differs from that of the previous whole line. The
        // per-page numbering then restarts at 1.
        if (firstPage || t.lines.linePage[i] != page) {
            page = t.lines.linePage[i];
            if (!firstPage)
                out += '\f';
            out += std::string(60, ' ') + "page " + std::to_string(page) + "\r\n\r\n";
            firstPage = false;
            nextNumber = 1;
        }
        // Paper numbers every line of a page; a gap (blank lines the import
        // skipped before the testimony) is written as bare numbers.
        const int number = int(t.lines.lineNumber[i]);
        for (; nextNumber < number; ++nextNumber) {
            putNumber(nextNumber);
            out += "\r\n";
        }
        // The max keeps nextNumber from going back when a number repeats or drops, so no bare
        // number is written twice.
        nextNumber = std::max(nextNumber, number + 1);
        // A negative lineTime marks an untimed line, which gets no token even in a timed
        // transcript.
        if (timed && t.lines.lineTime[i] >= 0)
            out += formatTimeToken(t.lines.lineTime[i]) + " ";
        putNumber(number);
        // The reader keeps what follows the number, with its leading blank.
        std::string text = t.lines.lineSpeaker[i].empty() && t.lines.lineDm[i].empty()
                               ? oneRow(t.lines.lineText[i])
                               : oneRow(composedText(t, i));
        // The reader expects a blank after the number. One is added only when the text does not
        // already start with one.
        if (text.empty() || text.front() != ' ')
            out += ' ';
        out += text;
        out += "\r\n";
    }
    return out;
}

std::string samiHeader(std::string_view mediaName, Ms mediaLength, std::string_view paragraphStyle)
{
    std::string out;
    out += "<SAMI>\r\n";
    out += "<HEAD>\r\n";
    out += "\t<TITLE>Untitled</TITLE>\r\n";
    out += "\t<SAMIPARAM>\r\n";
    out += "\t\tCopyright {(C)Copyright info}\r\n";
    out += "\t\tMedia {" + markupEscaped(mediaName) + "}\r\n";
    out += "\t\tMetrics {time:ms; duration: " + std::to_string(mediaLength) + ";}\r\n";
    out += "\t\tSpec {MSFT:1.0;}\r\n";
    out += "\t</SAMIPARAM>\r\n\r\n";
    out += "\t<STYLE TYPE=\"text/css\"><!--\r\n";
    out += paragraphStyle;
    out += "\t\tTABLE {width: \"248pt\" ;}\r\n\r\n";
    out += "\t\t.ENUSCC {Name: \"English Captions\"; lang: en-US_CC;}\r\n\r\n";
    out += "\t\t#Source {margin-bottom: -15pt; background-color: silver;\r\n";
    out += "\t\t\tcolor: black; vertical-align: normal; font-size: 12pt;\r\n";
    out += "\t\t\tfont-family: tahoma, arial, sans-serif;\r\n";
    out += "\t\t\tfont-weight: normal;}\r\n";
    out += "\t\t#BigPrint-1 {color: yellow; font-size: 24pt;}-->\r\n";
    out += "\t</STYLE>\r\n";
    out += "</HEAD>\r\n\r\n";
    out += "<BODY>\r\n";
    // The header ends inside an open title cue at time 0. The caller's first SYNC follows straight
    // after it.
    out += "\t<SYNC Start=0>\r\n";
    out += "\t\t<P Class=ENUSCC ID=SOURCE>Untitled\r\n";
    return out;
}

// The paragraph style of the whole-transcript captions: white on black.
constexpr std::string_view kWholeTranscriptSamiStyle =
    "\t\tP {margin-left: 29pt; margin-right: 29pt; font-size: 12pt;\r\n"
    "\t\ttext-align: left; font-family: tahoma, arial, sans-serif;\r\n"
    "\t\tfont-weight: normal; color: white; background-color: black;}\r\n\r\n";

std::string samiText(const Transcript& t, SamiLayout layout, std::string_view mediaName, Ms mediaLength)
{
    std::string out;
    out += samiHeader(mediaName, mediaLength, kWholeTranscriptSamiStyle);
    const int n = t.lineCount();
    // Each cue row is one line's text, made into one row and escaped for markup.
    auto row = [&t](int i) { return markupEscaped(oneRow(t.lines.lineText[std::size_t(i)])); };
    for (int i = 0; i < n; ++i) {
        // An untimed line shows from the start rather than at a negative time.
        out += "\t<SYNC Start=" + std::to_string(std::max<Ms>(0, t.lines.lineTime[i])) + ">\r\n";
        out += "\t\t<P Class=ENUSCC>";
        if (layout == SamiLayout::OneLine) {
            out += row(i) + " \r\n";
            continue;
        }
        // ThreeLine shows the previous, current and next rows separated by <BR>. The first cue has
        // no previous row and the last has no next, so with 3 lines cue 0 holds rows 0 and 1.
        if (i > 0)
            out += row(i - 1) + "<BR>\r\n";
        out += row(i);
        if (i + 1 < n)
            out += "<BR>\r\n" + row(i + 1) + " \r\n";
        else
            out += " \r\n";
    }
    out += "</BODY>\r\n</SAMI>\r\n";
    return out;
}

std::string ctxText(const Transcript& t)
{
    std::string out = "[FILE HEADER]\r\n[DEPO TEXT START]\r\n";
    for (int i = 0; i < t.lineCount(); ++i) {
        double n = t.lines.lineNumber[i];
        // Only integral numbers within ±1e9 are written, which keeps the int cast below in range.
        // Inserted lines such as 2.5 are left out.
        if (n != std::floor(n) || std::fabs(n) > 1e9)
            continue;
        char number[32];
        std::snprintf(number, sizeof number, "%04d%02d", int(t.lines.linePage[i]), int(n));
        out += number;
        out.append(10, ' ');
        if (!t.lines.lineSpeaker[i].empty())
            out += t.lines.lineSpeaker[i] + "  ";
        if (!t.lines.lineDm[i].empty())
            out += withoutColon(t.lines.lineDm[i]) + "    ";
        out += oneRow(std::string(trimLeft(t.lines.lineText[i])));
        out += "\r\n";
    }
    out += "[EOF]";
    return out;
}

std::string plainViewText(const Transcript& t)
{
    std::string out;
    std::int64_t lastPage = std::int64_t(-1) << 40;
    for (int i = 0; i < t.lineCount(); ++i) {
        std::string page = "Page " + std::to_string(t.lines.linePage[i]);
        // A page equal to the previous line's page is shown as blanks of the same width. Only the
        // first line of each run of a page shows "Page N".
        if (t.lines.linePage[i] == lastPage)
            page = std::string(page.size(), ' ');
        lastPage = t.lines.linePage[i];
        double n = t.lines.lineNumber[i];
        // A fractional number shows as blank. Every number is right-aligned to a width of 4.
        std::string number = n == std::floor(n) ? DoubleToString(n) : std::string();
        if (number.size() < 4)
            number.insert(0, 4 - number.size(), ' ');
        out += page + " " + number + "  " + oneRow(composedText(t, i)) + "\r\n";
    }
    return out;
}

}  // namespace qm
