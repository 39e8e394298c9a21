#pragma once
/// Texts of the "Save As" formats that are not the program's own XML or PTF:
/// plain text in the court-reporter layout, the whole-transcript SAMI, CTX
/// text and marker lists. Each returns the whole file; the caller writes it
/// atomically.
#include <string>
#include <string_view>

#include "transcript/transcript.h"

namespace qm {

/// Plain text ("ASCII"): for every page a header line "page N" (after a form
/// feed from the second page on), then the page's whole-numbered lines, each
/// as [time token] line number, Q/A designation or speaker label, text. The
/// time token ("00:01:02.500") is written when the transcript carries times.
/// parseTextBytes reads it back with the same pages, lines and texts.
std::string plainText(const Transcript& t);

enum class SamiLayout { OneLine, ThreeLine };

/// The whole transcript as one SAMI caption file, one cue per line. `mediaName`
/// and `mediaLength` fill the Media and Metrics header lines.
std::string samiText(const Transcript& t, SamiLayout layout, std::string_view mediaName, Ms mediaLength);
/// The head of a SAMI file up to its title cue, shared by every SAMI writer:
/// the media name (escaped) and length, and the style of its paragraphs.
std::string samiHeader(std::string_view mediaName, Ms mediaLength, std::string_view paragraphStyle);

/// CTX text: "[FILE HEADER]", "[DEPO TEXT START]", then every whole-numbered
/// line as page (4 digits) line (2 digits), 10 blanks, speaker, designation
/// and text, and "[EOF]" at the end.
std::string ctxText(const Transcript& t);

/// The text of the transcript view as the marker list stores it when the
/// caller has no view: one row per line, "Page N" and the line number in
/// front of the speaker, designation and text.
std::string plainViewText(const Transcript& t);

}  // namespace qm
