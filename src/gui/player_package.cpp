// The main window's .sync packages and .set settings files: opening them
// through the dispatch, saving them, and the view switches they carry.
#include <filesystem>

#include "app/package_file_handlers.h"
#include "gui/player_dlg.h"
#include "gui/transcript_display.h"
#include "gui/transcript_view.h"
#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "playback/media_player.h"
#include "playback/media_probe.h"
#include "support/paths.h"
#include "support/user_prompt.h"
#include "transcript/media_locator.h"

namespace qm::gui {

namespace {

const char* kSyncFilter = "Sync Files|*.sync||";
const char* kSettingsFilter = "Settings|*.set|All files|*.*||";

}  // namespace

// Copies the display's switches into viewSettings_, which is what loaders, saves and packages
// read.
void CPlayerDlg::viewSettingsFromDisplay()
{
    viewSettings_.doubleSpaced = display_->options.doubleSpace;
    viewSettings_.showTimestamps = display_->options.showTimestamps;
    viewSettings_.highlightingType = int(display_->highlighting);
}

void CPlayerDlg::displayFromViewSettings()
{
    display_->options.doubleSpace = viewSettings_.doubleSpaced;
    display_->options.showTimestamps = viewSettings_.showTimestamps;
    // An out-of-range stored type is pinned to the nearest valid one; if there were 4 types, 7
    // would become 3 and -1 would become 0.
    int type = std::clamp(viewSettings_.highlightingType, 0, kHighlightingTypes - 1);
    display_->highlighting = HighlightingType(type);
    // Refreshed so that command states follow the new display switches.
    commands_.refresh();
}

void CPlayerDlg::installPackageHandlers(FileContext& fc)
{
    PackageFileHooks hooks;
    hooks.displayTranscript = [this] {
        displayFromViewSettings();
        transcriptLoaded();
    };
    hooks.openMedia = [this](const MediaList&) { openTranscriptMedia(); };
    // Records the package path and read stamp for later Save Sync calls.
    hooks.packageLoaded = [this](const SyncReadResult& read) { workspace_.setPackagePath(transcript_.path, read.stamp); };
    installPackageFileHandlers(fc, workspace_.workingSet(), std::move(hooks));
    // Packages are read beside the window, like transcripts.
    fc.handlers.set("sync", [this](FileContext&, const std::filesystem::path& path) -> Status {
        startPackageRead(path);
        return {};
    });
}

/// A package read into a working set of its own, away from the window's.
struct CPlayerDlg::PackageOutcome {
    std::shared_ptr<Transcript> transcript = std::make_shared<Transcript>();
    // Constructed from *transcript, so it depends on transcript being declared, and so
    // initialised, first.
    std::shared_ptr<ClipTable> clips = std::make_shared<ClipTable>(*transcript);
    SuppressedRegions regions;
    ViewSettings view;
    Result<SyncReadResult> result;
};

void CPlayerDlg::startPackageRead(const std::filesystem::path& path)
{
    // What the reader would look up itself is read here, on the window's
    // thread; it asks nothing: missing media are asked for afterwards.
    SyncReadOptions options;
    // The log path and recent folders are read here so the worker never looks them up itself.
    options.logPath = syncLogPath();
    options.recentFolders = recentFileFolders();
    const int generation = beginBackgroundLoad();
    jobs_.start<PackageOutcome>(
        "Loading",
        [path, options, view = viewSettings_](ProgressSink& progress) {
            PackageOutcome outcome;
            outcome.view = view;
            progress.setCaption("Reading package");
            WorkingSet set{*outcome.transcript, *outcome.clips, outcome.regions, outcome.view};
            outcome.result = readSyncPackage(path, set, options);
            return outcome;
        },
        [this, path, generation](PackageOutcome outcome) { finishPackageRead(path, generation, std::move(outcome)); });
    showJobProgress();
}

void CPlayerDlg::finishPackageRead(const std::filesystem::path& path, int generation, PackageOutcome outcome)
{
    // As with transcripts, a superseded or closing load is dropped.
    if (!endBackgroundLoad(generation)) return;
    // A package that cannot be read leaves what the window shows untouched.
    if (!outcome.result) {
        prompt().showMessage("Quillmark", outcome.result.error().describe());
        return;
    }
    transcript_ = std::move(*outcome.transcript);
    clips_.restoreClips(outcome.clips->clips(), -1);
    // Clips and redactions just read from the package start as unmodified.
    clips_.setClipsModified(false);
    regions_.replaceRegions(outcome.regions.regions());
    regions_.setRedactionsModified(false);
    viewSettings_ = outcome.view;
    // Media found nowhere: ask the user now, on the window's thread.
    const SyncReadResult& read = *outcome.result;
    MediaLocator ask(&prompt());
    // The loop stops at the shorter of the found-flags and the media list.
    for (std::size_t i = 0; i < read.mediaFound.size() && i < transcript_.media.mediaName.size(); ++i) {
        if (read.mediaFound[i]) continue;
        auto found = ask.locate(transcript_.media.mediaName[i], path);
        if (!found) continue;
        transcript_.media.mediaName[i] = found->string();
        if (transcript_.media.mediaDuration[i] <= 0)
            if (auto length = probeDuration(found->string())) transcript_.media.mediaDuration[i] = Ms(*length);
    }
    FileContext& fc = *fileContext_;
    // A package never reports missing media afterwards and turns score colouring off.
    fc.missingMedia.clear();
    fc.colourWordsByScore = false;
    displayFromViewSettings();
    transcriptLoaded();
    openTranscriptMedia();
    // Stored so that Save Sync writes back to the package that was opened.
    workspace_.setPackagePath(transcript_.path, read.stamp);
    emit transcriptShown();
}

bool CPlayerDlg::saveSync(std::filesystem::path path)
{
    // The display's switches are copied into the working set before it is written.
    viewSettingsFromDisplay();
    SyncWriteOptions options;
    options.prompt = &prompt();
    options.chooseSavePath = [this](const std::string& filter, const std::string& extension) {
        auto chosen = chooseSavePath("Save .Sync As", filter, {}, nullptr);
        // A path chosen through this callback without an extension gets the extension the writer
        // asked for.
        if (chosen && !chosen->has_extension()) *chosen += "." + extension;
        return chosen;
    };
    auto written = workspace_.savePackage(path, options);
    if (!written) {
        prompt().showMessage("Quillmark", written.error().describe());
        return false;
    }
    if (!written->written) return false;
    // The recent list gets the path that was actually written, which may differ from the one
    // requested.
    AddRecentTranscript(written->path.string());
    return true;
}

bool CPlayerDlg::OnFileSaveSyncAs()
{
    if (!display_->hasTranscript()) return false;
    // The proposed name comes from the package path, or else the transcript's; for example,
    // "depo.xml" becomes "depo.sync".
    std::filesystem::path proposed =
        workspace_.packagePath().empty() ? std::filesystem::path(transcript_.path) : workspace_.packagePath();
    proposed.replace_extension(".sync");
    auto path = chooseSavePath("Save .Sync As", kSyncFilter, proposed.string(), nullptr);
    if (!path) return false;
    if (!path->has_extension()) *path += ".sync";
    return saveSync(*path);
}

bool CPlayerDlg::OnFileSaveSync()
{
    if (!display_->hasTranscript()) return false;
    // Without a known package path, Save Sync becomes Save Sync As.
    if (workspace_.packagePath().empty()) return OnFileSaveSyncAs();
    return saveSync(workspace_.packagePath());
}

void CPlayerDlg::bindPackageCommands()
{
    const auto hasTranscript = [this] { return display_->hasTranscript(); };
    commands_.bind("file.saveSync", [this] { OnFileSaveSync(); }, {hasTranscript});
    commands_.bind("file.saveSyncAs", [this] { OnFileSaveSyncAs(); }, {hasTranscript});
    commands_.bind("file.saveSettings", [this] {
        auto path = chooseSavePath("Save Settings", kSettingsFilter, {}, nullptr);
        if (!path) return;
        if (!path->has_extension()) *path += ".set";
        viewSettingsFromDisplay();
        SettingsSaveOptions options;
        options.prompt = &prompt();
        options.viewText = view_->rows().text;
        // The player's media path is saved only when the transcript lists no media of its own and
        // the player has one loaded.
        if (engine_ && transcript_.media.mediaCount() == 0 && !engine_->playerMediaPath().empty())
            options.mediaPaths = std::vector<std::string>{engine_->playerMediaPath()};
        if (auto saved = SaveSettings(*path, workspace_.workingSet(), options); !saved)
            prompt().showMessage("Quillmark", saved.error().describe());
    }, {hasTranscript});
    commands_.bind("file.loadSettings", [this] {
        // Loading settings goes through the same dispatch as opening any file.
        if (auto path = chooseOpenPath("Load Settings", kSettingsFilter)) openFileByPath(path->string());
    });
    saveSyncAction = [this] { return OnFileSaveSync(); };
}

}  // namespace qm::gui
