/*
 * Splits a raw command line into switch items and plain-path items, then acts on them: plain paths
 * and "-open" go through OpenFileByPath, "-autoload" searches a folder for a transcript, and
 * "-copy_src"/"-copy_dest" move one file over another and start the program again.
 * ParseCommandLine must run first, and ApplyCommandLine then walks its items in order. The copy
 * pair is only collected during that walk and is acted on after every item has been handled.
 * Folder listings are sorted by name, so the auto-load choice does not depend on the order the
 * directory returns.
 */
#include "app/command_line.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "support/paths.h"

namespace fs = std::filesystem;

namespace qm {

namespace {

// Keeps the span between the first and last characters not in chars, and returns empty when s
// holds nothing else; for example trim("\" a \"", " \"") gives "a".
std::string_view trim(std::string_view s, std::string_view chars)
{
    std::size_t b = s.find_first_not_of(chars);
    if (b == std::string_view::npos)
        return {};
    std::size_t e = s.find_last_not_of(chars);
    return s.substr(b, e - b + 1);
}

// A switch begins at a '-' outside quotes at the start or after a blank, so a
// path such as /home/a/my-file.xml stays whole.
std::size_t findSwitch(std::string_view text, std::size_t from)
{
    // Quotes are counted only from `from`, and an odd count means the scan is inside quotes; in
    // "\"a -b\" -c" the '-' of -b is skipped (one quote seen) and -c is returned (two quotes
    // seen).
    int quotes = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '"')
            ++quotes;
        else if (text[i] == '-' && quotes % 2 == 0 && (i == 0 || text[i - 1] == ' '))
            return i;
    }
    return std::string_view::npos;
}

// Splits on single blanks and drops the empty pieces left by runs of blanks. It then rejoins
// pieces from one that opens a quote up to one that ends in a quote, and removes every quote. For
// example "\"my file.xml\" b.xml" yields "my file.xml" and "b.xml", and a quoted path loses any
// doubled blanks.
void appendPlainPaths(std::string_view lead, std::vector<CommandArg>& out)
{
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    while (pos <= lead.size()) {
        std::size_t sp = lead.find(' ', pos);
        std::string_view piece = lead.substr(pos, sp == std::string_view::npos ? std::string_view::npos : sp - pos);
        if (!piece.empty())
            pieces.emplace_back(piece);
        if (sp == std::string_view::npos)
            break;
        pos = sp + 1;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string path = pieces[i];
        // A piece that is only '"' counts as opening a quote; with no closing quote the path runs
        // to the last piece.
        if (path.front() == '"' && (path.size() == 1 || path.back() != '"')) {
            while (i + 1 < pieces.size()) {
                path += ' ' + pieces[++i];
                if (path.back() == '"')
                    break;
            }
        }
        path.erase(std::remove(path.begin(), path.end(), '"'), path.end());
        if (!path.empty())
            out.push_back({"", path});
    }
}

// Only regular files are listed; the first error stops the listing and keeps what was gathered, so
// a missing folder gives an empty list.
std::vector<fs::path> sortedFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            files.push_back(it->path());
    // Directory order is not stable here; name order stands in for it.
    std::sort(files.begin(), files.end());
    return files;
}

bool endsWith(const std::string& s, std::string_view tail) { return s.size() >= tail.size() && s.ends_with(tail); }

}  // namespace

// Plain paths are recognised only before the first switch. For example "a.xml -open \"b c.xml\"
// -autoload" gives ("", "a.xml"), ("-open", "b c.xml") and ("-autoload", ""), the last value being
// empty because its switch ends the text.
std::vector<CommandArg> ParseCommandLine(std::string_view text)
{
    std::vector<CommandArg> items;
    std::size_t sw = findSwitch(text, 0);
    appendPlainPaths(trim(text.substr(0, sw), " "), items);
    while (sw != std::string_view::npos) {
        std::size_t wordEnd = text.find(' ', sw);
        if (wordEnd == std::string_view::npos)
            wordEnd = text.size();
        CommandArg arg;
        arg.switchText = std::string(text.substr(sw, wordEnd - sw));
        std::size_t i = wordEnd;
        while (i < text.size() && text[i] == ' ')
            ++i;
        std::size_t rest;
        std::string_view value;
        if (i < text.size() && text[i] == '"') {
            std::size_t close = text.find('"', i + 1);
            rest = close == std::string_view::npos ? text.size() : close + 1;
            value = text.substr(i, rest - i);
        } else {
            // An unquoted value is cut at the first " -", so "-open a -b.xml" gives the value "a",
            // and "-b.xml" is then read as a switch of its own.
            std::size_t next = text.find(" -", i);
            rest = next == std::string_view::npos ? text.size() : next;
            value = text.substr(std::min(i, text.size()), rest - std::min(i, text.size()));
        }
        arg.value = std::string(trim(value, " \""));
        items.push_back(std::move(arg));
        // Searching resumes after the value and quote counting starts again from zero, so a '-'
        // inside a quoted value is never taken as a switch.
        sw = findSwitch(text, rest);
    }
    return items;
}

