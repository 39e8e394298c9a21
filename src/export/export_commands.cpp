/*
 * Builds the ffmpeg command lines of the clip export and gathers them into a plan per clip and a
 * plan for combining clips. planClipExport sets the subtitle steps from the subtitle mode. It then
 * either cuts each of several chunks to a temporary MPEG-1 file and encodes the joined file once,
 * or cuts a single chunk straight into the output format. Burning captions adds a last pass. Every
 * path is quoted with quoteCommandArgument, and every output goes to fixed names in the working
 * folder.
 */
#include "export/export_commands.h"

#include <algorithm>
#include <cctype>

#include "export/clip_file_names.h"
#include "support/command_line_split.h"
#include "support/paths.h"

namespace qm {
namespace fs = std::filesystem;

namespace {

// Quotes the path's string form as one command argument.
std::string q(const fs::path& path) { return quoteCommandArgument(path.string()); }

std::string lower(std::string text)
{
    // Casts to unsigned char before tolower, because a negative char value there is undefined
    // behaviour.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// {extra} of the command table: room for options nobody has needed yet.
const std::string kExtra;

}  // namespace

std::string mediaExtension(const std::string& mediaPath)
{
    // The extension is what follows the last dot of the stored file name, without the dot:
    // "talk.MP3" gives "MP3", and a name with no dot gives "".
    std::string name = fileNameOfStoredPath(mediaPath);
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool isAudioOnlyMedia(const std::string& mediaPath)
{
    // The comparison ignores case, so "MP3" and "mp3" both count as audio only; any other or
    // missing extension counts as media with a picture.
    std::string ext = lower(mediaExtension(mediaPath));
    return ext == "mp3" || ext == "wav" || ext == "mp2" || ext == "wma" || ext == "m4a";
}

std::string blackVideoOption(MediaFormat format, const std::string& mediaPath)
{
    // Source keeps the input as it is, so no picture is added; any other format gives an
    // audio-only input a generated 1920x1080, 30 fps black picture as a second input.
    if (format == MediaFormat::Source || !isAudioOnlyMedia(mediaPath))
        return {};
    return " -f lavfi -i color=size=1920x1080:rate=30:color=black ";
}

std::string subtitlesToAssCommand(const fs::path& ffmpeg, const fs::path& base)
{
    return q(ffmpeg) + " -i " + q(base.string() + ".srt") + " -y " + q(base.string() + ".ass");
}

std::string cutChunkCommand(const fs::path& ffmpeg, const CLIP_CHUNK& chunk, MediaFormat format,
                            const fs::path& temporary)
{
    // Every chunk is encoded to MPEG-1 video at 976k, so the temporaries share one format. -ss and
    // -t come after the inputs, so ffmpeg applies them as output options.
    return q(ffmpeg) + " -i " + q(chunk.mediaPath) + " " + blackVideoOption(format, chunk.mediaPath) +
           " -y -vcodec mpeg1video -b:v 976k -ss " + std::to_string(chunk.start) + " -t " +
           std::to_string(chunk.length()) + " " + q(temporary);
}

std::string encodeJoinedCommand(const fs::path& ffmpeg, const fs::path& joined, const std::string& rateOptions,
                                const fs::path& output)
{
    // kExtra is empty, which only leaves an extra space. rateOptions come from formatOptions for
    // the chosen format.
    return q(ffmpeg) + " -i " + q(joined) + " " + rateOptions + " -y " + kExtra + " " + q(output);
}

std::string cutOnlyChunkCommand(const fs::path& ffmpeg, const CLIP_CHUNK& chunk, MediaFormat format,
                                const std::string& rateOptions, const fs::path& output)
{
    // A lone chunk goes straight to the final format, with no temporary file.
    return q(ffmpeg) + " -i " + q(chunk.mediaPath) + " " + blackVideoOption(format, chunk.mediaPath) + " -ss " +
           std::to_string(chunk.start) + " -t " + std::to_string(chunk.length()) + " " + rateOptions + " -y " +
           kExtra + " " + q(output);
}

std::string burnCaptionsCommand(const fs::path& ffmpeg, const fs::path& input, const std::string& assFileName,
                                int totalSeconds, const std::string& rateOptions, const fs::path& output)
{
    // The ass filter is given only the file name, not its folder, so ffmpeg resolves it against
    // its own working directory. -t is the clip's whole length in seconds.
    return q(ffmpeg) + " -i " + q(input) + " -vf " + quoteCommandArgument("ass=" + assFileName) + " -ss 0 -t " +
           std::to_string(totalSeconds) + " " + rateOptions + " -y " + q(output);
}

std::string combineClipsCommand(const fs::path& ffmpeg, const fs::path& inputList, const fs::path& merged)
{
    // -safe 0 lets the list name any path; -c copy joins without re-encoding, so all listed files
    // must share one format.
    return q(ffmpeg) + " -f concat -safe 0 -i " + q(inputList) + " -c copy " + q(merged);
}

std::string withStandardPictureRate(const std::string& command, const fs::path& output)
{
    // Inserts "-r 30 " just before the final output argument, e.g. '... -y "tmp0.mpg"' becomes
    // '... -y -r 30 "tmp0.mpg"'. A command that does not end with exactly that quoted path comes
    // back unchanged.
    std::string quoted = q(output);
    if (command.size() < quoted.size() || command.compare(command.size() - quoted.size(), quoted.size(), quoted) != 0)
        return command;
    return command.substr(0, command.size() - quoted.size()) + "-r 30 " + quoted;
}

std::vector<std::string> ClipExportPlan::commands() const
{
    // Run order: the ASS conversion comes first because the burn pass reads its file, then the
    // cuts, the media command and the burn.
    std::vector<std::string> all;
    if (!assCommand.empty())
        all.push_back(assCommand);
    all.insert(all.end(), cutCommands.begin(), cutCommands.end());
    if (!mediaCommand.empty())
        all.push_back(mediaCommand);
    if (!burnCommand.empty())
        all.push_back(burnCommand);
    return all;
}

ClipExportPlan planClipExport(const ExportOptions& options, const fs::path& ffmpeg, int clipNumber,
                              const std::string& clipName, std::vector<CLIP_CHUNK> chunks,
                              const std::string& sourceExtension, const fs::path& workFolder)
{
    ClipExportPlan plan;
    plan.clipNumber = clipNumber;
    plan.clipName = clipName;
    plan.fileName = cleanClipFileName(clipName);
    if (plan.fileName.empty())
        plan.fileName = "clip" + std::to_string(clipNumber);
    FormatOptions format = formatOptions(options.mediaFormat, options.combine, sourceExtension);
    plan.extension = format.extension;
    plan.rateOptions = format.rateOptions;

    // outputPath is the wanted name; ffmpeg itself always writes clip.<ext> in the working folder.
    plan.outputPath = options.outputFolder / (plan.fileName + "." + plan.extension);
    plan.workFolder = workFolder;
    plan.workOutputPath = workFolder / ("clip." + plan.extension);
    // Every subtitle file shares the base "captions" and differs only by extension.
    fs::path base = workFolder / "captions";
    plan.samiPath = base.string() + ".smi";
    plan.srtPath = base.string() + ".srt";
    plan.assPath = base.string() + ".ass";

    switch (options.subtitleMode) {
    case SubtitleMode::BurnedIn:
        // Burning in needs an SRT converted to ASS for ffmpeg's ass filter.
        plan.writeSrt = plan.convertToAss = plan.burnIn = true;
        break;
    case SubtitleMode::Closed:
        for (SubtitleFormat f : options.subtitleFormats) {
            if (f == SubtitleFormat::SAMI)
                plan.writeSami = true;
            else if (f == SubtitleFormat::SRT)
                plan.writeSrt = true;
            else
                plan.writeSrt = plan.convertToAss = true;
        }
        break;
    case SubtitleMode::None:
        break;
    }
    if (plan.convertToAss)
        plan.assCommand = subtitlesToAssCommand(ffmpeg, base);

    plan.chunks = std::move(chunks);
    for (const CLIP_CHUNK& chunk : plan.chunks)
        plan.totalSeconds += chunk.length();

    if (plan.chunks.size() > 1) {
        for (std::size_t j = 0; j < plan.chunks.size(); ++j) {
            fs::path temporary = workFolder / ("tmp" + std::to_string(j) + ".mpg");
            plan.temporaryCuts.push_back(temporary);
            plan.cutCommands.push_back(cutChunkCommand(ffmpeg, plan.chunks[j], options.mediaFormat, temporary));
            // Audio-only chunks get an empty retry, keeping this list index-aligned with
            // cutCommands.
            plan.cutRetryCommands.push_back(isAudioOnlyMedia(plan.chunks[j].mediaPath)
                                                ? std::string()
                                                : withStandardPictureRate(plan.cutCommands.back(), temporary));
        }
        // cat.mpg is the joined temporaries that the media command encodes.
        plan.joinedPath = workFolder / "cat.mpg";
        plan.mediaCommand = encodeJoinedCommand(ffmpeg, plan.joinedPath, plan.rateOptions, plan.workOutputPath);
    } else if (plan.chunks.size() == 1) {
        plan.mediaCommand = cutOnlyChunkCommand(ffmpeg, plan.chunks.front(), options.mediaFormat, plan.rateOptions,
                                                plan.workOutputPath);
        // A retry at 30 fps exists only for an MPEG-1 export of a source with a picture.
        if (options.mediaFormat == MediaFormat::Mpeg1 && !isAudioOnlyMedia(plan.chunks.front().mediaPath))
            plan.mediaRetryCommand = withStandardPictureRate(plan.mediaCommand, plan.workOutputPath);
    }

    if (plan.burnIn && plan.hasMedia()) {
        // The burn reads tmpin.<ext> and writes the same workOutputPath the media command writes.
        plan.burnInputPath = workFolder / ("tmpin." + plan.extension);
        plan.burnCommand = burnCaptionsCommand(ffmpeg, plan.burnInputPath, plan.assPath.filename().string(),
                                               plan.totalSeconds, plan.rateOptions, plan.workOutputPath);
    }
    return plan;
}

CombinePlan planCombine(const fs::path& ffmpeg, const fs::path& workFolder, const std::vector<fs::path>& outputs)
{
    CombinePlan plan;
    plan.listPath = workFolder / "input.txt";
    // Our own fixed names, relative to the list: nothing in them needs quoting.
    for (const fs::path& output : outputs)
        plan.listText += "file '" + output.lexically_relative(workFolder).generic_string() + "'\r\n";
    std::string extension;
    if (!outputs.empty()) {
        // The merged file takes the first output's extension without its dot (".mp4" gives
        // "merged.mp4"); no outputs give "merged.".
        extension = outputs.front().extension().string();
        if (!extension.empty())
            extension.erase(0, 1);
    }
    plan.mergedPath = workFolder / ("merged." + extension);
    plan.command = combineClipsCommand(ffmpeg, plan.listPath, plan.mergedPath);
    return plan;
}

std::string numberedName(const std::string& name, int attempt)
{
    // An attempt of 1 or less keeps the name; ("Name", 2) gives "Name (2)".
    return attempt <= 1 ? name : name + " (" + std::to_string(attempt) + ")";
}

}  // namespace qm
