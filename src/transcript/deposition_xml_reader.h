#pragma once
/// Reader of the Deposition XML transcript, the program's own format. The file
/// looks like XML but is read line by line with plain string searches, as its
/// producers write it; it is streamed, so memory grows with the transcript,
/// not with the file. Text is UTF-8; bytes that are not valid UTF-8 are read
/// as Windows-1252.
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"
#include "support/progress.h"
#include "transcript/media_locator.h"
#include "transcript/transcript.h"
#include "transcript/transcript_loading.h"

namespace qm {

struct XmlReadOptions {
    ProgressSink* progress = nullptr;  ///< caption "Parsing XML File", then bytes read
    /// Finds the media files; null: only the transcript's own folder is searched.
    MediaLocator* locator = nullptr;
    /// The media engine's length of a file whose Duration is 0 (kept 0 without it).
    std::function<Ms(const std::filesystem::path&)> measureDuration;
};

/// A media file the transcript names that was found nowhere; its mediaName
/// holds the name as stored, so the GUI can ask the user for it.
struct MissingMedia {
    int index = 0;
    std::string name;
};

/// The counter texts of "<FF>", "<RW>", "<BKSP>" and "<PLAY>", in that order.
using StampingTexts = std::array<std::string, 4>;

struct XmlReadReport {
    std::vector<MissingMedia> missingMedia;
    StampingTexts stampingTexts;  ///< the same as parseManualStampingInfo gives
    /// Legacy Windows-1252 punctuation was mended in memory (the file is as it
    /// was; a save writes the mended text).
    bool legacyBytesRepaired = false;
    /// What the user should hear about ("file:line: ..."): a file that ends
    /// inside an element, a transcript without lines.
    std::vector<std::string> warnings;
};

/// Fills the transcript from a file (the caller has run initTranscript); the
/// file is only read. Malformed input gives an error with the file and line:
/// an empty file, one that holds no Deposition XML element, binary data,
/// UTF-16 without a byte-order mark (UTF-16 with one is decoded). A file in
/// another layout than the one this program writes (on one line, or
/// re-indented) is read element by element.
Result<XmlReadReport> parseFile(Transcript& transcript, const std::filesystem::path& path,
                                const XmlReadOptions& options = {});

/// The same from bytes in memory; sourcePath names the file in errors and is
/// where media are looked for.
Result<XmlReadReport> parseDepositionXml(Transcript& transcript, std::string_view bytes,
                                         const XmlReadOptions& options = {},
                                         const std::filesystem::path& sourcePath = {});

/// The manual stamping counter texts of a file: for each line that starts with
/// one of the tags, the text after it up to the next '<'.
Result<StampingTexts> parseManualStampingInfo(const std::filesystem::path& path);
StampingTexts parseManualStampingInfoText(std::string_view bytes);
/// Each text through atoi, as the caller of parseManualStampingInfo does.
StampingCounts stampingCountsFromTexts(const StampingTexts& texts);

struct XmlOpenResult {
    XmlReadReport read;
    bool colourWordsByScore = false;  ///< one of the first 200 words has a score
};

/// Opening an XML transcript: initTranscript, the stamping counters,
/// parseFile (legacy punctuation mended in memory), finishLoadTranscript.
Result<XmlOpenResult> openDepositionXml(Transcript& transcript, const std::filesystem::path& path,
                                        const XmlReadOptions& options = {},
                                        const FinishLoadOptions& finish = {});

/// C atoi without its undefined overflow: leading blanks, a sign, digits;
/// clamped to the int32 range; 0 when there are no digits.
std::int32_t parseIntLikeAtoi(std::string_view text);
/// C atof for line numbers: 0 when there is no number or it is not finite;
/// clamped to +-1e9.
double parseDoubleLikeAtof(std::string_view text);

}  // namespace qm
