#pragma once
/// Inserting and deleting transcript lines with their words, keeping page and
/// line numbers running across page boundaries.
#include <string>
#include <string_view>
#include <vector>

#include "transcript/transcript.h"

namespace qm {

/// Lines per page for renumbering: the transcript's own, 25 when it gives none.
int linesPerPageOrDefault(const Transcript& t);

/// Sets the first spoken line and its first word (-1 for both when line is -1).
void setFirstSpokenLine(Transcript& t, int line);

/// Removes line `line` and the words it owns. Every later line moves up one
/// index and one line number, rolling back to the end of the previous page
/// below 1. The word times of the line before are recomputed. Returns false
/// when the index is outside the table.
bool deleteLine(Transcript& t, int line, Ms mediaDuration);

/// Inserts `text` (a leading space added unless present) as a new line at
/// index `at`, pushing that line and all after it down one index and one line
/// number (past the lines per page to line 1 of the next page). The new line
/// takes the displaced line's page, number and start time, playback character
/// 'T', and words of its own timed from that start. Returns false when the
/// index is outside 0 .. lineCount.
bool insertLine(Transcript& t, int at, std::string_view text, Ms mediaDuration);

/// Cuts typed text into pieces of at most `lineLength` characters, each ending
/// before the last blank within that limit (a word longer than the limit is
/// cut at it). The text gets a leading blank unless it has one.
std::vector<std::string> splitInsertText(std::string_view text, int lineLength);

}  // namespace qm
