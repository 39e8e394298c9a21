#pragma once
/// OpenFileByPath: the one entry through which a file named from outside (the
/// command line, recent transcripts, the open commands, auto-load) reaches the
/// loaders. It checks that the file exists and dispatches on the extension
/// through a table of handlers; formats whose reader comes later answer "not
/// supported yet".
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/error.h"
#include "support/progress.h"
#include "support/user_prompt.h"
#include "transcript/deposition_xml_reader.h"
#include "transcript/media_locator.h"
#include "transcript/transcript.h"
#include "transcript/transcript_loading.h"

namespace qm {

struct FileContext;

/// Opens one file of a given kind; the path exists.
using FileHandler = std::function<Status(FileContext&, const std::filesystem::path&)>;

/// Handlers keyed by lower-case extension without the dot.
class FileHandlerTable {
public:
    void set(const std::string& extension, FileHandler handler) { handlers_[extension] = std::move(handler); }
    const FileHandler* find(const std::string& extension) const;

private:
    std::map<std::string, FileHandler> handlers_;
};

/// Everything OpenFileByPath and ApplyCommandLine act on. The main window owns
/// one and fills in the hooks of the parts it has; a hook left empty is skipped.
struct FileContext {
    explicit FileContext(Transcript& t);
    FileContext(const FileContext&) = delete;
    FileContext& operator=(const FileContext&) = delete;

    Transcript& transcript;
    UserPrompt* prompt = nullptr;      ///< messages and "PLEASE LOCATE" questions
    ProgressSink* progress = nullptr;  ///< the loading window
    FileHandlerTable handlers;         ///< starts as defaultFileHandlers()

    /// The recent-transcripts list (AddRecentTranscript by default).
    std::function<void(const std::filesystem::path&)> addRecentTranscript;
    /// Brings the file-browser tree up to date with an opened file.
    std::function<void(const std::filesystem::path&)> showInFileBrowser;
    /// Every transcript load empties the suppressed regions.
    std::function<void()> clearSuppressedRegions;
    /// The media engine's length of a file, for a transcript that names a
    /// media file without a duration.
    std::function<Ms(const std::filesystem::path&)> measureMediaDuration;
    /// Length of the media now loaded in the media engine (0: none).
    std::function<Ms()> loadedMediaDuration;
    /// Hooks of finishLoadTranscript; word times are interpolated by default.
    FinishLoadOptions finish;
    /// Called after a transcript was loaded (the view rebuilds itself); the
    /// report's warnings say what the reader noticed, for any format.
    std::function<void(const XmlReadReport&)> transcriptLoaded;

    /// Set while a path from the command line is being opened.
    bool openingFromCommandLine = false;
    /// Media named by the last loaded transcript that were found nowhere.
    std::vector<MissingMedia> missingMedia;
    /// One of the first 200 words of the last XML transcript has a score.
    bool colourWordsByScore = false;
};

/// Transcript, settings, case and image extensions (lower case, no dot); the
/// media extensions are mediaExtensions() of transcript/media_locator.h.
const std::vector<std::string>& transcriptExtensions();
const std::vector<std::string>& imageExtensions();

/// The table every context starts with: the transcript loaders for "xml",
/// "txt", "ptf" and "vid"; "not supported yet" for every other known extension
/// until its part fills it in.
FileHandlerTable defaultFileHandlers();

/// The text shown for a path that does not exist.
std::string fileNotFoundMessage(const std::string& path);

/// Opens a file by its path. fromOutside: the file was named by the user or the
/// command line (start-up and the command line pass true, true, false);
/// updateFileBrowser: bring the file-browser tree up to date; silent: show no
/// message for a missing file (the error is still returned).
Status OpenFileByPath(FileContext& context, std::string path, bool fromOutside = true,
                      bool updateFileBrowser = true, bool silent = false);

}  // namespace qm
