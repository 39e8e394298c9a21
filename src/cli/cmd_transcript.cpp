// quillmark-cli info and convert: what a transcript holds, and conversion
// between transcript formats.
#include <cstdio>
#include <iostream>
#include <sstream>

#include "settings/preferences.h"
#include "cli/cli_command.h"
#include "cli/package_session.h"
#include "support/file_lock.h"
#include "timestamps/interpolation.h"
#include "app/save_as.h"
#include "app/transcript_formats.h"

namespace qm::cli {
namespace {

struct Summary {
    int pages = 0;
    int qLines = 0, aLines = 0, colloquyLines = 0, timedLines = 0;
};

Summary summarise(const Transcript& t)
{
    Summary s;
    const LineTable& l = t.lines;
    for (int i = 0; i < t.lineCount(); ++i) {
        // A page is counted each time the page number differs from the line before, so page
        // numbers 1, 1, 2, 2, 1 count as 3 pages.
        if (i == 0 || l.linePage[i] != l.linePage[i - 1])
            ++s.pages;
        // Markers must equal "Q:" or "A:" exactly; the speaker test below is separate, so one line
        // can count as both a question and colloquy.
        if (l.lineDm[i] == "Q:")
            ++s.qLines;
        else if (l.lineDm[i] == "A:")
            ++s.aLines;
        if (!l.lineSpeaker[i].empty())
            ++s.colloquyLines;
        // Only a time above 0 counts as timed; 0 or less is an unstamped line.
        if (l.lineTime[i] > 0)
            ++s.timedLines;
    }
    return s;
}

// The first spoken line and word, -1 when the index names none.
int spokenLine(const Transcript& t) { return t.firstSpokenLine < t.lineCount() ? t.firstSpokenLine : -1; }
int spokenWord(const Transcript& t) { return t.firstSpokenWord < t.wordCount() ? t.firstSpokenWord : -1; }

std::string lineLabel(const Transcript& t, int line)
{
    if (line < 0 || line >= t.lineCount())
        return "";
    // An index out of range gives an empty label; otherwise page and line number, with the line
    // number formatted by DoubleToString.
    return std::to_string(t.lines.linePage[line]) + ":" + DoubleToString(t.lines.lineNumber[line]);
}

std::vector<std::pair<std::string, std::string>> headerRows(const Transcript& t)
{
    const HeaderFields& h = t.header;
    // One fixed order serves both text and JSON output, so both list the header alike; jobId is
    // the one number and is converted to text.
    return {{"CONTINUING", h.continuing},         {"DEPONENT_LAST", h.deponentLast},
            {"DEPONENT_FIRST", h.deponentFirst},  {"DEPO_DATE", h.depoDate},
            {"CAPTION", h.caption},               {"START_PAGE", h.startPage},
            {"PAGE_COUNT", h.pageCount},          {"DIRECT_ATTORNEY", h.directAttorney},
            {"SHORT_CAPTION", h.shortCaption},    {"LINES_PER_PAGE", h.linesPerPage},
            {"TRANSLATION", h.translation},       {"JOB_ID", std::to_string(h.jobId)}};
}

std::string formatDuration(Ms ms)
{
    if (ms < 0)
        return "unknown";
    char buf[32];
    // For example 3723045 ms prints "1:02:03.045"; hours do not wrap, so 100 hours prints as
    // 100:00:00.000.
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d.%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return buf;
}

void printText(const Transcript& t, const TranscriptLoadResult& loaded, const std::string& path)
{
    Summary s = summarise(t);
    const int fsl = spokenLine(t), fsw = spokenWord(t);
    std::cout << "File:               " << path << "\n"
              << "Pages:              " << s.pages << "\n"
              << "Lines:              " << t.lineCount() << " (" << s.timedLines << " timed)\n"
              << "Words:              " << t.wordCount() << "\n"
              << "Lines per page:     " << t.linesPerPage << "\n"
              << "First spoken line:  " << (fsl >= 0 ? lineLabel(t, fsl) + "  " + t.lines.lineText[fsl] : "none") << "\n"
              << "First spoken word:  " << (fsw >= 0 ? t.words.wordText[fsw] + " at " + formatDuration(t.words.wordTime[fsw]) : "none") << "\n"
              << "Question lines:     " << s.qLines << "\n"
              << "Answer lines:       " << s.aLines << "\n"
              << "Colloquy lines:     " << s.colloquyLines << "\n"
              << "All capitals:       " << (t.allCapitals ? "yes" : "no") << "\n"
              << "Media files:        " << t.media.mediaCount() << "\n";
    for (int i = 0; i < t.media.mediaCount(); ++i) {
        // A media file is marked missing when its index appears anywhere in the loader's
        // missing-media list.
        bool missing = false;
        for (const auto& m : loaded.missingMedia)
            missing = missing || m.index == i;
        std::cout << "  " << t.media.mediaName[i] << "  " << formatDuration(t.media.mediaDuration[i])
                  << (missing ? "  (missing)" : "") << "\n";
    }
    std::cout << "Header:\n";
    for (const auto& [name, value] : headerRows(t))
        std::cout << "  " << name << ": " << value << "\n";
    const StampingCounts& c = t.stamping;
    std::cout << "Stamping counts:    FF " << c.fastForward << ", RW " << c.rewind << ", BKSP " << c.backspace
              << ", PLAY " << c.play << "\n";
}

void printJson(const Transcript& t, const TranscriptLoadResult& loaded, const std::string& path)
{
    Summary s = summarise(t);
    const int fsl = spokenLine(t), fsw = spokenWord(t);
    // The JSON is built in a string stream and written in one piece; every string goes through
    // jsonString while numbers go out raw, so a negative media duration appears as a number where
    // the text report says "unknown".
    std::ostringstream o;
    o << "{\n  \"file\": " << jsonString(path) << ",\n  \"pages\": " << s.pages << ",\n  \"lines\": " << t.lineCount()
      << ",\n  \"timedLines\": " << s.timedLines << ",\n  \"words\": " << t.wordCount()
      << ",\n  \"linesPerPage\": " << t.linesPerPage << ",\n  \"firstSpokenLine\": ";
    // The first spoken line and word each become null when the transcript names none.
    if (fsl >= 0)
        o << "{\"index\": " << fsl << ", \"page\": " << t.lines.linePage[fsl] << ", \"line\": "
          << jsonString(DoubleToString(t.lines.lineNumber[fsl])) << ", \"text\": " << jsonString(t.lines.lineText[fsl]) << "}";
    else
        o << "null";
    o << ",\n  \"firstSpokenWord\": ";
    if (fsw >= 0)
        o << "{\"index\": " << fsw << ", \"text\": " << jsonString(t.words.wordText[fsw]) << ", \"time\": "
          << t.words.wordTime[fsw] << "}";
    else
        o << "null";
    o << ",\n  \"questionLines\": " << s.qLines << ",\n  \"answerLines\": " << s.aLines
      << ",\n  \"colloquyLines\": " << s.colloquyLines << ",\n  \"allCapitals\": " << (t.allCapitals ? "true" : "false")
      << ",\n  \"media\": [";
    for (int i = 0; i < t.media.mediaCount(); ++i) {
        bool missing = false;
        for (const auto& m : loaded.missingMedia)
            missing = missing || m.index == i;
        o << (i ? ", " : "") << "{\"name\": " << jsonString(t.media.mediaName[i])
          << ", \"durationMs\": " << t.media.mediaDuration[i] << ", \"missing\": " << (missing ? "true" : "false") << "}";
    }
    o << "],\n  \"header\": {";
    // first keeps a comma from being written before the first header pair.
    bool first = true;
    for (const auto& [name, value] : headerRows(t)) {
        o << (first ? "" : ", ") << jsonString(name) << ": " << jsonString(value);
        first = false;
    }
    const StampingCounts& c = t.stamping;
    o << "},\n  \"stamping\": {\"FF\": " << c.fastForward << ", \"RW\": " << c.rewind << ", \"BKSP\": " << c.backspace
      << ", \"PLAY\": " << c.play << "}\n}\n";
    std::cout << o.str();
}

TranscriptLoadOptions loadOptions()
{
    TranscriptLoadOptions options;
    // On load, word times are interpolated over the total media duration and the LineLength
    // preference is passed to the loader.
    options.finish.interpolateWordTimes = [](Transcript& t) { interpolateWordTimes(t, t.totalMediaDuration()); };
    options.lineLength = preferenceInt("LineLength");
    return options;
}

void printWarnings(const TranscriptLoadResult& loaded)
{
    for (const std::string& warning : loaded.warnings)
        std::cerr << "quillmark-cli: warning: " << warning << "\n";
}

int runInfo(const std::vector<std::string>& args)
{
    bool json = false;
    std::string path;
    // --json may come anywhere; the first other argument is the file and a second one is a usage
    // error.
    for (const auto& a : args) {
        if (a == "--json")
            json = true;
        else if (path.empty())
            path = a;
        else
            return cliError(ExitBadInput, "usage: info FILE [--json]");
    }
    if (path.empty())
        return cliError(ExitBadInput, "usage: info FILE [--json]");
    Transcript t;
    auto loaded = loadTranscriptFile(t, path, loadOptions());
    if (!loaded)
        return cliError(ExitBadInput, loaded.error().describe());
    // Warnings go to standard error before the report, so JSON on standard output is not mixed
    // with them.
    printWarnings(*loaded);
    if (json)
        printJson(t, *loaded, path);
    else
        printText(t, *loaded, path);
    return ExitOk;
}

// What a format other than a package leaves out of a package's working set.
std::string droppedWorkingSet(PackageSession& session)
{
    std::vector<std::string> parts;
    // count gives "1 clip" but "2 clips".
    const auto count = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (session.clips.clipCount() > 0)
        parts.push_back(count(session.clips.clipCount(), "clip", "clips"));
    if (session.regions.size() > 0)
        parts.push_back(count(session.regions.size(), "suppressed region", "suppressed regions"));
    // View settings count only when they differ from a default-constructed ViewSettings.
    if (!(session.workspace.view() == ViewSettings{}))
        parts.push_back("the view settings");
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

// A package converts with its whole working set: to a package (in place too)
// the clips, suppressed regions and view settings go along; to another format
// the user is told what that format cannot hold.
int convertPackage(const std::string& in, const std::string& out, int filterIndex)
{
    // runConvert has already rejected any OUT and filter for which findSaveAsRow finds no row, so
    // row is not null here.
    const SaveAsRow* row = findSaveAsRow(out, filterIndex);
    FileLock lock;
    std::error_code ec;
    // The lock is taken only when writing a package from an input that exists; the error_code form
    // of exists reports a filesystem error as false instead of throwing.
    if (row->format == SaveFormat::Sync && std::filesystem::exists(in, ec)) {
        // Held from reading to writing, so an edit of the package meanwhile
        // waits rather than being overwritten by the converted copy.
        auto locked = FileLock::lockForUpdate(out);
        if (!locked)
            return cliError(ExitFailure, locked.error().describe());
        // The lock moves into the outer variable so it is held until the function returns, after
        // the package is written.
        lock = std::move(*locked);
    }
    PackageSession session(in);
    if (!session.open())
        return session.failureCode();
    if (row->format == SaveFormat::Sync) {
        // A package written by savePackage carries the whole working set, including an in-place
        // rewrite of the input.
        auto written = session.workspace.savePackage(out);
        if (!written)
            return cliError(ExitFailure, written.error().describe());
        return ExitOk;
    }
    auto saved = saveTranscriptAs(session.transcript, out, {.filterIndex = filterIndex});
    if (!saved) {
        // A message containing "not supported" makes it an input error with ExitBadInput; any
        // other save error is a write failure.
        bool unsupported = saved.error().message.find("not supported") != std::string::npos;
        return cliError(unsupported ? ExitBadInput : ExitFailure, saved.error().describe());
    }
    // The warning is printed only after a successful save; the text is empty when the package
    // holds no clips, no regions and default view settings.
    if (std::string dropped = droppedWorkingSet(session); !dropped.empty())
        std::cerr << "quillmark-cli: warning: " << out << " cannot hold " << dropped << " of " << in
                  << "; not written\n";
    return ExitOk;
}

int runConvert(const std::vector<std::string>& args)
{
    const char* usage = "usage: convert IN OUT [--filter N]";
    std::vector<std::string> paths;
    // 0 stands for no --filter.
    int filterIndex = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--filter") {
            if (i + 1 >= args.size())
                return cliError(ExitBadInput, usage);
            const std::string& n = args[++i];
            // Only one or two digits are passed to std::stoi, so it never sees text it would throw
            // on; "07" gives 7, while "123" or "x" give -1 and fail the range check.
            filterIndex = n.size() <= 2 && !n.empty() && n.find_first_not_of("0123456789") == std::string::npos
                              ? std::stoi(n)
                              : -1;
            if (filterIndex < 1 || filterIndex > int(saveAsFilters().size()))
                return cliError(ExitBadInput, "--filter takes a Save As filter index from 1 to " +
                                                  std::to_string(saveAsFilters().size()));
        } else {
            paths.push_back(args[i]);
        }
    }
    if (paths.size() != 2)
        return cliError(ExitBadInput, usage);
    // Extensions without a writer ("mdb" among them) write nothing.
    if (!findSaveAsRow(paths[1], filterIndex))
        return cliError(ExitBadInput, "Writing ." + extensionOf(paths[1]) + " files is not supported yet: " + paths[1]);
    // A package is recognised by the input extension "sync" alone; it takes the path that keeps
    // its clips, regions and view settings in mind.
    if (extensionOf(paths[0]) == "sync")
        return convertPackage(paths[0], paths[1], filterIndex);
    Transcript t;
    auto loaded = loadTranscriptFile(t, paths[0], loadOptions());
    if (!loaded)
        return cliError(ExitBadInput, loaded.error().describe());
    printWarnings(*loaded);
    auto saved = saveTranscriptAs(t, paths[1], {.filterIndex = filterIndex});
    if (!saved) {
        // The same "not supported" test as for packages splits input errors from write failures.
        bool unsupported = saved.error().message.find("not supported") != std::string::npos;
        return cliError(unsupported ? ExitBadInput : ExitFailure, saved.error().describe());
    }
    return ExitOk;
}

const CliRegistration infoRegistration{CliCommand{
    "info", "info FILE [--json]",
    "Pages, lines, words, first spoken line and word, Q/A and colloquy counts, media, header and "
    "stamping counts of a transcript.",
    runInfo}};

const CliRegistration convertRegistration{CliCommand{
    "convert", "convert IN OUT [--filter N]",
    "Reads a transcript (.xml, .txt, .ptf or .vid) and writes the format chosen by OUT's extension, as "
    "Save As does: .xml, .txt (plain text), .ptf (with its .vid), .smi (whole-transcript SAMI), .ctx, "
    ".ml (marker list). N is the Save As filter index (7: one-line SAMI, 8: three-line; 12: answers "
    "text, 3: RealLegal XML).",
    runConvert}};

}  // namespace
}  // namespace qm::cli
