#pragma once
/// The ffmpeg command lines of the clip export and the plan of one clip's
/// export: pure functions, so the exact commands can be checked without
/// running anything. Every path in a command is quoted with
/// quoteCommandArgument; the runner splits the line without a shell.
#include <filesystem>
#include <string>
#include <vector>

#include "export/export_options.h"

namespace qm {

/// One continuous piece of media to cut for a clip, in whole seconds within
/// its media file.
struct CLIP_CHUNK {
    std::string mediaPath;
    int start = 0;
    int end = 0;
    int length() const { return end - start; }
    friend bool operator==(const CLIP_CHUNK&, const CLIP_CHUNK&) = default;
};

/// A chunk that continues into the next media file is cut to this many
/// seconds of the earlier one (ffmpeg stops at the file's end).
inline constexpr int kToEndOfMediaSeconds = 99999;

/// Whether a media file holds sound only (mp3, wav, mp2, wma, m4a).
bool isAudioOnlyMedia(const std::string& mediaPath);

/// The black 1920x1080 picture given to sound-only media when the output is
/// not in the source format: " -f lavfi -i color=size=1920x1080:rate=30:color=black ",
/// else "".
std::string blackVideoOption(MediaFormat format, const std::string& mediaPath);

/// A: converts the SRT file base.srt into base.ass.
std::string subtitlesToAssCommand(const std::filesystem::path& ffmpeg, const std::filesystem::path& base);
/// B: cuts one chunk of several into a temporary MPEG-1 file.
std::string cutChunkCommand(const std::filesystem::path& ffmpeg, const CLIP_CHUNK& chunk, MediaFormat format,
                            const std::filesystem::path& temporary);
/// C: encodes the joined temporary pieces into the output file.
std::string encodeJoinedCommand(const std::filesystem::path& ffmpeg, const std::filesystem::path& joined,
                                const std::string& rateOptions, const std::filesystem::path& output);
/// D: cuts a clip's only chunk straight into the output file.
std::string cutOnlyChunkCommand(const std::filesystem::path& ffmpeg, const CLIP_CHUNK& chunk, MediaFormat format,
                                const std::string& rateOptions, const std::filesystem::path& output);
/// E: draws the captions of an ASS file (named without its folder: ffmpeg runs
/// in that folder) into the picture. The name goes into a filter graph as
/// it is: the export passes only its own fixed name.
std::string burnCaptionsCommand(const std::filesystem::path& ffmpeg, const std::filesystem::path& input,
                                const std::string& assFileName, int totalSeconds, const std::string& rateOptions,
                                const std::filesystem::path& output);
/// F: joins the exported clips listed in a concat list without re-encoding.
std::string combineClipsCommand(const std::filesystem::path& ffmpeg, const std::filesystem::path& inputList,
                                const std::filesystem::path& merged);

/// Everything the export of one clip writes and runs, in order. ffmpeg
/// writes only into the clip's private working folder, under fixed names, so
/// that neither a clip name nor a file of the user's ever reaches a command
/// as an output or a filter argument; the finished files are moved to the
/// output folder afterwards without replacing anything.
struct ClipExportPlan {
    int clipNumber = 0;  ///< from 1
    std::string clipName;
    std::string fileName;  ///< the cleaned clip name: the base name wanted in the output folder
    std::string extension;
    std::string rateOptions;
    std::filesystem::path outputPath;  ///< the media file wanted: output folder + fileName + "." + extension
    std::filesystem::path workFolder;  ///< the clip's private folder
    std::filesystem::path workOutputPath;  ///< where ffmpeg writes the media: "clip." + extension
    std::filesystem::path samiPath, srtPath, assPath;  ///< captions in the working folder
    bool writeSami = false;
    bool writeSrt = false;
    bool convertToAss = false;  ///< command A after the SRT file
    bool burnIn = false;        ///< command E after the media
    std::vector<CLIP_CHUNK> chunks;  ///< none: the whole clip is suppressed, no media command
    std::string assCommand;                          ///< A, or ""
    std::vector<std::filesystem::path> temporaryCuts;  ///< with several chunks: tmpJ.mpg
    std::vector<std::string> cutCommands;            ///< B per temporary cut
    /// B again with the picture rate forced to 30 a second, per cut; "" for
    /// sound-only media. Run only when B fails: MPEG-1 carries only the
    /// standard picture rates, so video at another rate (10 a second, say)
    /// cannot be cut into it as it is.
    std::vector<std::string> cutRetryCommands;
    std::filesystem::path joinedPath;                ///< cat.mpg, with several chunks
    std::string mediaCommand;                        ///< C or D, or "" without chunks
    std::string mediaRetryCommand;                   ///< D with the picture rate forced, for MPEG-1 from video; or ""
    std::filesystem::path burnInputPath;             ///< tmpin.ext, with burn-in
    std::string burnCommand;                         ///< E, or ""
    int totalSeconds = 0;                            ///< sum of the chunk lengths

    bool hasMedia() const { return !chunks.empty(); }
    /// The commands in the order they run when each works the first time.
    std::vector<std::string> commands() const;
};

/// The plan of clip number `clipNumber` (from 1), working in `workFolder`.
/// `sourceExtension` is the extension of the media file holding the clip's
/// start (for "Source format"). A name that cleans to nothing is called
/// "clip" + its number.
ClipExportPlan planClipExport(const ExportOptions& options, const std::filesystem::path& ffmpeg, int clipNumber,
                              const std::string& clipName, std::vector<CLIP_CHUNK> chunks,
                              const std::string& sourceExtension, const std::filesystem::path& workFolder = {});

/// A command with "-r 30 " put before its output path (its last argument):
/// the picture rate MPEG-1 accepts, for sources at a rate it does not.
std::string withStandardPictureRate(const std::string& command, const std::filesystem::path& output);

/// The final join of all exported clips, done in the export's working folder.
struct CombinePlan {
    std::filesystem::path listPath;    ///< working folder + "input.txt"
    std::string listText;              ///< "file 'PATH'\r\n" per clip, relative to the list
    std::filesystem::path mergedPath;  ///< working folder + "merged." + the first output's extension
    std::string command;               ///< F
};
CombinePlan planCombine(const std::filesystem::path& ffmpeg, const std::filesystem::path& workFolder,
                        const std::vector<std::filesystem::path>& outputs);

/// "name" for the first try, "name (2)", "name (3)"... after: the names an
/// output takes when the one wanted is in use.
std::string numberedName(const std::string& name, int attempt);

/// The extension of a media path without its dot ("mp4").
std::string mediaExtension(const std::string& mediaPath);

}  // namespace qm
