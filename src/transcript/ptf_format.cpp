/*
 * Reads and writes PTF transcripts: text made of "key=value" lines grouped between "begin=" and
 * "end=" markers, saved next to a VID file that carries the times. Reading decodes the bytes and
 * takes firstpage, pagelen and vidcheck from the lines before the Text section. Each numbered Text
 * line then becomes a transcript line, with a leading speaker label split off, and the page turns
 * at each "fmt=pb". Writing keeps only lines with whole line numbers and encodes page and number
 * into each key so that the reader's arithmetic restores them. It records a CRC-and-size check of
 * the VID bytes and saves both files through temporaries, renaming the PTF first.
 */
#include "transcript/ptf_format.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <zlib.h>

#include "support/file_io.h"
#include "support/text_encoding.h"
#include "transcript/format_common.h"
#include "transcript/transcript_loading.h"
#include "transcript/vid_format.h"

namespace qm {

namespace {

// Upper bound on lines read from one file; lines past it are dropped and reported through
// PtfReadResult::truncated.
constexpr std::size_t kMaxPtfLines = 100000;
// Longest run of words taken as a speaker label ("BY MR. VAN DER BERG:").
constexpr std::size_t kMaxLabelWords = 6;

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool hasLowerCase(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool hasDigit(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isQaLabel(std::string_view word)
{
    return word == "Q" || word == "Q." || word == "Q:" || word == "A" || word == "A." || word == "A:";
}

/// A line key: the digits before the first '=' (up to 18 of them).
std::optional<std::int64_t> lineKey(std::string_view text)
{
    text = trimBlanks(text);
    // At most 18 digits keeps the value below 10^18, so it cannot overflow int64. A key such as
    // "begin", or an empty one, is rejected.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

/// One PTF Text line: designation field, speaker label, text.
std::string ptfLineText(const Transcript& t, int i)
{
    std::string out;
    std::string_view dm = t.lines.lineDm[i];
    // A trailing colon becomes a period, so "P1:" gives "P1.". Blanks then pad the field to four
    // columns, or add one blank when it is already that wide. Without a designation, the field is
    // four blanks.
    if (!dm.empty()) {
        if (dm.back() == ':')
            dm.remove_suffix(1);
        out += dm;
        out += '.';
    }
    out.append(out.size() < 4 ? 4 - out.size() : 1, ' ');
    if (!t.lines.lineSpeaker[i].empty()) {
        // The label is set off by ten blanks before it and one after.
        out.append(10, ' ');
        out += t.lines.lineSpeaker[i];
        out += ' ';
    }
    std::string text(trimLeft(t.lines.lineText[i]));
    // A line break inside the text would start a new PTF line.
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    // Trimmed after line breaks became blanks, so a text ending in CR LF leaves no trailing blank.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    out += text;
    return out;
}

}  // namespace

SpeakerSplit takeSpeakerLabel(std::string_view text)
{
    std::string_view body = trimLeft(text);
    // Marked form: ">>" name ':'.
    if (startsWith(body, ">>")) {
        // The name runs to the first colon after ">>": ">> JANE DOE: Yes." gives the label "JANE
        // DOE:" and the rest " Yes.". Only blanks before the colon give "Unknown:". With no colon,
        // the text falls through to the word test.
        std::size_t colon = body.find(':');
        if (colon != std::string_view::npos) {
            std::string name(trimBlanks(body.substr(2, colon - 2)));
            return {name.empty() ? std::string("Unknown:") : name + ":", body.substr(colon + 1)};
        }
    }
    // Words without lower-case letters or digits, the last of them ending in
    // ':'. A title such as "MR." may end with a period inside the label.
    std::size_t pos = 0;
    std::size_t words = 0;
    while (words < kMaxLabelWords) {
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t'))
            ++pos;
        std::size_t start = pos;
        while (pos < body.size() && body[pos] != ' ' && body[pos] != '\t')
            ++pos;
        if (pos == start)
            break;
        std::string_view word = body.substr(start, pos - start);
        // Q and A markers, bare or with '.' or ':', never start a label, so "Q: Where?" keeps its
        // whole text.
        if (words == 0 && isQaLabel(word))
            break;
        // A word with a lower-case letter or a digit ends the search without a label. "THE
        // WITNESS: Yes" gives the label "THE WITNESS:", while "Mr. Smith: Yes" gives none.
        if (hasLowerCase(word) || hasDigit(word))
            break;
        ++words;
        if (word.back() == ':') {
            std::string_view label = trimBlanks(body.substr(0, pos));
            // A run made only of colons, such as ":", is not a label.
            if (label.find_first_not_of(": \t") == std::string_view::npos)
                break;
            return {std::string(label), body.substr(pos)};
        }
    }
    // Without a label, the original text is returned, leading blanks included.
    return {std::string(), text};
}

Result<PtfReadResult> parsePTFBytes(Transcript& t, std::string_view rawBytes, ProgressSink& progress)
{
    std::string path = t.path;
    // The path is kept across clear(), so a transcript read from a file still names it in later
    // errors.
    t.clear();
    t.path = path;
    t.header.jobId = -1;
    progress.setCaption("Parsing PTF file");

    PtfReadResult result;
    std::string bytes = toUtf8(rawBytes);
    std::vector<std::string_view> lines = splitLinesLf(bytes, kMaxPtfLines, &result.truncated);

    std::int64_t page = 1;
    std::int64_t pageLength = -1;
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // Only lines before the first "begin=Text" are header lines. If there is no such line,
        // textStart lies past the end and no transcript lines are read.
        if (line.find("begin=Text") != std::string_view::npos)
            break;
        if (startsWith(line, "firstpage="))
            page = atoiSaturating(line.substr(10));
        else if (startsWith(line, "pagelen="))
            pageLength = atoiSaturating(line.substr(8));
        else if (startsWith(line, "vidcheck="))
            result.vidCheck = trimBlanks(line.substr(9));
    }
    const std::size_t textStart = i + 1;

    // Without a stated page length, the lines before the first page break make
    // a page. Counted before reading, so that those lines get their numbers too.
    if (pageLength <= 0) {
        // Also taken when pagelen is zero or negative. For example, 20 keyed lines before the
        // first "fmt=pb" make a 20-line page; with none, 25 is used.
        pageLength = 0;
        for (std::size_t j = textStart; j < lines.size(); ++j) {
            std::string_view line = lines[j];
            if (startsWith(line, "fmt=pb"))
                break;
            std::size_t eq = line.find('=');
            if (eq != std::string_view::npos && line.find("end=Text") == std::string_view::npos &&
                lineKey(line.substr(0, eq)))
                ++pageLength;
        }
        if (pageLength <= 0)
            pageLength = 25;
    }
    // Capped at kMaxLines, so a huge pagelen still fits the model.
    t.linesPerPage = std::int32_t(std::min<std::int64_t>(pageLength, kMaxLines));

    // Progress is reported about a hundred times over the file.
    const std::size_t every = std::max<std::size_t>(1, lines.size() / 100);
    for (std::size_t j = textStart; j < lines.size(); ++j) {
        if (j % every == 0)
            progress.setProgress((long long)j, (long long)lines.size());
        std::string_view line = lines[j];
        if (startsWith(line, "fmt=pb")) {
            // The page number stops at INT32_MAX, so the later cast to int32 keeps its value.
            if (page < std::numeric_limits<std::int32_t>::max())
                ++page;
            continue;
        }
        std::size_t eq = line.find('=');
        // An "end=Text" line is skipped rather than ending the loop, so keyed lines after it are
        // still read.
        if (eq == std::string_view::npos || line.find("end=Text") != std::string_view::npos)
            continue;
        std::optional<std::int64_t> key = lineKey(line.substr(0, eq));
        if (!key)
            continue;  // "begin=..." and other section lines are not transcript lines
        SpeakerSplit split = takeSpeakerLabel(line.substr(eq + 1));
        std::string text = " ";
        text += trimLeft(split.rest);
        while (text.size() > 1 && (text.back() == ' ' || text.back() == '\t'))
            text.pop_back();
        double number = double(*key % pageLength + 1);
        // Reaching the model's line or word limit stops the read and marks the result truncated.
        // Lines already read are kept.
        if (!appendLineWithWords(t, std::int32_t(page), number, std::move(text))) {
            result.truncated = true;
            break;
        }
        int index = t.lineCount() - 1;
        // The words were taken from the text without the label, so a label never adds word
        // entries.
        t.lines.lineSpeaker[index] = std::move(split.label);
        if (t.firstSpokenLine < 0 && t.lines.lineSpeaker[index].find("VIDEOGRAPHER:") != std::string::npos &&
            hasLowerCase(t.lines.lineText[index]))
            t.firstSpokenLine = index;
    }
    if (t.firstSpokenLine < 0 && t.lineCount() > 0)
        t.firstSpokenLine = 0;
    return result;
}

Result<PtfReadResult> parsePTFFile(Transcript& t, const std::filesystem::path& path, ProgressSink& progress)
{
    progress.setCaption("Loading PTF file");
    t.clear();
    // Set before reading so that errors raised while adding lines name this file.
    t.path = path.string();
    Result<std::string> bytes = readFileBytes(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    // Decoded and mended in memory; the file stays as it is.
    if (auto ready = prepareTranscriptText(*bytes, path); !ready)
        return std::unexpected(ready.error());
    // A file without a Text section is refused here instead of loading as an empty transcript.
    if (bytes->find("begin=Text") == std::string::npos)
        return fail("This is not a PTF transcript: it has no \"begin=Text\" section", path.string());
    return parsePTFBytes(t, *bytes, progress);
}

std::vector<int> ptfLines(const Transcript& t)
{
    std::vector<int> out;
    for (int i = 0; i < t.lineCount(); ++i) {
        double n = t.lines.lineNumber[i];
        // Only whole numbers from 1 to kMaxLines can be keyed, so a line numbered 0 or 3.5 is left
        // out of the PTF.
        if (n >= 1 && n == std::floor(n) && n <= double(kMaxLines))
            out.push_back(i);
    }
    return out;
}

int ptfPageLength(const Transcript& t)
{
    int longest = 0;
    for (int i : ptfLines(t))
        longest = std::max(longest, int(t.lines.lineNumber[i]));
    // 25 matches the reader's default when neither the header nor the text gives a length.
    return longest > 0 ? longest : 25;
}

std::string vidPairCheck(std::string_view vidBytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::size_t at = 0; at < vidBytes.size();) {
        // zlib's crc32 takes a uInt length, so the bytes are fed in pieces of at most 2^30.
        // Chaining the calls gives the same CRC as one pass.
        const uInt piece = uInt(std::min<std::size_t>(vidBytes.size() - at, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(vidBytes.data() + at), piece);
        at += piece;
    }
    char text[40];
    // The check is eight hex digits of the CRC, a colon and the byte count: an empty VID gives
    // "00000000:0".
    std::snprintf(text, sizeof text, "%08lx:%zu", (unsigned long)(crc & 0xFFFFFFFFul), vidBytes.size());
    return text;
}

std::string ptfText(const Transcript& t, std::string_view name, std::string_view vidCheck)
{
    const std::vector<int> lines = ptfLines(t);
    const std::int64_t pageLength = ptfPageLength(t);
    const std::int64_t firstPage = lines.empty() ? 1 : t.lines.linePage[lines.front()];

    std::string out;
    auto put = [&out](std::string_view a, std::string_view b = {}) {
        out += a;
        out += b;
        out += "\r\n";
    };
    put("begin=Head");
    put("type=ptf");
    put("version=1.3");
    put("end=Head");
    put("begin=CaseInfo");
    put("path=");
    put("name=", name);
    put("end=CaseInfo");
    put("begin=TranscriptInfo");
    put("datetime=2000 1 1 12 0 0");
    put("name=", name);
    put("firstpage=", std::to_string(firstPage));
    put("pagelen=", std::to_string(pageLength));
    if (!vidCheck.empty())
        put("vidcheck=", vidCheck);
    put("end=TranscriptInfo");
    for (const char* section : {"ActiveIssues", "DeletedIssues", "Annotations"}) {
        put("begin=", section);
        put("end=", section);
    }
    put("begin=Text");
    // The reader numbers a line (key mod page length) + 1 and turns the page at
    // each "fmt=pb", so keys count page slots and a page without lines still
    // gets its break.
    std::int64_t page = firstPage;
    for (int i : lines) {
        // max keeps the page from moving back when a line's page is below the current one. Each
        // page crossed writes one "fmt=pb", so even a page without lines advances the reader.
        std::int64_t linePage = std::max<std::int64_t>(t.lines.linePage[i], page);
        for (; page < linePage; ++page)
            put("fmt=pb");
        // Example: first page 5, page length 25, a line numbered 3 on page 7 gets key 2*25+3-1 =
        // 52. The reader computes 52 mod 25 + 1 = 3, and the two "fmt=pb" lines written before it
        // take the page from 5 to 7.
        std::int64_t key = (page - firstPage) * pageLength + std::int64_t(t.lines.lineNumber[i]) - 1;
        put(std::to_string(key) + "=", ptfLineText(t, i));
    }
    if (!lines.empty())
        put("fmt=pb");
    put("end=Text");
    return out;
}

Status writePTF(const Transcript& t, const std::filesystem::path& path)
{
    std::filesystem::path ptfPath = path, vidPath = path;
    // Both files take the given path's stem, so "day1.xml" is saved as day1.ptf and day1.vid.
    ptfPath.replace_extension(".ptf");
    vidPath.replace_extension(".vid");
    if (Status ok = checkFolderWritable(ptfPath); !ok)
        return ok;

    std::vector<int> lines = ptfLines(t);
    if (!lines.empty()) {
        // Keys grow with the page span times the page length, so a span wider than kMaxLines pages
        // is refused before anything is written.
        std::int64_t span = std::int64_t(t.lines.linePage[lines.back()]) - t.lines.linePage[lines.front()];
        if (span > kMaxLines)
            return fail("The transcript's pages run from " + std::to_string(t.lines.linePage[lines.front()]) +
                            " to " + std::to_string(t.lines.linePage[lines.back()]) +
                            ": too many pages for a PTF file",
                        ptfPath.string());
    }
    // The VID is built from the same chosen lines, and its check goes into the PTF header.
    Result<std::string> vid = vidBytes(t, lines);
    if (!vid)
        return std::unexpected(vid.error());
    std::string text = ptfText(t, ptfPath.stem().string(), vidPairCheck(*vid));

    // Both files are complete on disk in their temporaries before either is
    // replaced; the PTF goes first, so that a stop between the renames leaves
    // a PTF whose check names the VID that did not arrive.
    AtomicFileWriter vidWriter(vidPath), ptfWriter(ptfPath);
    // Both temporaries are opened before either is written, so a failure here leaves both targets
    // untouched.
    if (!vidWriter.open())
        return std::unexpected(vidWriter.error());
    if (!ptfWriter.open())
        return std::unexpected(ptfWriter.error());
    vidWriter.write(*vid);
    ptfWriter.write(text);
    if (Status ok = vidWriter.prepare(); !ok)
        return ok;
    if (Status ok = ptfWriter.prepare(); !ok)
        return ok;
    if (Status ok = ptfWriter.commit(); !ok)
        return ok;
    // This error is reached only after the PTF has been renamed in, so the message says that its
    // VID is missing.
    if (Status ok = vidWriter.commit(); !ok) {
        Error error = ok.error();
        error.message += "; " + ptfPath.filename().string() + " was saved but its VID was not, so the times are "
                         "missing until the pair is saved again";
        return std::unexpected(error);
    }
    return {};
}

}  // namespace qm
