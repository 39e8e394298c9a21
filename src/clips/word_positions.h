#pragma once
/// Clips and suppressed regions name words by page, line number and position in
/// the line; these helpers turn such positions into word indices and times.
#include "transcript/transcript.h"

namespace qm {

/// A word given as page, whole line number and word number within the line (from 1).
struct WordPosition {
    std::int32_t page = 0;
    std::int32_t line = 0;
    std::int32_t word = 1;
};

/// "page:line:word".
std::string wordPositionText(const WordPosition& position);

/// The first line whose page is `page` and whose line number, truncated to an
/// integer, is `line`; -1 when there is none.
int findLine(const Transcript& transcript, std::int32_t page, std::int32_t line);

/// The words of a line are [lineFirstWord, first word of the next line); a line
/// without words gives an empty run. Returns one past its last word.
int lineWordEnd(const Transcript& transcript, int line);

/// The shown word number of a word within its line: silence markers are not
/// counted (the line's first spoken word is 1).
std::int32_t shownWordNumber(const Transcript& transcript, int word);

/// The word index of a shown word number of a line, counting on into the
/// following lines when the number passes the line's end. Numbers below 1 count
/// as 1. wordCount() when it lies past the last word of the transcript.
int wordOfShownNumber(const Transcript& transcript, int line, std::int32_t wordNumber);

/// The number of words of a line's text: the number of its last word.
std::int32_t lastWordNumber(const Transcript& transcript, std::int32_t page, std::int32_t line);

/// The start time of a word given as page, line number and shown word number.
/// A line that exists nowhere gives 0. A word at 0 takes the previous word's
/// time when that is known. An untimed word (-1, or 0 without a timed word
/// before it) takes the next known time after it, or with none the end of
/// the media. A word past the last word of the transcript
/// gives the end of the media (the last word's end time when no media length
/// is known), so a clip that runs to the last word ends there.
Ms timeOfWord(const Transcript& transcript, std::int32_t page, std::int32_t line, std::int32_t word);

/// The time where a word past the last one would start: the media length, or
/// when that is unknown the end (else the start) of the last word; 0 when none.
Ms transcriptEndTime(const Transcript& transcript);

/// Decimal integer from the start of a text, as atoi reads it: leading blanks
/// skipped, an optional sign, then digits; anything else reads as 0. Values past
/// the 32-bit range are held at its ends.
std::int32_t leadingInt(std::string_view text);

}  // namespace qm
