/*
 * Checks that splitCommandLine breaks a line into arguments the way a POSIX shell splits words. It
 * honors single quotes, double quotes and backslashes but expands nothing, and it refuses
 * unterminated quotes and a trailing backslash. It also checks that quoteCommandArgument's output
 * splits back into the exact original text.
 */
#include <gtest/gtest.h>

#include "support/command_line_split.h"

namespace qm {
namespace {

using Args = std::vector<std::string>;

// Each case pairs an input with the exact argument vector expected. Blank-only input yields no
// arguments, and quoted and unquoted pieces that touch join into one word: a'b c'"d e"f gives the
// single argument "ab cd ef".
TEST(CommandLineSplitTest, SplitsLikeAShellWithoutExpanding)
{
    struct Case { std::string line; Args args; };
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"ffmpeg -i in.mp4", {"ffmpeg", "-i", "in.mp4"}},
        // The export's lines: quoted paths, runs of blanks where a part is empty.
        {"\"/opt/q m/ffmpeg\" -i \"/home/u/My Clips/a b.mp4\"  -ss 12 -t 5  -y  \"/out/O Brien.mp4\"",
         {"/opt/q m/ffmpeg", "-i", "/home/u/My Clips/a b.mp4", "-ss", "12", "-t", "5", "-y", "/out/O Brien.mp4"}},
        {"ffmpeg -vf \"ass=Clip 1.ass\" -ss 0", {"ffmpeg", "-vf", "ass=Clip 1.ass", "-ss", "0"}},
        // Nothing is expanded or interpreted.
        {"echo \"$(rm -rf ~)\" `id` $HOME * ~ ; | & > out", {"echo", "$(rm -rf ~)", "`id`", "$HOME", "*", "~", ";", "|", "&", ">", "out"}},
        {"a'b c'\"d e\"f", {"ab cd ef"}},
        {"x \"\" ''", {"x", "", ""}},
        {"'it''s' \"O'Brien\"", {"its", "O'Brien"}},
        {"\"a\\\"b\" \"c\\\\d\" \"e\\$f\" \"g\\h\"", {"a\"b", "c\\d", "e$f", "g\\h"}},
        {"a\\ b c\\\"d", {"a b", "c\"d"}},
        {"'\\n stays'", {"\\n stays"}},
        {"a\\\nb", {"ab"}},
        {"one\ntwo\tthree", {"one", "two", "three"}},
    };
    for (const auto& c : cases) {
        auto args = splitCommandLine(c.line);
        // ASSERT stops at the first line that fails to split and shows its error, since
        // dereferencing args would be invalid there.
        ASSERT_TRUE(args.has_value()) << c.line << ": " << args.error().message;
        EXPECT_EQ(*args, c.args) << c.line;
    }
}

TEST(CommandLineSplitTest, RefusesUnterminatedQuotesAndTrailingBackslash)
{
    // Each line leaves a quote open or ends in an escape with nothing after it. In a "b\" the
    // backslash escapes the closing quote, so the double quote never closes.
    for (const char* line : {"\"open", "ffmpeg -i 'x", "a \"b\\\"", "tail\\"})
        EXPECT_FALSE(splitCommandLine(line).has_value()) << line;
}

TEST(CommandLineSplitTest, QuotedArgumentsComeBackUnchanged)
{
    // The texts cover blanks, both quote kinds, a trailing backslash, shell syntax, a newline and
    // non-ASCII bytes. Each sits between two plain words to show the quoted form never merges with
    // its neighbours.
    const std::string texts[] = {"plain", "with space", "", "O'Brien", "say \"hi\"", "C:\\clips\\",
                                 "$(rm -rf ~)", "`id`", "line\nbreak", "caf\xC3\xA9"};
    for (const auto& text : texts) {
        auto args = splitCommandLine("prog " + quoteCommandArgument(text) + " next");
        ASSERT_TRUE(args.has_value()) << text;
        EXPECT_EQ(*args, (Args{"prog", text, "next"})) << text;
    }
    // A text containing a space comes back wrapped in double quotes.
    EXPECT_EQ(quoteCommandArgument("/out/My Clip.mp4"), "\"/out/My Clip.mp4\"");
}

}  // namespace
}  // namespace qm
