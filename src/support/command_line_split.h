#pragma once
/// Command lines are built as text ("\"/usr/bin/ffmpeg\" -i \"a b.mp4\" ...") and
/// started without a shell: these turn such a line into the child's arguments.
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace qm {

/// Splits a command line into arguments as a POSIX shell splits words, and does
/// nothing else: no variables, no command substitution, no globbing, no
/// redirection, so "$(rm -rf ~)" or "*" arrive as literal text.
/// - blanks, tabs and line feeds separate arguments;
/// - "..." groups text; inside it a backslash escapes only $ ` " \ and a line feed;
/// - '...' groups text literally;
/// - outside quotes a backslash takes the next character literally;
/// - adjacent pieces join ("a"'b'c is abc); "" alone is one empty argument.
/// An unterminated quote or a trailing lone backslash is an error.
Result<std::vector<std::string>> splitCommandLine(std::string_view commandLine);

/// Wraps text in double quotes so that splitCommandLine gives it back unchanged.
/// Text without $ ` " \ comes out as just "text", the form command lines are
/// written in.
std::string quoteCommandArgument(std::string_view text);

}  // namespace qm
