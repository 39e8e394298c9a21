/*
 * Turns a Transcript into Deposition XML text and saves it. XmlEmitter builds the output in one
 * buffer and ends every string with CR LF. It hands the buffer to a sink each time it reaches 256
 * KiB, and once more at the end. run fixes the order of elements: pages with their lines and
 * words, then media, header fields and stamping counters. writeDepositionXml and depositionXmlText
 * drive the emitter into any sink or into a string, and convertToXML streams it into an
 * AtomicFileWriter after a folder check. setTranslationFlag rewrites the TRANSLATION field of a
 * saved file and swaps the result in with two renames.
 */
#include "transcript/deposition_xml_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "support/file_io.h"
#include "support/paths.h"
#include "transcript/transcript_loading.h"

namespace fs = std::filesystem;

namespace qm {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// 1 << 18 is 262144 bytes; the buffer reserves 4096 more, so a string that crosses the mark seldom
// makes it reallocate.
constexpr std::size_t kFlushAt = std::size_t(1) << 18;

// 24 characters hold any long long in decimal (at most 20 with the sign), so to_chars always fits
// and r.ptr ends the digits.
void appendInt(std::string& out, long long value)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, std::size_t(r.ptr - buf));
}

void appendAttribute(std::string& out, std::string_view name, std::string_view value)
{
    out += ' ';
    out.append(name);
    out += "=\"";
    out.append(value);
    out += '"';
}

void appendAttribute(std::string& out, std::string_view name, long long value)
{
    out += ' ';
    out.append(name);
    out += "=\"";
    appendInt(out, value);
    out += '"';
}

// Only a finite integral number gets an <lnum> element and word elements; 12.0 is whole, but 12.5,
// infinity and NaN are not.
bool isWhole(double number) { return std::isfinite(number) && number == std::floor(number); }

// Holds references to the transcript, the options and the sink, so all three must outlive run.
class XmlEmitter {
public:
    XmlEmitter(const Transcript& t, const XmlWriteOptions& options, const std::function<void(std::string_view)>& sink)
        : t_(t), options_(options), sink_(sink)
    {
        buf_.reserve(kFlushAt + 4096);
    }

