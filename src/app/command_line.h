#pragma once
/// The main program's command line: plain paths to open, "-open PATH",
/// "-autoload [DIR]", and "-copy_src"/"-copy_dest" with which the updater has
/// the program replace its own executable.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_dispatch.h"

namespace qm {

/// One parsed item: a switch ("-open") with its value, or a plain path (empty
/// switchText, the path in value).
struct CommandArg {
    std::string switchText;
    std::string value;
    bool operator==(const CommandArg&) const = default;
};

/// Cuts a command line into items. A switch starts at a '-' outside double
/// quotes that begins the text or follows a blank; its value runs to the next
/// " -" or, when quoted, to the closing quote.
std::vector<CommandArg> ParseCommandLine(std::string_view commandLine);

/// What the start-up needs to know after the command line was acted on.
struct CommandLineOutcome {
    bool autoLoad = false;                       ///< "-autoload" was given
    std::optional<std::filesystem::path> autoLoadTranscript;  ///< to open when no plain path was
    bool openedPlainPath = false;                ///< a plain path was opened (suppresses auto-load)
    bool closeMainWindow = false;                ///< the executable was replaced, or could not be
};

/// The program's own file name, the replacement's and the messages' name for it.
inline constexpr const char* kProgramFileName = "Quillmark";

/// Hooks of ApplyCommandLine beyond the file context.
struct CommandLineEnvironment {
    std::filesystem::path programDirectory;  ///< empty: programDirectory()
    std::function<void(std::chrono::milliseconds)> sleep;  ///< empty: std::this_thread::sleep_for
    /// Starts the replaced program; the argument is its quoted path.
    std::function<bool(const std::string& commandLine)> startProgram;
};

/// Acts on the items in order (see CommandArg): opens plain paths and "-open"
/// at once, finds the auto-load transcript, then replaces the executable when
/// both a copy source and destination were given.
CommandLineOutcome ApplyCommandLine(const std::vector<CommandArg>& items, FileContext& context,
                                    const CommandLineEnvironment& environment = {});

/// The auto-load search of a folder: the last file ending in "xml" but not
/// "_rl.xml", else the last ".sync" in "Vantrel" and then in the folder itself.
std::optional<std::filesystem::path> findAutoLoadTranscript(const std::filesystem::path& folder);

}  // namespace qm
