#pragma once
/// Writer of the Deposition XML transcript (convertToXML), and the rewrite of
/// the translation flag in a file on disk. Output is UTF-8 with CR LF line ends.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "support/error.h"
#include "transcript/transcript.h"

namespace qm {

struct XmlWriteOptions {
    /// Manual timestamping is on: the stamping counters are written even when 0.
    bool manualTimestamping = false;
    /// The view's stop-marker flag; while set, all-capitals lines are written
    /// with their words like any other line.
    bool stopMarkerFlag = false;
};

/// "Error:  " folder "  is a read-only directory. Try saving again to a
/// different directory" when no file can be created in the target's folder
/// (the GUI shows it and offers a save dialog). Probes with "1zxu8j1hja.tmp".
Status checkWritableFolder(const std::filesystem::path& target);

/// Writes the whole transcript to path, atomically (temporary file, flush,
/// rename). The folder check above comes first.
Status convertToXML(const Transcript& transcript, const std::filesystem::path& path,
                    const XmlWriteOptions& options = {});

/// The same text, handed to `out` in pieces (for packages and tests).
void writeDepositionXml(const Transcript& transcript, const XmlWriteOptions& options,
                        const std::function<void(std::string_view)>& out);
std::string depositionXmlText(const Transcript& transcript, const XmlWriteOptions& options = {});

/// Every '&' becomes "&amp;" unless an "&amp;" already starts there (header
/// fields, which readers take as they are).
void appendEscaped(std::string& out, std::string_view text);
/// Line texts, speakers, designations and words: '&' as above, and '<' and
/// '>' as "&lt;" and "&gt;", which the reader turns back after it has found
/// the elements, so a text holding "</LINE>" or "a > b" reads back whole.
void appendTextEscaped(std::string& out, std::string_view text);
/// An attribute value (a media name): as a text, and '"' as "&quot;".
void appendAttributeEscaped(std::string& out, std::string_view text);

/// Sets the translation flag of a file on disk: removes every
/// "<TRANSLATION></TRANSLATION>" and "<TRANSLATION>1</TRANSLATION>", writes
/// "<TRANSLATION>value</TRANSLATION>" before "</DEPOSITION>", keeps the
/// non-empty lines, and swaps the result in through path.tmp and path.tmp2.
Status setTranslationFlag(const std::filesystem::path& path, std::string_view value);

}  // namespace qm