    void run()
    {
        emitLine("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        emitLine("<DEPOSITION>");
        writePages();
        writeMedia();
        writeHeader();
        writeStamping();
        emitLine("</DEPOSITION>");
        flush();
    }

private:
    // Every output string ends with CR LF.
    void emitLine(std::string_view s)
    {
        buf_.append(s);
        endString();
    }
    // Flushing happens only here and at the end of run, so a piece handed to the sink always ends
    // right after a CR LF.
    void endString()
    {
        buf_.append(kCrLf);
        if (buf_.size() >= kFlushAt)
            flush();
    }
    void flush()
    {
        if (!buf_.empty())
            sink_(buf_);
        buf_.clear();
    }

    // A time that is exactly the end of a media file belongs to the next file
    // on the joined timeline; one millisecond earlier keeps it in this one.
    Ms boundaryTime(Ms time) const
    {
        // With no media there are no boundaries to move off; otherwise, if 60000 is a boundary,
        // the time is written as 59999.
        if (t_.media.mediaCount() == 0)
            return time;
        return t_.isMediaBoundary(time) ? time - 1 : time;
    }

    int wordsOwned(int line) const
    {
        // Counts the words from this line's first word up to the next line's first word, or up to
        // wordCount for the last line; a lower next start gives 0, never a negative count.
        int next = line + 1 < t_.lineCount() ? t_.lines.lineFirstWord[line + 1] : t_.wordCount();
        return std::max(0, next - t_.lines.lineFirstWord[line]);
    }

    Ms endTime(int line) const
    {
        Ms t = t_.lines.lineTime[line];
        // The end is the end time of the word just before the next line's first word, but never
        // earlier than the line's own time; if there is no such word, the line time alone is used.
        int next = line + 1 < t_.lineCount() ? t_.lines.lineFirstWord[line + 1] : t_.wordCount();
        int before = next - 1;
        Ms end = before >= 0 && before < t_.wordCount() ? t_.words.wordEndTime[before] : 0;
        return std::max(t, end);
    }

    void writePageStart(std::int64_t page, int firstLine, int ordinal)
    {
        buf_ += "<PAGE";
        appendAttribute(buf_, "pbk", "T");
        // A filler page has no line, so its T is kNoTime.
        appendAttribute(buf_, "T", firstLine >= 0 ? boundaryTime(t_.lines.lineTime[firstLine]) : kNoTime);
        appendAttribute(buf_, "n", page);
        appendAttribute(buf_, "a", ordinal);
        buf_ += '>';
        endString();
    }

    // Lines are written in their order, a page element for each run of lines
    // on one page, so pages out of order (5, 3, 6) lose no line. The numbers
    // skipped below a page above all before it get empty page elements (not
    // for absurd gaps, which would only bloat the file).
    void writePages()
    {
        constexpr std::int64_t kMaxEmptyPages = 10000;
        const int n = t_.lineCount();
        const LineTable& l = t_.lines;
        int pageOrdinal = 0, lineOrdinal = 0;
        int line = 0;
        std::int64_t highest = 0;
        while (line < n) {
            const std::int64_t page = l.linePage[line];
            // There are no fillers before the first page. With pages 1 then 4, pages 2 and 3 are
            // written empty. With pages 5, 3, 6 nothing is filled, because 3 and 6 are not above
            // highest + 1 = 6.
            if (line > 0 && page > highest + 1 && page - highest - 1 <= kMaxEmptyPages) {
                for (std::int64_t empty = highest + 1; empty < page; ++empty) {
                    writePageStart(empty, -1, ++pageOrdinal);
                    emitLine("</PAGE>");
                }
            }
            writePageStart(page, line, ++pageOrdinal);
            int inPage = 0;
            // Consecutive lines with one page number form one element; a page that comes back
            // later opens another element with the same n.
            while (line < n && l.linePage[line] == page) {
                writeLine(line, ++inPage, ++lineOrdinal);
                ++line;
            }
            emitLine("</PAGE>");
            highest = std::max(highest, page);
        }
    }

    void writeLine(int i, int inPage, int ordinal)
    {
        const LineTable& l = t_.lines;
        const double number = l.lineNumber[i];
        const bool whole = isWhole(number);
        const bool beforeSpoken = t_.firstSpokenLine >= 0 && i < t_.firstSpokenLine;
        const std::string& text = l.lineText[i];
        const bool capitalsLine = !options_.stopMarkerFlag && isHeadingLine(text, t_.allCapitals);
        // A plain line writes its text as one piece instead of word elements. Plain means before
        // the first spoken line, a line number that is not whole, or a heading line when
        // stopMarkerFlag is off.
        const bool plain = beforeSpoken || !whole || capitalsLine;

        buf_ += "<LINE";
        appendAttribute(buf_, "pbk", std::string_view(&l.linePbk[i], 1));
        appendAttribute(buf_, "T", boundaryTime(l.lineTime[i]));
        appendAttribute(buf_, "end_T", endTime(i));
        appendAttribute(buf_, "n", DoubleToString(number));
        appendAttribute(buf_, "p", inPage);
        appendAttribute(buf_, "a", ordinal);
        buf_ += "> ";
        if (whole) {
            // Lines before the first spoken line put <lnum> right after "> " without a line break.
            if (!beforeSpoken)
                buf_ += kCrLf;
            buf_ += "<lnum> ";
            appendInt(buf_, (long long)number);
            buf_ += "</lnum>";
            buf_ += kCrLf;
        }
        if (plain)
            appendTextEscaped(buf_, text);
        if (!l.lineSpeaker[i].empty()) {
            buf_ += kCrLf;
            buf_ += "<sp>";
            appendTextEscaped(buf_, l.lineSpeaker[i]);
            buf_ += "</sp>";
            buf_ += kCrLf;
        }
        if (!l.lineDm[i].empty()) {
            buf_ += kCrLf;
            buf_ += "<dm>";
            appendTextEscaped(buf_, l.lineDm[i]);
            buf_ += "</dm>";
            buf_ += kCrLf;
        }
        const int owned = wordsOwned(i);
        if (!plain)
            writeWords(i, owned);
        // When the line owns no words but has text, the text goes out exactly once. For a
        // non-plain line writeWords wrote nothing, so the text goes here; otherwise only a CR LF
        // closes the content.
        if (owned == 0 && !text.empty()) {
            // The text is written once: here, unless it went out as plain text above.
            if (!plain)
                appendTextEscaped(buf_, text);
        } else {
            buf_ += kCrLf;
        }
        buf_ += "</LINE>";
        endString();
    }

    // The word's pbk carries its line's playback character; a recognition
    // score goes in a further attribute, which readers that do not know it skip.
    void writeWord(char pbk, double score, std::string_view text, Ms start, Ms end)
    {
        buf_ += kCrLf;
        buf_ += "<W pbk=\"";
        buf_ += pbk;
        buf_ += '"';
        // The score is written only when it is nonzero and finite, in to_chars' shortest form that
        // reads back to the same double.
        if (score != 0 && std::isfinite(score)) {
            char digits[32];
            auto r = std::to_chars(digits, digits + sizeof digits, score);
            buf_ += " score=\"";
            buf_.append(digits, std::size_t(r.ptr - digits));
            buf_ += '"';
        }
        buf_ += "> <w> ";
        appendTextEscaped(buf_, text);
        buf_ += " </w> <t>";
        appendInt(buf_, start);
        buf_ += "</t> <end_t>";
        appendInt(buf_, end);
        buf_ += "</end_t> </W>";
    }

    void writeWords(int i, int n)
    {
        const LineTable& l = t_.lines;
        const WordTable& w = t_.words;
        const int first = l.lineFirstWord[i];
        // If the line's words fall outside the word table, no word elements are written at all.
        if (first < 0 || first + n > t_.wordCount())
            return;
        // textWords_ is a member so its capacity is reused across lines; its views point into the
        // line's text and are only valid during this call.
        textWords_ = splitWords(l.lineText[i]);
        const int textCount = int(textWords_.size());
        int silences = 0;
        for (int k = 0; k < n; ++k)
            silences += w.wordSilence[first + k] ? 1 : 0;
        // Text words beyond the table's words share the line's first word time.
        int x = textCount > n && n > 0 ? textCount - n + silences : 0;
        x = std::min(x, textCount);
        const char pbk = l.linePbk[i];
        int next = 0;
        for (; next < x; ++next)
            writeWord(pbk, 0.0, textWords_[next], w.wordTime[first], w.wordTime[first]);
        for (int k = 0; k < n; ++k) {
            int word = first + k;
            if (w.wordSilence[word]) {
                writeWord(pbk, w.wordScore[word], "SIL_PAUSE", w.wordTime[word], w.wordEndTime[word]);
            } else if (next < textCount) {
                writeWord(pbk, w.wordScore[word], textWords_[next++], w.wordTime[word], w.wordEndTime[word]);
            }
        }
    }

    // "page:line" of the last line whose time is not later than the given time.
    std::string transcriptPosition(std::int64_t time) const
    {
        int found = -1;
        for (int i = 0; i < t_.lineCount(); ++i)
            if (t_.lines.lineTime[i] <= time)
                found = i;
        if (found < 0)
            found = 0;
        if (t_.lineCount() == 0)
            return "0:0";
        std::string s;
        appendInt(s, t_.lines.linePage[found]);
        s += ':';
        appendInt(s, (long long)std::floor(t_.lines.lineNumber[found]));
        return s;
    }

    void writeMedia()
    {
        // start is the sum of the earlier durations, so TranStart and TranEnd place each file on
        // the joined timeline.
        std::int64_t start = 0;
        for (int i = 0; i < t_.media.mediaCount(); ++i) {
            Ms duration = t_.media.mediaDuration[i];
            // Only the file name of the stored path is written, escaped so that quotes cannot end
            // the attribute.
            std::string name = fileNameOfStoredPath(t_.media.mediaName[i]);
            buf_ += "<MEDIA";
            buf_ += " Name=\"";
            appendAttributeEscaped(buf_, name);
            buf_ += '"';
            appendAttribute(buf_, "Duration", duration);
            appendAttribute(buf_, "TranStart", transcriptPosition(start));
            appendAttribute(buf_, "TranEnd", transcriptPosition(start + duration));
            buf_ += "/>";
            endString();
            start += duration;
        }
    }

    void writeField(std::string_view tag, std::string_view value)
    {
        buf_ += '<';
        buf_.append(tag);
        buf_ += '>';
        appendEscaped(buf_, value);
        buf_ += "</";
        buf_.append(tag);
        buf_ += '>';
        endString();
    }

    // Every header field is written, even when empty, in this fixed order.
    void writeHeader()
    {
        const HeaderFields& h = t_.header;
        writeField("CONTINUING", h.continuing);
        writeField("DEPONENT_LAST", h.deponentLast);
        writeField("DEPONENT_FIRST", h.deponentFirst);
        writeField("DEPO_DATE", h.depoDate);
        writeField("CAPTION", h.caption);
        writeField("START_PAGE", h.startPage);
        writeField("PAGE_COUNT", h.pageCount);
        writeField("DIRECT_ATTORNEY", h.directAttorney);
        writeField("SHORT_CAPTION", h.shortCaption);
        writeField("LINES_PER_PAGE", h.linesPerPage);
        writeField("TRANSLATION", h.translation);
        writeField("JOB_ID", std::to_string(h.jobId));
    }

    void writeStamping()
    {
        const StampingCounts& s = t_.stamping;
        // The counters are written when manual timestamping is on or when any count is positive.
        if (!options_.manualTimestamping && s.fastForward <= 0 && s.rewind <= 0 && s.backspace <= 0 && s.play <= 0)
            return;
        writeField("FF", std::to_string(s.fastForward));
        writeField("RW", std::to_string(s.rewind));
        writeField("BKSP", std::to_string(s.backspace));
        writeField("PLAY", std::to_string(s.play));
    }

    const Transcript& t_;
    const XmlWriteOptions& options_;
    const std::function<void(std::string_view)>& sink_;
    std::string buf_;
    std::vector<std::string_view> textWords_;
};

std::string systemText(int err) { return std::error_code(err, std::generic_category()).message(); }

// The message names both paths and the system's text for errno.
Status renameFile(const fs::path& from, const fs::path& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return fail("Cannot move " + from.string() + " to " + to.string() + ": " + systemText(errno), from.string());
    return {};
}

}  // namespace

