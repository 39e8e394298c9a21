/*
 * Maps the dialog's media formats to output extensions and ffmpeg bit-rate options, and stores the
 * dialog's last subtitle mode, subtitle boxes and media format as registry strings.
 * loadExportChoices reads those strings back and keeps the ExportOptions defaults wherever a value
 * is missing or out of range.
 */
#include "export/export_options.h"

#include "settings/preferences.h"
#include "support/registry.h"

namespace qm {

const std::vector<std::string>& subtitleModeNames()
{
    // The names sit at the indices of the SubtitleMode values: index 0 is BurnedIn, 2 is None.
    static const std::vector<std::string> names{"Open / Burned In", "Closed", "None"};
    return names;
}

const std::vector<std::string>& mediaFormatNames()
{
    static const std::vector<std::string> names{"Source format", "MPEG-1", "MPEG-4",
                                                "MPEG-4 (High Quality, Larger Files, Slower)"};
    return names;
}

// Source and Mpeg4 share 768 kb/s; formatOptions uses the Source rate only when combine is on.
int formatRateKbps(MediaFormat format)
{
    switch (format) {
    case MediaFormat::Mpeg1: return 976;
    case MediaFormat::Mpeg4HighQuality: return 3000;
    case MediaFormat::Source:
    case MediaFormat::Mpeg4: break;
    }
    return 768;
}

FormatOptions formatOptions(MediaFormat format, bool combine, const std::string& sourceExtension)
{
    FormatOptions options;
    switch (format) {
    case MediaFormat::Source: options.extension = sourceExtension; break;
    case MediaFormat::Mpeg1: options.extension = "mpg"; break;
    case MediaFormat::Mpeg4:
    case MediaFormat::Mpeg4HighQuality: options.extension = "mp4"; break;
    }
    // Example: Source alone gives rateOptions "" and the source extension; Source with combine
    // gives "-b:v 768k"; MPEG-1 always gives "mpg" and "-b:v 976k".
    if (format != MediaFormat::Source || combine)
        options.rateOptions = "-b:v " + std::to_string(formatRateKbps(format)) + "k";
    return options;
}

std::string lastSubtitleModePath() { return ProductKey + "\\LastSubtitleMode"; }
std::string lastSubtitleFormatsPath() { return ProductKey + "\\LastSubtitleFormats"; }
std::string lastExportMediaFormatPath() { return ProductKey + "\\LastExportMediaFormats"; }

ExportOptions loadExportChoices()
{
    ExportOptions options;
    std::string mode = ReadRegistryValue(lastSubtitleModePath());
    // Only the exact strings "0", "1" and "2" are taken; anything else leaves the Closed default.
    if (mode == "0" || mode == "1" || mode == "2")
        options.subtitleMode = SubtitleMode(mode[0] - '0');
    std::string boxes = ReadRegistryValue(lastSubtitleFormatsPath());
    const SubtitleFormat order[] = {SubtitleFormat::SRT, SubtitleFormat::ASS, SubtitleFormat::SAMI};
    // Each of the first three characters is one box in SRT, ASS, SAMI order; a shorter string
    // covers only its own boxes, and only '1' ticks one.
    for (std::size_t i = 0; i < 3 && i < boxes.size(); ++i) {
        if (boxes[i] == '1')
            options.subtitleFormats.push_back(order[i]);
    }
    std::string format = ReadRegistryValue(lastExportMediaFormatPath());
    // Only a single digit 0 to 3, an index of MediaFormat, is taken; otherwise Source stays.
    if (format.size() == 1 && format[0] >= '0' && format[0] <= '3')
        options.mediaFormat = MediaFormat(format[0] - '0');
    return options;
}

void saveExportChoices(const ExportOptions& options)
{
    WriteRegistryValue(lastSubtitleModePath(), std::to_string(int(options.subtitleMode)));
    std::string boxes = "000";
    // Each format sets the character at its enum index, which matches the order load reads; a
    // format listed twice sets the same character.
    for (SubtitleFormat f : options.subtitleFormats)
        boxes[std::size_t(f)] = '1';
    WriteRegistryValue(lastSubtitleFormatsPath(), boxes);
    WriteRegistryValue(lastExportMediaFormatPath(), std::to_string(int(options.mediaFormat)));
}

std::optional<std::string> outputFolderError(const std::filesystem::path& folder)
{
    std::error_code ec;
    if (!folder.empty() && std::filesystem::is_directory(folder, ec))
        return std::nullopt;
    // An empty path, a path that is not a folder and one that cannot be checked all get this
    // message.
    return "Error: Output folder\r\n\r\n\t" + folder.string() +
           "\r\n\r\ndoes not exist.  Please select a valid directory and try again.";
}

}  // namespace qm
