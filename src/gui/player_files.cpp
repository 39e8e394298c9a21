// The main window's file commands: open, save in the chosen format, marker
// lists, and the whole-transcript timestamp shifts.
#include <filesystem>

#include "app/command_line.h"
#include "app/file_dispatch.h"
#include <QCoreApplication>
#include <QTimer>
#include "gui/loading_dialog.h"
#include "gui/media_area.h"
#include "gui/player_dlg.h"
#include "gui/qt_user_prompt.h"
#include "gui/transcript_display.h"
#include "gui/transcript_view.h"
#include "playback/media_player.h"
#include "playback/media_probe.h"
#include "timestamps/interpolation.h"
#include "support/file_io.h"
#include "support/user_prompt.h"
#include "timestamps/ordering.h"
#include "transcript/format_common.h"
#include "app/save_as.h"
#include "transcript/media_locator.h"
#include "app/transcript_formats.h"
#include "settings/preferences.h"
#include "app/view_rows.h"

namespace qm::gui {

namespace {

const char* kOpenFilter =
    "All known files|*.xml;*.txt;*.ml;*.ptf;*.vid;*.sync;*.set;*.mpg;*.mpeg;*.mov;*.wmv;*.asf;*.mp3;*.wav;*.avi;"
    "*.vob;*.mp2;*.wma;*.m4a;*.mpeg1;*.mp4;*.m4v;*.aiff;*.mod;*.m4ts;*.aac;*.mts;*.m2t|"
    "Transcripts|*.xml;*.txt;*.ptf;*.vid;*.sync|All files|*.*||";
const char* kMarkerSaveFilter = "Marker List file|*.ml|All files|*.*||";
const char* kMarkerLoadFilter = "Marker List files|*.ml|All files|*.*||";

/// The filter a save falls back to after the read-only message, by extension.
std::pair<std::string, std::string> retryFilterFor(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    if (ext == ".ptf") return {"PTF Files|*.ptf|All files|*.*||", ".ptf"};
    if (ext == ".sync") return {"Sync Files|*.sync||", ".sync"};
    return {"XML Files|*.xml|All files|*.*||", ".xml"};
}

}  // namespace

// Builds the dispatch context once; withFileContext calls this lazily when fileContext_ is still
// null, and every hook captures this window, so the context must not outlive it.
void CPlayerDlg::setUpFileContext()
{
    fileContext_ = std::make_unique<FileContext>(transcript_);
    FileContext& fc = *fileContext_;
    fc.addRecentTranscript = [this](const std::filesystem::path& path) { AddRecentTranscript(path.string()); };
    fc.clearSuppressedRegions = [this] { regions_.clear(); };
    // A probe that fails yields a duration of 0 rather than an error.
    fc.measureMediaDuration = [](const std::filesystem::path& path) -> Ms {
        auto length = probeDuration(path.string());
        return length ? Ms(*length) : 0;
    };
    // Returns 0 when no playback engine exists yet.
    fc.loadedMediaDuration = [this]() -> Ms { return engine_ ? engine_->state().playerLengthMs.load() : 0; };
    // Word times are interpolated over the summed durations of the transcript's own media when it
    // lists any; otherwise over the length of whatever the player has loaded.
    fc.finish.interpolateWordTimes = [this](Transcript& t) {
        interpolateWordTimes(t, t.media.mediaCount() > 0 ? t.totalMediaDuration()
                                                          : (engine_ ? engine_->state().playerLengthMs.load() : 0));
    };
    // The order matters here: view settings are applied before the transcript is shown, remarks
    // come after it is visible, and media open and score colouring start only after that.
    fc.transcriptLoaded = [this](const XmlReadReport& report) {
        displayFromViewSettings();
        transcriptLoaded();
        // What the reader noticed (a file cut short, pages out of order) is
        // said once the transcript shows, so the user sees what it refers to.
        if (!report.warnings.empty()) {
            std::string text = "The transcript was read, with these remarks:";
            for (const std::string& warning : report.warnings) text += "\n\n" + warning;
            prompt().showMessage("Quillmark", text);
        }
        openTranscriptMedia();
        if (fileContext_->colourWordsByScore) startScoreColouring();
    };
    // Transcripts are read beside the window; the result comes back to it.
    for (const char* ext : {"xml", "txt", "ptf", "vid"})
        fc.handlers.set(ext, [this](FileContext&, const std::filesystem::path& path) -> Status {
            // The handler reports success at once; read errors surface later in
            // finishTranscriptLoad as a message, never through this Status.
            startTranscriptLoad(path);
            return {};
        });
    for (const std::string& ext : mediaExtensions())
        fc.handlers.set(ext, [this](FileContext&, const std::filesystem::path& path) -> Status {
            openMediaFile(path.string());
            return {};
        });
    // The package handlers are installed after the transcript and media ones, and they in turn set
    // their own "sync" handler last.
    installPackageHandlers(fc);
}

// Carries one worker's result back to the window thread, so the transcript, its load result and
// the prebuilt rows all arrive together in the finish callback.
struct CPlayerDlg::LoadOutcome {
    std::shared_ptr<Transcript> transcript;
    Result<TranscriptLoadResult> result;
    ViewRows rows;  ///< the view's rows for `rowOptions`
    // These are the display options the rows were built with, copied so the window can tell which
    // options the prebuilt rows match.
    ViewOptions rowOptions;
};

// Stops the follower timer, flags the follower as loading, then stops the player and marks its
// media unloaded, so nothing reads the model while a loader clears it.
void CPlayerDlg::holdPlaybackForLoad()
{
    followerTimer_.stop();
    follower_->modes().loading = true;
    if (engine_) {
        engine_->playerStop();
        engine_->state().mediaLoaded = false;
    }
}

// The follower timer restarts only once the window is initialised and not closing.
void CPlayerDlg::releasePlaybackAfterLoad()
{
    follower_->modes().loading = false;
    if (initialised_ && !closing_) followerTimer_.start();
}

// Each call returns a new, larger generation number, and finish callbacks compare it against
// loadGeneration_. For example, load A gets 3 and load B gets 4; when A's result arrives, 3 != 4,
// so it is dropped.
int CPlayerDlg::beginBackgroundLoad()
{
    holdPlaybackForLoad();
    loadPending_ = true;
    jobs_.cancelAll();  // an earlier load that is still running is no longer wanted
    return ++loadGeneration_;
}

// A stale result returns false and leaves loadPending_ set and playback held; the newer load's own
// end releases them.
bool CPlayerDlg::endBackgroundLoad(int generation)
{
    if (generation != loadGeneration_ || closing_) return false;  // a later load took its place
    loadPending_ = false;
    releasePlaybackAfterLoad();
    return true;
}

void CPlayerDlg::startTranscriptLoad(const std::filesystem::path& path)
{
    // Everything the worker needs is read here, on the window's thread.
    TranscriptLoadOptions options;
    auto locator = std::make_shared<MediaLocator>();  // no questions on the worker: missing media are asked for afterwards
    locator->setRecentFolders(recentFileFolders());
    // The options only hold a raw pointer; the worker lambda also captures the shared_ptr, which
    // keeps the locator alive for as long as the worker runs.
    options.read.locator = locator.get();
    options.read.measureDuration = [](const std::filesystem::path& media) -> Ms {
        auto length = probeDuration(media.string());
        return length ? Ms(*length) : 0;
    };
    // The engine is read here because the worker must not touch engine_; the duration is captured
    // by value into the interpolation hook below.
    options.mediaDuration = engine_ ? engine_->state().playerLengthMs.load() : 0;
    options.finish.interpolateWordTimes = [loaded = options.mediaDuration](Transcript& t) {
        interpolateWordTimes(t, t.media.mediaCount() > 0 ? t.totalMediaDuration() : loaded);
    };
    options.lineLength = preferenceInt("LineLength");
    // The generation is taken only after all options are read, and it travels with the finish
    // callback.
    const int generation = beginBackgroundLoad();
    jobs_.start<LoadOutcome>(
        "Loading",
        [path, options, locator, rowOptions = display_->options](ProgressSink& progress) {
            LoadOutcome outcome;
            outcome.transcript = std::make_shared<Transcript>();
            // A copy is needed because the captured options are const inside this non-mutable
            // lambda, and the progress sink must be set on them.
            TranscriptLoadOptions own = options;
            own.read.progress = &progress;
            outcome.result = loadTranscriptFile(*outcome.transcript, path, own);
            // The view's rows come from the model alone: build them here too.
            if (outcome.result && !progress.cancelled()) {
                progress.setCaption("Parsing transcript");
                outcome.rows = buildViewRows(*outcome.transcript, rowOptions);
                outcome.rowOptions = rowOptions;
            }
            return outcome;
        },
        [this, path, generation](LoadOutcome outcome) { finishTranscriptLoad(path, generation, std::move(outcome)); });
    showJobProgress();
}

void CPlayerDlg::finishTranscriptLoad(const std::filesystem::path& path, int generation, LoadOutcome outcome)
{
    // A superseded load, or one finishing while the window closes, is discarded without any
    // message.
    if (!endBackgroundLoad(generation)) return;
    if (!outcome.result) {
        prompt().showMessage("Quillmark", outcome.result.error().describe());
        return;
    }
    // Suppressed regions belong to the old transcript, so they are cleared before the new model
    // replaces it.
    regions_.clear();
    transcript_ = std::move(*outcome.transcript);
    if (outcome.rows.rowCount() > 0) {
        prebuiltRows_ = std::move(outcome.rows);
        prebuiltRowsOptions_ = outcome.rowOptions;
    }
    // Media found nowhere: ask the user now, on the window's thread.
    std::vector<MissingMedia> missing;
    MediaLocator ask(&prompt());
    for (const MissingMedia& m : outcome.result->missingMedia) {
        // An index outside the media list counts as missing without the user being asked.
        auto index = std::size_t(m.index);
        auto found = index < transcript_.media.mediaName.size() ? ask.locate(m.name, path) : std::nullopt;
        if (!found) {
            missing.push_back(m);
            continue;
        }
        transcript_.media.mediaName[index] = found->string();
        // The duration is probed only while it is still unknown (<= 0); if the probe fails, the
        // value stays as it was.
        if (transcript_.media.mediaDuration[index] <= 0)
            if (auto length = probeDuration(found->string())) transcript_.media.mediaDuration[index] = Ms(*length);
    }
    FileContext& fc = *fileContext_;
    fc.missingMedia = std::move(missing);
    fc.colourWordsByScore = outcome.result->colourWordsByScore;
    // What the reader noticed is said once the transcript shows (transcriptLoaded).
    XmlReadReport report;
    // The report copies the still-missing list after the user was asked, so only media that remain
    // unfound are reported.
    report.missingMedia = fc.missingMedia;
    report.warnings = std::move(outcome.result->warnings);
    if (fc.transcriptLoaded) fc.transcriptLoaded(report);
    emit transcriptShown();
}

// Computes score bands on a worker from a copy of the word scores. The generation snapshot makes
// the result be dropped if a new load began meanwhile.
void CPlayerDlg::startScoreColouring()
{
    const ScoreColouring how = display_->scoreColouring();
    if (!how.byWord) {
        // When colouring is not by word, any existing bands are cleared by applying an empty set.
        display_->applyScoreBands({});
        return;
    }
    const double high = highConfidence_, low = lowConfidence_;
    const int generation = loadGeneration_;
    jobs_.start<std::vector<std::int8_t>>(
        "Coloring Words",
        [scores = transcript_.words.wordScore, high, low, how](ProgressSink& progress) {
            return wordScoreBands(scores, high, low, how.movingAverage, how.window, progress);
        },
        [this, generation](std::vector<std::int8_t> bands) {
            // An empty band list is never applied, and neither is a result for an older transcript
            // or one arriving while the window closes.
            if (generation == loadGeneration_ && !closing_ && !bands.empty()) display_->applyScoreBands(std::move(bands));
        });
    showJobProgress();
}

// The progress of background jobs, read a few times a second; Cancel stops them.
void CPlayerDlg::showJobProgress()
{
    // The dialog and its three connections are created only on the first call; later calls just
    // restart the polling timer.
    if (!jobDialog_) {
        jobDialog_ = new CLoadingDlg(this);
        jobDialog_->setCancellable(true);
        connect(jobDialog_, &CLoadingDlg::cancelRequested, this, [this] { jobs_.cancelAll(); });
        jobProgressTimer_.setInterval(100);
        connect(&jobProgressTimer_, &QTimer::timeout, this, [this] {
            auto progress = jobs_.currentProgress();
            // No running job means the timer stops polling and the dialog hides itself.
            if (!progress) {
                jobProgressTimer_.stop();
                jobDialog_->hide();
                return;
            }
            jobDialog_->showState(progress->caption(), progress->done(), progress->total());
        });
        connect(&jobs_, &JobRunner::busyChanged, this, [this](bool busy) {
            if (!busy && jobDialog_) jobDialog_->hide();
        });
    }
    jobProgressTimer_.start();
}

bool CPlayerDlg::openFileByPath(const std::string& path)
{
    // Media paths do not count as transcript loads, so playback is held only for other files.
    Status opened = withFileContext(!isMediaFile(path), [&](FileContext& fc) { return OpenFileByPath(fc, path, true, true, false); });
    if (!opened) {
        // A missing file was reported by the dispatch itself.
        std::string stripped = path;
        // Quotes are stripped so the comparison and the existence check see the bare path; a
        // not-found error or an absent file is not reported a second time here.
        std::erase(stripped, '"');
        if (opened.error().message != fileNotFoundMessage(stripped) && std::filesystem::exists(stripped))
            prompt().showMessage("Quillmark", opened.error().describe());
        return false;
    }
    return true;
}

// Runs dispatch work with the prompt and current view settings in place. A transcript load gets a
// modal progress dialog and held playback; afterwards playback is released unless a background
// load is still pending.
Status CPlayerDlg::withFileContext(bool loadsTranscript, const std::function<Status(FileContext&)>& work)
{
    if (!fileContext_) setUpFileContext();
    FileContext& fc = *fileContext_;
    fc.prompt = &prompt();
    // Loaders read viewSettings_, so the display's current switches are copied in before the work
    // starts.
    viewSettingsFromDisplay();
    CLoadingDlg loading(this);
    if (loadsTranscript) {
        // Loaders clear the model: nothing may play or follow meanwhile.
        fc.progress = &loading;
        holdPlaybackForLoad();
    }
    Status result = work(fc);
    // The progress pointer refers to the local dialog, so it is cleared before the dialog leaves
    // scope.
    fc.progress = nullptr;
    // A load that went on in the background releases playback when it is done.
    if (!loadPending_) releasePlaybackAfterLoad();
    loading.close();
    return result;
}

void CPlayerDlg::applyCommandLine(const QStringList& arguments)
{
    // The shell has split the line already; quote what it split so the
    // program's own parser sees the line as typed.
    QStringList quoted;
    // For example, the arguments [My Depo.xml, -x] become "\"My Depo.xml\" -x".
    for (const QString& a : arguments) quoted << (a.contains(' ') ? '"' + a + '"' : a);
    auto items = ParseCommandLine(quoted.join(' ').toStdString());
    CommandLineOutcome outcome;
    // Playback is held only when the command line actually named items.
    withFileContext(!items.empty(), [&](FileContext& fc) {
        // The flag is raised only while ApplyCommandLine runs.
        fc.openingFromCommandLine = true;
        outcome = ApplyCommandLine(items, fc);
        fc.openingFromCommandLine = false;
        return Status{};
    });
    // The auto-load transcript is opened only when no plain path was opened already.
    if (outcome.autoLoadTranscript && !outcome.openedPlainPath) openFileByPath(outcome.autoLoadTranscript->string());
    // A zero-delay single shot defers the close until control returns to the event loop, after
    // this call has finished.
    if (outcome.closeMainWindow) QTimer::singleShot(0, this, [this] { close(); });
}

std::optional<std::filesystem::path> CPlayerDlg::chooseSavePath(const std::string& title, const std::string& filter,
                                                                const std::string& proposed, int* filterIndex)
{
    // An installed chooser replaces the Qt dialog.
    if (chooser_.save) return chooser_.save(title, filter, proposed, filterIndex);
    return QtUserPrompt(this).saveFile(title, filter, proposed, filterIndex);
}

std::optional<std::filesystem::path> CPlayerDlg::chooseOpenPath(const std::string& title, const std::string& filter)
{
    if (chooser_.open) return chooser_.open(title, filter);
    return QtUserPrompt(this).openFile(title, filter);
}

bool CPlayerDlg::saveTranscriptTo(std::filesystem::path path, int filterIndex)
{
    // A folder that cannot be written: say so and let the user pick another.
    if (auto writable = checkFolderWritable(path); !writable) {
        prompt().showMessage("Quillmark", writable.error().message);
        // The retry filter follows the original extension, which is compared exactly: "a.ptf"
        // offers PTF, while "a.PTF" or "a.doc" falls back to XML.
        auto [filter, ext] = retryFilterFor(path);
        auto other = chooseSavePath("Save As", filter, path.filename().string(), nullptr);
        if (!other) return false;
        path = *other;
        // The default extension is added only when the user typed none.
        if (!path.has_extension()) path += ext;
    }
    SaveAsOptions options;
    options.filterIndex = filterIndex;
    options.viewText = view_->rows().text;
    if (engine_) {
        options.mediaName = engine_->playerMediaPath();
        options.mediaLength = engine_->state().playerLengthMs.load();
    }
    auto outcome = saveTranscriptAs(transcript_, path, options);
    if (!outcome) {
        prompt().showMessage("Quillmark", outcome.error().describe());
        return false;
    }
    // A save that wrote nothing returns false without a message.
    if (!outcome->written) return false;
    // Only these two formats clear the timestamp scope's modified flag; other formats leave the
    // timestamps marked as unsaved.
    if (outcome->format == SaveFormat::DepositionXml || outcome->format == SaveFormat::PtfVid)
        workspace_.markSaved(ScopeTimestamps);
    return true;
}

bool CPlayerDlg::OnFileSaveAs()
{
    if (!display_->hasTranscript()) return false;
    int filterIndex = 0;
    auto path = chooseSavePath("Save As", saveAsFilterString(),
                               proposedSaveName(transcript_.path, workspace_.timestampsModified()).string(), &filterIndex);
    if (!path) return false;
    // The path enters the recent list before the save, even if the save then fails.
    AddRecentTranscript(path->string());
    return saveTranscriptTo(*path, filterIndex);
}

void CPlayerDlg::bindSaveCommands()
{
    const auto hasTranscript = [this] { return display_->hasTranscript(); };
    commands_.bind("file.open", [this] {
        if (auto path = chooseOpenPath("Open", kOpenFilter)) openFileByPath(path->string());
    });
    commands_.bind("file.saveAs", [this] { OnFileSaveAs(); }, {hasTranscript});
    commands_.bind("file.openXml", [this] {
        if (auto path = chooseOpenPath("Open XML Transcript", "XML Transcript|*.xml|All files|*.*||"))
            openFileByPath(path->string());
    });
    commands_.bind(
        "file.save",
        [this] {
            // A transcript with no path yet goes through Save As; otherwise it saves in place with
            // filter index 0.
            if (transcript_.path.empty()) OnFileSaveAs();
            else saveTranscriptTo(transcript_.path, 0);
        },
        {hasTranscript});
    commands_.bind("file.savePtf", [this] {
        std::filesystem::path proposed = transcript_.path;
        proposed.replace_extension(".ptf");
        if (auto path = chooseSavePath("Save as PTF && Vid", "PTF Files|*.ptf|All files|*.*||", proposed.string(), nullptr)) {
            if (!path->has_extension()) *path += ".ptf";
            saveTranscriptTo(*path, 5);
        }
    }, {hasTranscript});
    commands_.bind("file.saveAscii", [this] {
        std::filesystem::path proposed = transcript_.path;
        proposed.replace_extension(".txt");
        if (auto path = chooseSavePath("Save as ASCII Format", "ASCII|*.txt|All files|*.*||", proposed.string(), nullptr)) {
            if (!path->has_extension()) *path += ".txt";
            saveTranscriptTo(*path, 1);
        }
    }, {hasTranscript});
    commands_.bind("file.saveMarkers", [this] {
        auto path = chooseSavePath("Save Marker List", kMarkerSaveFilter, {}, nullptr);
        if (!path) return;
        if (!path->has_extension()) *path += ".ml";
        // A marker list is the view's current text, written atomically.
        if (auto written = writeFileAtomically(*path, view_->rows().text); !written)
            prompt().showMessage("Quillmark", written.error().describe());
    }, {hasTranscript});
    commands_.bind("file.loadMarkers", [this] {
        auto path = chooseOpenPath("Load Marker List", kMarkerLoadFilter);
        if (!path) return;
        auto bytes = readFileBytes(*path);
        if (!bytes) {
            prompt().showMessage("Quillmark", bytes.error().describe());
            return;
        }
        // The loaded text is appended to the view with a trailing newline; this command has no
        // hasTranscript condition.
        view_->appendText(*bytes + "\n");
    });
    auto shift = [this](ShiftDirection direction) {
        // Each shift runs as a labelled timestamp edit of the workspace, and the hook always
        // reports a change.
        workspace_.editTimes(direction == ShiftDirection::Up ? "Shift Timestamps Up" : "Shift Timestamps Down", [&] {
            shiftTimestamps(transcript_, direction, mediaDuration());
            return true;
        });
    };
    commands_.bind("timestamps.shiftUp", [shift] { shift(ShiftDirection::Up); }, {hasTranscript});
    commands_.bind("timestamps.shiftDown", [shift] { shift(ShiftDirection::Down); }, {hasTranscript});
    saveAsAction = [this] { return OnFileSaveAs(); };
    bindPackageCommands();
}

}  // namespace qm::gui
