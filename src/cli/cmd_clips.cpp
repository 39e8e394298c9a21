// quillmark-cli clips: list, add and remove the clips of a .sync package.
#include <iostream>

#include "cli/cli_command.h"
#include "cli/package_session.h"
#include "support/file_io.h"

namespace qm::cli {
namespace {

// Runs the clips subcommand: runClips checks the verb and the argument count, builds a
// PackageSession for the package path and opens it with open for list or with openForUpdate for
// add and remove. It then hands the session to one of three handlers, which all work on
// session.clips. Add and remove write the package back through session.save only after their
// change has succeeded. Every refusal returns an exit code through cliError, and the usage text is
// shared by those messages and by the command registration.
const char* kUsage = "clips list PACKAGE.sync | clips add PACKAGE.sync (LINE... | --file FILE) | "
                     "clips remove PACKAGE.sync NAME";

// Prints one tab-separated row per clip, in table order: the printable row text, the start time
// and the end time. An empty table prints nothing and still exits with ExitOk.
int listClips(PackageSession& session)
{
    for (const Clip& clip : session.clips.clips())
        std::cout << printableText(clipRowText(clip)) << "\t" << clip.clipStartTime << "\t" << clip.clipEndTime
                  << "\n";
    return ExitOk;
}

// Builds one batch text, either from a file or from the remaining arguments, and checks all of it
// before adding anything. The file read passes 16u << 20, which is 16,777,216, as its size
// argument; each argument line is ended with CRLF.
int addClips(PackageSession& session, const std::vector<std::string>& args)
{
    std::string text;
    // Only the exact pair --file FILE selects file input; with three or more arguments, --file is
    // taken as a literal clip line like the others.
    if (args.size() == 2 && args[0] == "--file") {
        auto bytes = readFileBytes(args[1], 16u << 20);
        if (!bytes)
            return cliError(ExitBadInput, bytes.error().describe());
        text = *bytes;
    } else {
        for (const std::string& line : args)
            text += line + "\r\n";
    }
    // A batch is added whole or not at all: one bad line and the package is
    // left as it was, every bad line named.
    std::vector<BatchLineProblem> problems = session.clips.batchProblems(text, true);
    if (!problems.empty()) {
        std::string message = problems.size() == 1 ? "a line does not describe a clip; nothing was added:"
                                                   : std::to_string(problems.size()) +
                                                         " lines do not describe clips; nothing was added:";
        // At most 20 problems are listed: with 23 problems, the message names the first 20 and
        // ends with '... and 3 more'.
        constexpr std::size_t kShown = 20;
        for (std::size_t i = 0; i < problems.size() && i < kShown; ++i)
            message += "\n  " + printableText(problems[i].describe());
        if (problems.size() > kShown)
            message += "\n  ... and " + std::to_string(problems.size() - kShown) + " more";
        return cliError(ExitBadInput, message);
    }
    int added = 0;
    auto status = session.clips.addBatchText(text, &added);
    if (!status)
        return cliError(ExitBadInput, status.error().describe());
    // A text that passed the check can still add nothing, and that is refused rather than saving
    // an unchanged package.
    if (added == 0)
        return cliError(ExitBadInput, "no line describes a clip (page:line[:word]-[page:]line[:word][, clip name] "
                                      "or page.line+page.line[, clip name])");
    // No message is printed here on failure; only the exit code is returned.
    if (!session.save())
        return ExitFailure;
    std::cout << "added " << added << (added == 1 ? " clip\n" : " clips\n");
    return ExitOk;
}

int removeClip(PackageSession& session, const std::string& name)
{
    // findClip returns a negative index when no clip has the name.
    int index = session.clips.findClip(name);
    if (index < 0)
        return cliError(ExitBadInput, "no clip named '" + printableText(name) + "'");
    // removeClip acts on the current selection, so the found clip is selected first; its prompt is
    // a ScriptedPrompt constructed with true rather than an interactive one.
    ScriptedPrompt prompt(true);
    session.clips.setSelection(index);
    if (!session.clips.removeClip(/*silent*/ true, prompt))
        return cliError(ExitFailure, "the clip was not removed");
    return session.save() ? ExitOk : ExitFailure;
}

int runClips(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return cliError(ExitBadInput, std::string("usage: ") + kUsage);
    const std::string& verb = args[0];
    // The session is constructed before the verb is checked, but it is opened only once the verb
    // and the argument count match.
    PackageSession session(args[1]);
    if (verb == "list" && args.size() == 2)
        return session.open() ? listClips(session) : session.failureCode();
    if (verb == "add" && args.size() >= 3)
        return session.openForUpdate() ? addClips(session, {args.begin() + 2, args.end()}) : session.failureCode();
    if (verb == "remove" && args.size() == 3)
        return session.openForUpdate() ? removeClip(session, args[2]) : session.failureCode();
    return cliError(ExitBadInput, std::string("usage: ") + kUsage);
}

// Static registration makes the command known as clips, with its usage and help text.
const CliRegistration registration{CliCommand{
    "clips", kUsage,
    "List, add (batch lines such as \"12:5:3-13:2:4, Smith answer\" or \"3.10+4.2, break\") and remove "
    "the clips of a package; the package is rewritten atomically.",
    runClips}};

}  // namespace
}  // namespace qm::cli
