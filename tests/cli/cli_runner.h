#pragma once
// Runs the built quillmark-cli and collects its exit code and output.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace qm::test {

struct CliRun {
    int code = -1;
    std::string out;  // standard output and error together
};

inline CliRun runCli(const std::string& args, const std::string& environment = {})
{
    CliRun r;
    std::string command = environment + " " + std::string(QUILLMARK_CLI) + " " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return r;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe))
        r.out.append(buf.data(), n);
    int status = ::pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace qm::test
