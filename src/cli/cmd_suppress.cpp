// quillmark-cli suppress / unsuppress: suppressed regions of a .sync package
// by page:line:word positions.
#include <iostream>

#include "cli/cli_command.h"
#include "cli/package_session.h"
#include "clips/word_positions.h"

namespace qm::cli {
namespace {

const char* kSuppressUsage = "suppress PACKAGE.sync FROM TO";
const char* kUnsuppressUsage = "unsuppress PACKAGE.sync FROM TO";

// "page:line:word" (word from 1, silence markers counted) as a word index.
std::optional<int> wordIndex(const Transcript& t, const std::string& text)
{
    // Both colons must be present; "3:12" or "3" gives nullopt.
    auto first = text.find(':');
    auto second = first == std::string::npos ? std::string::npos : text.find(':', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    std::int32_t page = leadingInt(std::string_view(text).substr(0, first));
    std::int32_t line = leadingInt(std::string_view(text).substr(first + 1, second - first - 1));
    std::int32_t word = leadingInt(std::string_view(text).substr(second + 1));
    // findLine gives a negative index when no line has that page and line number; word numbers
    // start at 1, so 0 or below is rejected too.
    int index = findLine(t, page, line);
    if (index < 0 || word < 1)
        return std::nullopt;
    // Compared as a count first: a huge word number must not wrap round.
    const int firstWord = t.lines.lineFirstWord[std::size_t(index)];
    if (word > lineWordEnd(t, index) - firstWord)
        return std::nullopt;
    // For "3:12:2" on a line whose first word has index 40, the result is 41.
    return firstWord + word - 1;
}

int run(const std::vector<std::string>& args, bool suppress)
{
    const char* usage = suppress ? kSuppressUsage : kUnsuppressUsage;
    if (args.size() != 3)
        return cliError(ExitBadInput, std::string("usage: ") + usage);
    PackageSession session(args[0]);
    // When the package cannot be opened, the session supplies the exit code.
    if (!session.openForUpdate())
        return session.failureCode();
    Transcript& t = session.transcript;
    auto from = wordIndex(t, args[1]);
    auto to = wordIndex(t, args[2]);
    // Both positions are resolved first, and FROM is reported before TO when both are bad.
    if (!from)
        return cliError(ExitBadInput, "no word at " + args[1] + " (page:line:word)");
    if (!to)
        return cliError(ExitBadInput, "no word at " + args[2] + " (page:line:word)");
    if (*to < *from)
        return cliError(ExitBadInput, args[2] + " comes before " + args[1]);

    bool allSuppressed = true;
    // The scan stops at the first unsuppressed word, so allSuppressed ends true only if every word
    // from FROM to TO is suppressed; FROM equal to TO checks one word.
    for (int w = *from; w <= *to && allSuppressed; ++w)
        allSuppressed = t.words.wordSuppressed[std::size_t(w)] != 0;
    // Suppress is refused only when the whole range is already suppressed, so a partly suppressed
    // range can still be suppressed; unsuppress needs all of it suppressed.
    if (suppress && allSuppressed)
        return cliError(ExitBadInput, "every word from " + args[1] + " to " + args[2] + " is already suppressed");
    if (!suppress && !allSuppressed)
        return cliError(ExitBadInput, "not every word from " + args[1] + " to " + args[2] + " is suppressed");
    // Exactly FROM to TO: a run that goes on past either end stays suppressed.
    if (suppress)
        session.regions.suppressRange(t, *from, *to);
    else
        session.regions.unsuppressRange(t, *from, *to);
    // A failed save returns the failure code with no message printed here.
    if (!session.save())
        return ExitFailure;
    // The count printed is of regions after the change, singular only for exactly one.
    std::cout << session.regions.size() << (session.regions.size() == 1 ? " suppressed region\n"
                                                                         : " suppressed regions\n");
    return ExitOk;
}

const CliRegistration suppressRegistration{CliCommand{
    "suppress", kSuppressUsage,
    "Suppress the words FROM to TO (page:line:word) of a package; the package is rewritten atomically.",
    [](const std::vector<std::string>& args) { return run(args, true); }}};

const CliRegistration unsuppressRegistration{CliCommand{
    "unsuppress", kUnsuppressUsage,
    "Clear the words FROM to TO (page:line:word; every one must be suppressed); suppressed words around them "
    "stay suppressed.",
    [](const std::vector<std::string>& args) { return run(args, false); }}};

}  // namespace
}  // namespace qm::cli
