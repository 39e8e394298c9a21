/*
 * Splits a command line into arguments with shell-like backslash, single-quote and double-quote
 * rules. quoteCommandArgument wraps one argument in double quotes so that splitCommandLine reads
 * it back unchanged.
 */
#include "support/command_line_split.h"

namespace qm {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool escapableInDoubleQuotes(char c) { return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n'; }

}  // namespace

Result<std::vector<std::string>> splitCommandLine(std::string_view line)
{
    std::vector<std::string> args;
    std::string current;
    bool inWord = false;  // an argument has begun, even if it is still empty ("")
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (isSeparator(c)) {
            if (inWord)
                args.push_back(std::move(current));
            current.clear();
            inWord = false;
            ++i;
            continue;
        }
        inWord = true;
        // Outside quotes, a backslash takes the next character literally.
        if (c == '\\') {
            if (i + 1 >= line.size())
                return fail("The command line ends with a lone backslash: " + std::string(line));
            // A backslash before a line feed joins the lines, as in a shell.
            if (line[i + 1] != '\n')
                current += line[i + 1];
            i += 2;
        } else if (c == '\'') {
            // Single quotes take everything up to the next ' literally, backslashes and line feeds
            // included; 'it'\''s' gives it's.
            std::size_t close = line.find('\'', i + 1);
            if (close == std::string_view::npos)
                return fail("The command line has an unterminated ' quote: " + std::string(line));
            current.append(line.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (c == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i];
                if (d == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (d == '\\' && i + 1 < line.size() && escapableInDoubleQuotes(line[i + 1])) {
                    if (line[i + 1] != '\n')
                        current += line[i + 1];
                    i += 2;
                    continue;
                }
                current += d;
                ++i;
            }
            if (!closed)
                return fail("The command line has an unterminated \" quote: " + std::string(line));
        } else {
            current += c;
            ++i;
        }
    }
    // Example: a "" b gives three arguments, the middle one empty.
    if (inWord)
        args.push_back(std::move(current));
    return args;
}

std::string quoteCommandArgument(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        // Line feeds are written raw, because the splitter keeps a raw line feed inside double
        // quotes but would drop an escaped one.
        if (escapableInDoubleQuotes(c) && c != '\n')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace qm
