#include "cli/cli_command.h"

#include <iostream>

namespace qm::cli {

std::vector<CliCommand>& cliCommands()
{
    static std::vector<CliCommand> commands;
    return commands;
}

int cliError(int code, const std::string& message)
{
    std::cerr << "quillmark-cli: " << message << "\n";
    return code;
}

}  // namespace qm::cli
