#pragma once
/// What every transcript loader does around its own parsing: clear the model
/// first, mend legacy punctuation bytes of the text in memory, and finish the load
/// (first spoken line, Q/A and colloquy labels, line kinds, all-capitals).
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"
#include "support/progress.h"
#include "transcript/transcript.h"

namespace qm {

/// Clears the model to its state after start-up: no lines, words or media,
/// stamping counters 0, first spoken line, lines per page and current page -1.
/// Advances the progress once per 1% of the old lines (every line below 100).
void initTranscript(Transcript& transcript, ProgressSink& progress = noProgress());

/// The byte replacements of fixNonStandardASCII applied to a text: a lone
/// Windows-1252 0xBD becomes "1/2", 0x85 "...", 0x93 and 0x94 '"', 0x91 and
/// 0x92 '\''. Bytes that belong to a valid UTF-8 character are left alone (an
/// em dash E2 80 94 keeps its 0x94). Returns whether anything was replaced.
bool fixNonStandardASCIIBytes(std::string_view in, std::string& out);

/// The same repair on a text read into memory, in place: how every text
/// reader mends legacy punctuation. The file itself is never rewritten by a
/// read; the repaired text reaches the disk only through a save. Returns
/// whether anything was replaced.
bool fixNonStandardASCIIInPlace(std::string& bytes);

/// Readies the bytes of a plain-text or PTF file for parsing, in memory:
/// UTF-16 with a byte-order mark becomes UTF-8 and legacy punctuation is
/// mended. An empty file, binary data or UTF-16 without a byte-order mark
/// gives an error that names the file.
Status prepareTranscriptText(std::string& bytes, const std::filesystem::path& path);

/// A page whose number is lower than that of a page before it in a file.
struct PageOutOfOrder {
    std::int32_t page = 0;
    std::int32_t after = 0;  ///< the highest page before it
    int line = 0;            ///< its first line in the table as read
};

/// The pages of the table that come after a higher page, in table order.
std::vector<PageOutOfOrder> pagesOutOfOrder(const Transcript& transcript);

/// Keeps the table's pages in page order, as every lookup by page needs: the
/// lines of a page that came out of order move, with their words, to their
/// place among the pages (lines of one page keep the order they were read
/// in). Returns the new index of every line, empty when nothing moved.
std::vector<int> placePagesInOrder(Transcript& transcript);

/// Hooks of later stages that finishLoadTranscript calls when present.
struct FinishLoadOptions {
    /// Interpolates the word times from the line times; called when no word
    /// has a time above 0 (the timestamps module provides it).
    std::function<void(Transcript&)> interpolateWordTimes;
};

/// Run by every loader once the tables are filled: sets linesPerPage and the
/// first spoken line and word when unknown, moves Q/A labels into lineDm and
/// colloquy labels into lineSpeaker (removing their words from the word
/// table), sets lineLastWord, the line kinds and allCapitals.
void finishLoadTranscript(Transcript& transcript, const FinishLoadOptions& options = {});

/// The last pass of every load, so that every front end sees and saves the
/// same model: removes line breaks and the paren/stop tags from the line texts,
/// gives lines without words and heading lines the playback character 'F', and
/// finds the first spoken line when none is set.
void finishLineTexts(Transcript& transcript);

/// The kind pass alone ('Q', 'A' or 0 per line); packages run it again.
void assignLineKinds(Transcript& transcript);

/// True when the text has a lower-case letter (ASCII or Latin-1).
bool hasLowerCaseLetter(std::string_view text);

/// The heading test: false when allCapitals is set or the text ends with '.';
/// otherwise true when it has no lower-case letter and no digit.
bool isHeadingLine(std::string_view text, bool allCapitals);

/// Whether no line has a lower-case letter once "paren" and "Mc" are removed
/// (lines holding ";stop&" are not looked at).
bool decideAllCapitals(const Transcript& transcript);

/// The largest whole part of any line number (-1 for no lines).
int largestLineNumber(const Transcript& transcript);

}  // namespace qm