// Each '&' becomes "&amp;", except one that already starts "&amp;", which is kept as it is. So "A
// & B &amp; C" gives "A &amp; B &amp; C", while "&lt;" becomes "&amp;lt;".
void appendEscaped(std::string& out, std::string_view text)
{
    std::size_t amp = text.find('&');
    if (amp == std::string_view::npos) {
        out.append(text);
        return;
    }
    std::size_t start = 0;
    while (amp != std::string_view::npos) {
        out.append(text.substr(start, amp - start));
        out += text.substr(amp).starts_with("&amp;") ? "&" : "&amp;";
        start = amp + 1;
        amp = text.find('&', start);
    }
    out.append(text.substr(start));
}

void appendTextEscaped(std::string& out, std::string_view text)
{
    if (text.find_first_of("<>") == std::string_view::npos) {
        appendEscaped(out, text);
        return;
    }
    // Ampersands are escaped first, so the '&' of a new "&lt;" or "&gt;" is not escaped again.
    std::string escaped;
    appendEscaped(escaped, text);
    for (char c : escaped) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
}

void appendAttributeEscaped(std::string& out, std::string_view text)
{
    // Quotes are escaped last, for values placed between double quotes.
    std::string escaped;
    appendTextEscaped(escaped, text);
    for (char c : escaped) {
        if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
}

Status checkWritableFolder(const fs::path& target)
{
    // A path without a folder is checked in the current directory.
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    fs::path probe = folder / "1zxu8j1hja.tmp";
    // The probe is created exclusively. If it already exists, it is opened for writing instead,
    // and it is removed after the check. Any failure to open is reported as a read-only folder.
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST)
        fd = ::open(probe.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return fail("Error:  " + folder.string() + "  is a read-only directory. Try saving again to a different directory",
                    target.string());
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

void writeDepositionXml(const Transcript& transcript, const XmlWriteOptions& options,
                        const std::function<void(std::string_view)>& out)
{
    // A fresh emitter is built for each call.
    XmlEmitter(transcript, options, out).run();
}

std::string depositionXmlText(const Transcript& transcript, const XmlWriteOptions& options)
{
    std::string text;
    // Collects the whole document in memory.
    writeDepositionXml(transcript, options, [&](std::string_view piece) { text.append(piece); });
    return text;
}

Status convertToXML(const Transcript& transcript, const fs::path& path, const XmlWriteOptions& options)
{
    // The folder is checked before the writer opens, so an unwritable folder gives the read-only
    // message rather than the writer's error.
    if (auto writable = checkWritableFolder(path); !writable)
        return writable;
    AtomicFileWriter writer(path);
    if (!writer.open())
        return std::unexpected(writer.error());
    writeDepositionXml(transcript, options, [&](std::string_view piece) { writer.write(piece); });
    // The result of commit is the result of the save.
    return writer.commit();
}

Status setTranslationFlag(const fs::path& path, std::string_view value)
{
    if (auto replaceable = checkReplaceable(path); !replaceable)
        return replaceable;
    // The whole file is read into memory, split into lines and joined again with CR LF.
    auto bytes = readFileBytes(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    std::string out;
    out.reserve(bytes->size() + 64);
    std::string_view text = *bytes;
    std::size_t pos = 0;
    // The pos == 0 test lets an empty file pass once; its only line is empty and is dropped, so
    // the output is empty.
    while (pos < text.size() || pos == 0) {
        std::size_t end = text.find_first_of("\r\n", pos);
        std::string_view raw = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        std::string line(raw);
        // Only the empty and "1" forms of the field are removed, wherever they stand on a line.
        for (std::string_view old : {std::string_view("<TRANSLATION></TRANSLATION>"),
                                     std::string_view("<TRANSLATION>1</TRANSLATION>")})
            for (std::size_t p = line.find(old); p != std::string::npos; p = line.find(old, p))
                line.erase(p, old.size());
        // 13 is the length of "</DEPOSITION>". The new field goes on its own line just before it,
        // and only the first closing tag on a line is replaced.
        if (std::size_t p = line.find("</DEPOSITION>"); p != std::string::npos)
            line.replace(p, 13, "<TRANSLATION>" + std::string(value) + "</TRANSLATION>\r\n</DEPOSITION>");
        // Empty lines are dropped, so blank lines in the file disappear.
        if (!line.empty()) {
            out += line;
            out += kCrLf;
        }
        if (end == std::string_view::npos)
            break;
        // CR LF counts as one line break; a lone CR or a lone LF also ends a line.
        pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    // Frees the input before the output is written.
    bytes->clear();
    fs::path tmp = path;
    tmp += ".tmp";
    fs::path tmp2 = path;
    tmp2 += ".tmp2";
    // The new text is complete on disk before the old file is moved aside.
    if (auto s = writeFileAtomically(tmp, out); !s)
        return s;
    copyModeAndOwner(path, tmp);
    // The original is moved to .tmp2 before .tmp takes its name. If the second rename fails, the
    // original stays under .tmp2.
    if (auto s = renameFile(path, tmp2); !s)
        return s;
    if (auto s = renameFile(tmp, path); !s)
        return s;
    std::error_code ec;
    // A failure to remove .tmp2 is ignored, since the new file is already in place.
    fs::remove(tmp2, ec);
    return {};
}

}  // namespace qm
