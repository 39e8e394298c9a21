/*
 * Opens a file by handing its path to a handler chosen by extension from a table, after stripping
 * quotes, checking that the file exists and adding transcript and settings types to the recent
 * list. defaultFileHandlers first fills the table with handlers that fail as not supported for
 * every known media, transcript, package and image type, then sets xml, txt, ptf and vid again
 * with real readers. Both readers clear suppressed regions, load into the context's transcript,
 * refresh the missing-media and colouring state, and pass a report to transcriptLoaded.
 * FileContext wires the recent-list hook and word-time interpolation into the finishing pass.
 */
#include "app/file_dispatch.h"

#include <algorithm>
#include <system_error>

#include "settings/recent_transcripts.h"
#include "timestamps/interpolation.h"
#include "app/transcript_formats.h"

namespace fs = std::filesystem;

namespace qm {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

FileHandler notSupportedYet(std::string what)
{
    // The returned handler owns its own copy of `what` and puts the path into the error it
    // returns.
    return [what = std::move(what)](FileContext&, const fs::path& path) -> Status {
        return fail("Opening " + what + " is not supported yet", path.string());
    };
}

Status openXmlTranscript(FileContext& context, const fs::path& path)
{
    if (context.clearSuppressedRegions)
        context.clearSuppressedRegions();
    // The locator is given the context's prompt, so media that cannot be found can be asked for
    // while reading.
    MediaLocator locator(context.prompt);
    XmlReadOptions options;
    options.progress = context.progress;
    options.locator = &locator;
    options.measureDuration = context.measureMediaDuration;
    auto opened = openDepositionXml(context.transcript, path, options, context.finish);
    if (!opened)
        return std::unexpected(opened.error());
    // The missing media and the choice to colour words by score come from what this file held,
    // replacing the values left by the previous load.
    context.missingMedia = opened->read.missingMedia;
    context.colourWordsByScore = opened->colourWordsByScore;
    if (context.transcriptLoaded)
        context.transcriptLoaded(opened->read);
    return {};
}

// Plain text and PTF/VID through the format table.
Status openOtherTranscript(FileContext& context, const fs::path& path)
{
    if (context.clearSuppressedRegions)
        context.clearSuppressedRegions();
    TranscriptLoadOptions options;
    options.read.progress = context.progress;
    options.finish = context.finish;
    // With no loaded-media hook the duration passed in is 0.
    options.mediaDuration = context.loadedMediaDuration ? context.loadedMediaDuration() : 0;
    auto loaded = loadTranscriptFile(context.transcript, path, options);
    if (!loaded)
        return std::unexpected(loaded.error());
    // These formats carry no media list or score colouring, so the state from an earlier XML load
    // is cleared.
    context.missingMedia.clear();
    context.colourWordsByScore = false;
    // The warnings are wrapped in an XmlReadReport, so listeners get the same report type from
    // both readers.
    XmlReadReport report;
    report.warnings = loaded->warnings;
    if (context.transcriptLoaded)
        context.transcriptLoaded(report);
    return {};
}

}  // namespace

const FileHandler* FileHandlerTable::find(const std::string& extension) const
{
    auto it = handlers_.find(extension);
    // Null means no handler; OpenFileByPath then fails with "cannot be opened".
    return it == handlers_.end() ? nullptr : &it->second;
}

FileContext::FileContext(Transcript& t) : transcript(t), handlers(defaultFileHandlers())
{
    addRecentTranscript = [](const fs::path& path) { AddRecentTranscript(path.string()); };
    // A transcript without word times gets them spread over its lines.
    finish.interpolateWordTimes = [this](Transcript& loaded) {
        // The hook is read when the finish pass runs, not when this context is built; without one,
        // the transcript's own total media duration is used.
        interpolateWordTimes(loaded, loadedMediaDuration ? loadedMediaDuration() : loaded.totalMediaDuration());
    };
}

const std::vector<std::string>& transcriptExtensions()
{
    static const std::vector<std::string> list = {"xml", "txt", "ml",  "ptf", "vid", "sync",
                                                  "tag", "mdb", "ctx", "log", "ptx", "prn"};
    return list;
}

const std::vector<std::string>& imageExtensions()
{
    static const std::vector<std::string> list = {"jpg", "jpeg", "gif", "bmp", "tif", "pdf"};
    return list;
}

FileHandlerTable defaultFileHandlers()
{
    FileHandlerTable table;
    for (const auto& ext : mediaExtensions())
        table.set(ext, notSupportedYet("media files"));
    for (const auto& ext : transcriptExtensions())
        table.set(ext, notSupportedYet("." + ext + " transcripts"));
    // xml, txt, ptf and vid are set after the placeholder loops that already covered them as
    // transcript extensions.
    table.set("xml", openXmlTranscript);
    for (const char* ext : {"txt", "ptf", "vid"})
        table.set(ext, openOtherTranscript);
    table.set("sync", notSupportedYet("sync packages"));
    table.set("set", notSupportedYet("settings files"));
    table.set("cas", notSupportedYet("case files"));
    for (const auto& ext : imageExtensions())
        table.set(ext, notSupportedYet("documents"));
    return table;
}

std::string fileNotFoundMessage(const std::string& path)
{
    return "Error: The specified file\r\n\r\n\t" + path +
           "\r\n\r\ncannot be found.  Please make sure that the file has not moved and that the path doesn't "
           "contain any unicode characters.";
}

Status OpenFileByPath(FileContext& context, std::string path, bool /*fromOutside*/, bool updateFileBrowser,
                      bool silent)
{
    // Quotes are stripped from both ends; a path made only of quotes becomes empty and returns
    // success without doing anything.
    while (!path.empty() && path.front() == '"')
        path.erase(0, 1);
    while (!path.empty() && path.back() == '"')
        path.pop_back();
    if (path.empty())
        return {};
    std::error_code ec;
    // An error while checking is treated the same as a missing file.
    if (!fs::exists(path, ec)) {
        std::string message = fileNotFoundMessage(path);
        if (context.prompt && !silent)
            context.prompt->showMessage("Error", message);
        return fail(message, path);
    }
    const std::string ext = extensionOf(path);
    // ".set" files join the recent list, although "set" is not among the transcript extensions.
    if ((contains(transcriptExtensions(), ext) || ext == "set") && context.addRecentTranscript)
        context.addRecentTranscript(path);
    Status result;
    if (const FileHandler* handler = context.handlers.find(ext))
        result = (*handler)(context, path);
    else
        result = fail("Files of type ." + ext + " cannot be opened", path);
    // The file browser is updated even when no handler matched or the handler failed.
    if (updateFileBrowser && context.showInFileBrowser)
        context.showInFileBrowser(path);
    return result;
}

}  // namespace qm