std::optional<fs::path> findAutoLoadTranscript(const fs::path& folder)
{
    std::optional<fs::path> found;
    for (const fs::path& f : sortedFiles(folder)) {
        std::string name = f.filename().string();
        // Any name ending in "xml" matches, not only ".xml", and the last match in name order is
        // the one kept.
        if (endsWith(name, "xml") && !endsWith(name, "_rl.xml"))
            found = f;
    }
    if (found)
        return found;
    // The folder itself is scanned after the subfolder, so a .sync directly in the folder replaces
    // any found in the subfolder.
    for (const fs::path& dir : {folder / "Vantrel", folder})
        for (const fs::path& f : sortedFiles(dir))
            if (f.extension() == ".sync")
                found = f;
    return found;
}

CommandLineOutcome ApplyCommandLine(const std::vector<CommandArg>& items, FileContext& context,
                                    const CommandLineEnvironment& environment)
{
    CommandLineOutcome outcome;
    const fs::path programDir = environment.programDirectory.empty() ? programDirectory() : environment.programDirectory;
    auto sleep = environment.sleep ? environment.sleep
                                   : std::function<void(std::chrono::milliseconds)>(
                                         [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); });
    std::string copySource, copyDestination;

    for (const CommandArg& item : items) {
        if (item.switchText == "-autoload") {
            std::string dir = item.value.empty() ? programDir.string() : item.value;
            // Trailing separators are removed, but one character is always kept, so "/" stays the
            // root.
            while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/'))
                dir.pop_back();
            outcome.autoLoad = true;
            outcome.autoLoadTranscript = findAutoLoadTranscript(dir);
            // The user is asked only when the search found nothing and a prompt is available.
            if (!outcome.autoLoadTranscript && context.prompt)
                outcome.autoLoadTranscript = context.prompt->locateFile("Open", "Transcript|*.xml||");
        }
        if (item.switchText == "-copy_src")
            copySource = item.value;
        if (item.switchText == "-copy_dest")
            copyDestination = item.value;
        if (item.switchText == "-open")
            (void)OpenFileByPath(context, item.value, true, true, false);
        // Items from ParseCommandLine with an empty switchText carry their path in value; a switch
        // matching none of the tests above is ignored.
        if (!item.switchText.starts_with("-")) {
            context.openingFromCommandLine = true;
            (void)OpenFileByPath(context, item.switchText.empty() ? item.value : item.switchText, true, true, false);
            context.openingFromCommandLine = false;
            outcome.openedPlainPath = true;
        }
    }

    // The copy step needs both values; when a switch repeats, its last value counts.
    if (copySource.empty() || copyDestination.empty())
        return outcome;
    // Replace the program's own executable with the one the updater left.
    auto tryDelete = [&] {
        std::error_code ec;
        fs::remove(copyDestination, ec);
        return !ec && !fs::exists(copyDestination, ec);
    };
    auto move = [&] {
        std::error_code ec;
        fs::rename(copySource, copyDestination, ec);
    };
    bool deleted = false;
    // Up to ten deletes are tried, with a 1000 ms wait after each failure, which gives the running
    // program about ten seconds to exit.
    for (int attempt = 0; attempt < 10 && !deleted; ++attempt) {
        deleted = tryDelete();
        if (!deleted)
            sleep(std::chrono::milliseconds(1000));
    }
    const std::string program = kProgramFileName;
    // After the retries the user is asked to close the program and one more delete is tried; if
    // that also fails, the window closes and nothing is moved.
    if (!deleted) {
        if (context.prompt)
            context.prompt->showMessage("Error", "Error: Unable to delete " + program + ". Make sure it's no " +
                                                     "longer running and click OK");
        if (!tryDelete()) {
            if (context.prompt)
                context.prompt->showMessage("Error", "Still unable to delete " + program + ". You will have to " +
                                                         "manually replace " + program + " with update.exe");
            outcome.closeMainWindow = true;
            return outcome;
        }
    }
    // A failed rename is not checked; the program is still started and the window still closes.
    move();
    if (environment.startProgram)
        environment.startProgram("\"" + (programDir / program).string() + "\"");
    outcome.closeMainWindow = true;
    return outcome;
}

}  // namespace qm
