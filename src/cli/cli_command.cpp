/*
 * Holds the table of subcommands and the helpers that make output safe to print. Each command
 * registers itself by pushing into cliCommands from a static object. jsonString escapes text for
 * JSON output. printableText makes control bytes visible, and cliError passes every error message
 * through it.
 */
#include "cli/cli_command.h"

#include <cstdio>
#include <iostream>

namespace qm::cli {

std::vector<CliCommand>& cliCommands()
{
    // A function-local static is built on first use, so registrations running during other files'
    // static initialisation always find it.
    static std::vector<CliCommand> commands;
    return commands;
}

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

int cliError(int code, const std::string& message)
{
    std::cerr << "quillmark-cli: " << printableText(message, true) << "\n";
    return code;
}

std::string printableText(std::string_view text, bool keepLineBreaks)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (keepLineBreaks && (c == '\n' || c == '\t')) {
            out.push_back(char(c));
        } else if (keepLineBreaks && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else if (c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            // U+0080..U+009F: C1 controls, among them the one-byte CSI.
            auto code = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out.push_back(kHex[code >> 4]);
            out.push_back(kHex[code & 15]);
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

}  // namespace qm::cli
