#pragma once
/// The choices of the export dialog (CExportClipsNewDlg) as a plain value, the
/// media format table, and the dialog's remembered choices.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// Subtitle modes in the dialog's combo box order.
enum class SubtitleMode {
    BurnedIn = 0,  ///< "Open / Burned In": captions drawn into the picture
    Closed = 1,    ///< "Closed": subtitle files beside the media
    None = 2,      ///< "None"
};

/// The subtitle files of the closed mode, in the order of the dialog's boxes.
enum class SubtitleFormat { SRT, ASS, SAMI };

/// Media formats in the dialog's order.
enum class MediaFormat {
    Source = 0,            ///< "Source format"
    Mpeg1 = 1,             ///< "MPEG-1"
    Mpeg4 = 2,             ///< "MPEG-4"
    Mpeg4HighQuality = 3,  ///< "MPEG-4 (High Quality, Larger Files, Slower)"
};

/// The dialog's texts for the combo boxes, by index.
const std::vector<std::string>& subtitleModeNames();
const std::vector<std::string>& mediaFormatNames();

struct ExportOptions {
    std::vector<int> clips;                       ///< indices of the selected clips, in list order
    std::filesystem::path outputFolder;
    SubtitleMode subtitleMode = SubtitleMode::Closed;
    std::vector<SubtitleFormat> subtitleFormats;  ///< closed mode: one entry per ticked box
    MediaFormat mediaFormat = MediaFormat::Source;
    bool combine = false;                         ///< join all exported clips into one file
    bool samiThreeLine = false;                   ///< three-line (rolling) SAMI captions
    std::filesystem::path ffmpegPath;             ///< empty: located (locateFfmpeg)
    std::filesystem::path logFolder;              ///< folder of the process log; empty: userDataFolder()
    /// Files the export reads besides the media and the transcript's own
    /// file (a package, say): no output ever takes one of their names.
    std::vector<std::filesystem::path> inputFiles;
};

/// Output extension and rate options of a format. For "Source format" the
/// extension is that of the media file holding the clip's start. With
/// combine on every format is encoded at its own rate ("-b:v 768k" for the
/// source format) so that all pieces share one bit rate.
struct FormatOptions {
    std::string extension;    ///< without the dot
    std::string rateOptions;  ///< "-b:v 976k", or "" for the source format alone
};
int formatRateKbps(MediaFormat format);
FormatOptions formatOptions(MediaFormat format, bool combine, const std::string& sourceExtension);

/// Registry values under ProductKey that remember the dialog's last choices.
std::string lastSubtitleModePath();     ///< "\LastSubtitleMode": the mode index
std::string lastSubtitleFormatsPath();  ///< "\LastSubtitleFormats": "0"/"1" for SRT, ASS, SAMI
std::string lastExportMediaFormatPath();  ///< "\LastExportMediaFormats": the format index

/// The dialog's remembered subtitle mode, formats and media format (defaults
/// where nothing or nonsense is stored); the other fields are left empty.
ExportOptions loadExportChoices();
void saveExportChoices(const ExportOptions& options);

/// The dialog's refusal of a folder that does not exist, or nothing when it
/// exists: "Error: Output folder\r\n\r\n\t" + folder + "\r\n\r\ndoes not exist.  ...".
std::optional<std::string> outputFolderError(const std::filesystem::path& folder);

}  // namespace qm
