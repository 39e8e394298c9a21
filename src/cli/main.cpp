// quillmark-cli: the headless tool for scripting and batch work.
#include <algorithm>
#include <iostream>

#include "cli/cli_command.h"
#include "support/logs.h"
#include "support/paths.h"

using namespace qm::cli;

namespace {

// Lists every command sorted by name, each usage line with its summary indented beneath, then the
// two global options.
void printHelp()
{
    auto commands = cliCommands();
    std::sort(commands.begin(), commands.end(), [](auto& a, auto& b) { return a.name < b.name; });
    std::cout << "Usage: quillmark-cli COMMAND [ARGS...]\n\n"
                 "Works on deposition transcripts, packages and settings without the window.\n\n"
                 "Commands:\n";
    for (const auto& c : commands)
        std::cout << "  " << c.usage << "\n      " << c.summary << "\n";
    std::cout << "\nOptions:\n  --help      show this help\n  --version   show the version\n";
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        printHelp();
        // Running with no arguments prints the same help as --help but exits with ExitBadInput, so
        // a script that passes nothing still sees a failure.
        return ExitBadInput;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printHelp();
        return ExitOk;
    }
    if (args[0] == "--version") {
        std::cout << "quillmark-cli " << QUILLMARK_VERSION << "\n";
        return ExitOk;
    }
    // The crash log path is set only once a command is about to run; help and version return
    // before this.
    qm::setCrashLogPath(qm::crashLogPath());
    for (const auto& c : cliCommands()) {
        if (c.name == args[0]) {
            try {
                // The command name is dropped, so each command sees only its own arguments. Any
                // std::exception it throws becomes ExitFailure with the message.
                return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
            } catch (const std::exception& e) {
                return cliError(ExitFailure, std::string("unexpected error: ") + e.what());
            }
        }
    }
    // Reached only when no command's name matches the first argument exactly.
    return cliError(ExitBadInput, "unknown command '" + args[0] + "' (see quillmark-cli --help)");
}
