#pragma once
// Subcommands of quillmark-cli. Each cmd_*.cpp defines one or more commands
// and registers them with a static CliRegistration.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::cli {

/// Exit codes shared by every subcommand.
enum ExitCode : int {
    ExitOk = 0,
    ExitFailure = 1,  ///< the work could not be done (a file could not be written, ...)
    ExitBadInput = 2, ///< bad use or malformed input
};

struct CliCommand {
    std::string name;
    std::string usage;    ///< e.g. "prefs get PATH | prefs set PATH VALUE | prefs list KEY"
    std::string summary;  ///< one line for --help
    std::function<int(const std::vector<std::string>& args)> run;  ///< args after the name
};

std::vector<CliCommand>& cliCommands();

struct CliRegistration {
    explicit CliRegistration(CliCommand command) { cliCommands().push_back(std::move(command)); }
};

/// The text as a JSON string literal, quotes included.
std::string jsonString(std::string_view text);

/// Prints "quillmark-cli: message" to standard error and returns code. The
/// message is passed through printableText (line breaks and tabs kept).
int cliError(int code, const std::string& message);

/// Text from a file or a user (a clip name, a path) made safe for a
/// terminal: control characters, DEL and the C1 controls are written
/// visibly as \xNN (\u00NN for C1), so an escape sequence in a clip name
/// is shown, never obeyed. With keepLineBreaks, "\n", "\r\n" and "\t" stay.
std::string printableText(std::string_view text, bool keepLineBreaks = false);

}  // namespace qm::cli
