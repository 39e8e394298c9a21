/*
 * Links the clip list pane, the transcript view and the window's clip table. Pane signals and
 * context-menu choices become clip table operations, and as the table's listener the controller
 * refreshes the pane, selects clips in the view and plays them. Every clip change goes through
 * clipEdit or the slider commit. These take the clip list before and after and hand both to
 * record_ as an undoable edit. Suppression toggles are recorded the same way, with the view
 * position put back once the window rebuilds. Exports run as an ExportJob on a worker, with ffmpeg
 * located and folders chosen on the window's thread first, and only one job at a time.
 */
#include "gui/clips/clip_controller.h"

#include <QDockWidget>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>

#include "clips/clip_log.h"
#include "clips/word_positions.h"
#include "export/clip_export.h"
#include "export/ffmpeg_location.h"
#include "gui/clips/batch_clip_add_dlg.h"
#include "gui/clips/clip_list_pane.h"
#include "gui/clips/export_clips_dlg.h"
#include "gui/clips/export_job.h"
#include "gui/clips/export_progress_dlg.h"
#include "gui/clips/playback_region_selector.h"
#include "gui/player_dlg.h"
#include "gui/qt_user_prompt.h"
#include "gui/transcript_display.h"
#include "gui/transcript_view.h"
#include "support/paths.h"

namespace qm::gui {

namespace {

constexpr const char* kNoMediaMessage = "You must open media file before playback can begin.";
constexpr const char* kNoClipsMessage = "There are no clips to export. Add clips to the clip list first.";

/// The first and last word of a line (end exclusive).
std::pair<int, int> lineWords(const Transcript& t, int line)
{
    // A negative first-word index is read as 0; the end is the next line's first word, or the word
    // count on the last line, clamped so the range is never reversed or past the words.
    int first = std::max(0, t.lines.lineFirstWord[std::size_t(line)]);
    int end = line + 1 < t.lineCount() ? t.lines.lineFirstWord[std::size_t(line) + 1] : t.wordCount();
    return {first, std::clamp(end, first, t.wordCount())};
}

/// The word whose shown text holds `offset`, -1 when the offset is between words or in the columns.
int wordUnder(const Transcript& t, const ViewRows& rows, std::int32_t offset)
{
    // Finds the line of the row holding the offset and checks only that line's words; a row
    // showing no line (rowLine < 0) gives -1.
    if (rows.rowCount() <= 0) return -1;
    int line = rows.rowLine[std::size_t(rows.rowAt(offset))];
    if (line < 0) return -1;
    auto [first, end] = lineWords(t, line);
    for (int w = first; w < end; ++w) {
        std::int32_t s = rows.wordStart[std::size_t(w)];
        // wordStart < 0 marks a word the view does not show, so such a word never matches.
        if (s >= 0 && s <= offset && offset < rows.wordEnd[std::size_t(w)]) return w;
    }
    return -1;
}

/// The line a row shows; a blank row of double spacing counts as the row above it.
int lineOfRow(const ViewRows& rows, int row)
{
    // Walks upward to the nearest row that shows a line; -1 when no row at or above `row` shows
    // one.
    for (int r = row; r >= 0; --r)
        if (rows.rowLine[std::size_t(r)] >= 0) return rows.rowLine[std::size_t(r)];
    return -1;
}

}  // namespace

ClipController::ClipController(CPlayerDlg& window) : window_(window)
{
    pane_ = new ClipListPane;
    dock_ = new QDockWidget("Clip List", &window);
    dock_->setObjectName("clipListDock");
    dock_->setWidget(pane_);
    dock_->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                       QDockWidget::DockWidgetFloatable);
    window.addDockWidget(Qt::RightDockWidgetArea, dock_);
    dock_->hide();

    // A function-local static: every ClipController uses this same change log, and it outlives
    // each of them; the destructor detaches it from the table.
    static ClipChangeLog changeLog;
    window.clips().setChangeLog(&changeLog);
    window.clips().setListener(this);

    // A slider drag becomes one undo step: each move restarts this 700 ms single-shot timer, and
    // commitSliderEdit records the step on timeout or when another action commits first.
    sliderSettle_.setSingleShot(true);
    sliderSettle_.setInterval(700);
    connect(&sliderSettle_, &QTimer::timeout, this, &ClipController::commitSliderEdit);

    connect(pane_, &ClipListPane::rowSelected, this, [this](int row) {
        // A pending slider edit is committed before the selection changes, so it is recorded for
        // the clip it was made on.
        commitSliderEdit();
        window_.clips().selectClip(row);
    });
    connect(pane_, &ClipListPane::rowActivated, this, [this](int row) {
        commitSliderEdit();
        window_.clips().selectClip(row);
        playClip(row);
    });
    connect(pane_, &ClipListPane::startSliderMoved, this, [this](int ms) { sliderMoved(true, ms); });
    connect(pane_, &ClipListPane::endSliderMoved, this, [this](int ms) { sliderMoved(false, ms); });
    connect(pane_, &ClipListPane::playRequested, this, &ClipController::playSelectedClip);
    connect(pane_, &ClipListPane::playAllRequested, this, &ClipController::playAllClips);
    connect(pane_, &ClipListPane::newRequested, this, &ClipController::newClip);
    connect(pane_, &ClipListPane::batchRequested, this, &ClipController::batchAdd);
    connect(pane_, &ClipListPane::modifyRequested, this, &ClipController::modifyClip);
    connect(pane_, &ClipListPane::removeRequested, this, &ClipController::removeClip);
    connect(pane_, &ClipListPane::exportRequested, this, &ClipController::exportClips);

    connect(&window.view(), &TranscriptView::contextMenuAt, this, [this](QPoint at) {
        // No menu without a loaded transcript; the chosen entry is run through the command table,
        // so it acts as the matching menu command does.
        if (!window_.display().hasTranscript()) return;
        QMenu menu(&window_);
        QAction* suppress = menu.addAction(QString::fromStdString(suppressMenuText()));
        QAction* add = menu.addAction("Add selection to Clip List");
        QAction* chosen = menu.exec(at);
        if (chosen == suppress) window_.commands().trigger("other.suppress");
        else if (chosen == add) window_.commands().trigger("other.addClip");
    });
}

ClipController::~ClipController()
{
    // Stops any export and detaches the controller and the change log from the clip table, so the
    // table keeps no pointer to either.
    stopExport();
    window_.clips().setListener(nullptr);
    window_.clips().setChangeLog(nullptr);
}

void ClipController::showPane(bool show) { dock_->setVisible(show); }

bool ClipController::paneShown() const { return dock_->isVisible(); }

// ---- the view's selection ----------------------------------------------------

TranscriptSelection ClipController::viewSelection() const
{
    const ViewRows& rows = window_.view().rows();
    const Transcript& t = window_.transcript();
    // All -1 when the view shows no rows or the transcript has no lines.
    if (rows.rowCount() <= 0 || t.lineCount() == 0) return {-1, -1, -1, -1};
    TextRange sel = window_.view().selection();
    // The selection end is exclusive, so its last character is end - 1; an empty selection uses
    // its start for both ends.
    std::int32_t last = sel.end > sel.start ? sel.end - 1 : sel.start;
    return {lineOfRow(rows, rows.rowAt(sel.start)), wordUnder(t, rows, sel.start),
            lineOfRow(rows, rows.rowAt(last)), wordUnder(t, rows, last)};
}

std::pair<int, int> ClipController::selectedWords() const
{
    const ViewRows& rows = window_.view().rows();
    const Transcript& t = window_.transcript();
    if (rows.rowCount() <= 0 || t.wordCount() == 0) return {-1, -1};
    TextRange sel = window_.view().selection();
    // With no selection, the word under the caret is both ends.
    if (sel.end <= sel.start) {
        int w = window_.display().caretWord();
        return {w, w};
    }
    // The words the selection touches: from the first that ends after its
    // start to the last that starts before its end.
    int startLine = std::max(0, lineOfRow(rows, rows.rowAt(sel.start)));
    int w1 = -1, w2 = -1;
    // Example: a selection 10–20 over words at 5–12, 13–18, 19–25 and 26–30 gives the first and
    // third words; the fourth starts at 20 or later and ends the scan.
    for (int w = lineWords(t, startLine).first; w < t.wordCount(); ++w) {
        std::int32_t s = rows.wordStart[std::size_t(w)];
        // Words the view does not show are skipped, not taken as the end of the scan.
        if (s < 0) continue;
        if (s >= sel.end) break;
        if (rows.wordEnd[std::size_t(w)] > sel.start) {
            if (w1 < 0) w1 = w;
            w2 = w;
        }
    }
    return {w1, w2};
}

std::string ClipController::suppressMenuText() const
{
    auto [w1, w2] = selectedWords();
    // With no words selected the idle menu text is shown.
    if (w1 < 0) return kSuppressMenuIdleText;
    return qm::suppressMenuText(window_.transcript(), w1, w2);
}

// ---- undoable clip edits ------------------------------------------------------

void ClipController::clipEdit(const std::string& text, const std::function<void()>& command)
{
    // A pending slider edit is recorded first so it is not merged into this one.
    commitSliderEdit();
    ClipTable& table = window_.clips();
    std::vector<Clip> before = table.clips();
    int selectedBefore = table.selectedClip();
    bool wasModified = table.clipsModified();
    command();
    // Without a recorder, the modified flag stays as the command left it.
    if (!record_) return;
    // The undo stack keeps the change, and with it the unsaved state; the flag
    // the table sets for itself would outlive an undo.
    table.setClipsModified(wasModified);
    // A cancelled dialog or a command that changed nothing leaves the clips equal, and nothing is
    // recorded.
    if (table.clips() == before) return;
    std::vector<Clip> after = table.clips();
    int selectedAfter = table.selectedClip();
    // Autoclip is recorded with no scope flags; every other clip edit marks the Clips scope.
    unsigned scopes = text == "Autoclip" ? 0u : unsigned(RecordedEdit::Clips);
    // Undo and redo each restore a whole clip-list snapshot and its selected row, held by value in
    // the lambdas.
    record_({text, scopes, [this, before, selectedBefore] { window_.clips().restoreClips(before, selectedBefore); },
             [this, after, selectedAfter] { window_.clips().restoreClips(after, selectedAfter); }});
}

void ClipController::sliderMoved(bool start, int ms)
{
    ClipTable& table = window_.clips();
    // Slider moves the table makes while syncing the sliders to a clip are not user edits and are
    // ignored.
    if (table.clipSliderSync()) return;
    // Only the first move of a drag takes the before snapshot; later moves keep it, so the whole
    // drag is one edit.
    if (!sliderBefore_) {
        sliderBefore_ = table.clips();
        sliderSelectionBefore_ = table.selectedClip();
        sliderWasModified_ = table.clipsModified();
    }
    if (start) table.clipStartSliderMoved(ms);
    else table.clipEndSliderMoved(ms);
    sliderSettle_.start();
}

void ClipController::commitSliderEdit()
{
    sliderSettle_.stop();
    if (!sliderBefore_) return;
    // The snapshot is taken out and cleared before any early return, so the next drag starts a new
    // edit.
    std::vector<Clip> before = std::move(*sliderBefore_);
    sliderBefore_.reset();
    ClipTable& table = window_.clips();
    if (!record_) return;
    table.setClipsModified(sliderWasModified_);
    if (table.clips() == before) return;
    std::vector<Clip> after = table.clips();
    int selectedBefore = sliderSelectionBefore_, selectedAfter = table.selectedClip();
    // Every slider commit is labelled "Move Clip End", whichever slider moved.
    record_({"Move Clip End", RecordedEdit::Clips,
             [this, before, selectedBefore] { window_.clips().restoreClips(before, selectedBefore); },
             [this, after, selectedAfter] { window_.clips().restoreClips(after, selectedAfter); }});
}

void ClipController::addClipFromSelection()
{
    clipEdit("Add Clip", [this] { window_.clips().addClipFromSelection(viewSelection(), window_.prompt(), *this); });
}

void ClipController::newClip()
{
    clipEdit("New Clip", [this] { window_.clips().newClipDialog(window_.prompt(), *this); });
}

void ClipController::batchAdd()
{
    clipEdit("Batch Add Clips", [this] { window_.clips().batchAddClips(window_.prompt(), *this); });
}

void ClipController::modifyClip()
{
    clipEdit("Modify Clip", [this] { window_.clips().editClip(window_.prompt(), *this); });
}

void ClipController::removeClip()
{
    clipEdit("Remove Clip", [this] { window_.clips().removeClip(false, window_.prompt()); });
}

void ClipController::autoClip()
{
    clipEdit("Autoclip", [this] { window_.clips().autoClip(viewSelection(), window_.prompt()); });
}

// ---- suppression --------------------------------------------------------------

void ClipController::toggleSuppressSelection()
{
    auto [w1, w2] = selectedWords();
    if (w1 < 0) {
        window_.prompt().showMessage("Suppress", "Select the words to suppress or unsuppress first.");
        return;
    }
    SuppressedRegions& regions = window_.regions();
    bool wasModified = regions.redactionsModified();
    ViewState before{window_.view().selection(), window_.view().topRow()};
    // The old per-line suppression flags let the display find the lines whose state changed.
    std::vector<std::uint8_t> oldLines = window_.transcript().lines.lineSuppressed;
    // Shared, so the undo and redo lambdas apply the same recorded change.
    auto change = std::make_shared<SuppressionChange>(toggleSuppressRecorded(window_.transcript(), regions, w1, w2));
    // A toggle that changed nothing is neither redrawn nor recorded.
    if (change->kind == SuppressToggle::Nothing) return;
    // Only the rows that show the changed words are rebuilt.
    window_.display().refreshSuppressedWords(change->firstWord,
                                             change->firstWord + int(change->marksAfter.size()), oldLines);
    // The toggled words are reselected in the rebuilt rows; w1 and w2 take priority over the old
    // offsets.
    restoreView(before, w1, w2);
    ViewState after{window_.view().selection(), window_.view().topRow()};
    if (!record_) return;
    // As in clipEdit, the undo stack carries the unsaved state, so the regions' own flag is put
    // back.
    regions.setRedactionsModified(wasModified);
    // The window rebuilds the view after an undo or redo; the selection and
    // the scroll position are put back once it has.
    record_({change->kind == SuppressToggle::Suppressed ? "Suppress Selection" : "Unsuppress Selection",
             RecordedEdit::Regions,
             [this, change, before] {
                 change->apply(window_.transcript(), window_.regions(), false);
                 // pendingView_ is picked up by restorePendingView once the window has rebuilt the
                 // view.
                 pendingView_ = before;
             },
             [this, change, after] {
                 change->apply(window_.transcript(), window_.regions(), true);
                 pendingView_ = after;
             }});
}

void ClipController::restoreView(const ViewState& state, int w1, int w2)
{
    TranscriptView& view = window_.view();
    const ViewRows& rows = view.rows();
    std::int32_t size = std::int32_t(rows.text.size());
    // Old offsets are clamped to the current text length, since collapsing rows can shorten it.
    TextRange sel{std::min(state.selection.start, size), std::min(state.selection.end, size)};
    // After a collapse the old offsets point elsewhere: select the words, or
    // the region row that now stands for them.
    if (w1 >= 0 && w2 >= w1 && std::size_t(w2) < rows.wordStart.size()) {
        if (rows.wordStart[std::size_t(w1)] >= 0 && rows.wordEnd[std::size_t(w2)] >= 0) {
            sel = {rows.wordStart[std::size_t(w1)], rows.wordEnd[std::size_t(w2)]};
        } else {
            // One end word is not shown, so the row of w1's line is selected, from its start to
            // one before the next row's start.
            int row = rows.lineRow[std::size_t(window_.transcript().lineOfWord(w1))];
            sel = {rows.rowStart[std::size_t(row)], rows.rowStart[std::size_t(row) + 1] - 1};
        }
    }
    view.setSelection(sel);
    // The scroll position is set after the selection, so it is the one that holds.
    view.setTopRow(state.topRow);
}

void ClipController::restorePendingView()
{
    if (!pendingView_) return;
    ViewState state = *pendingView_;
    pendingView_.reset();
    // With no words given, only the clamped old offsets are selected.
    restoreView(state, -1, -1);
}

// ---- the listener -------------------------------------------------------------

void ClipController::clipsChanged() { pane_->setRows(window_.clips().rowTexts()); }

void ClipController::selectionChanged(int row) { pane_->setSelectedRow(row); }

void ClipController::slidersChanged(const ClipSliders& sliders) { pane_->setSliders(sliders); }

void ClipController::showClip(int index)
{
    const Transcript& t = window_.transcript();
    const ClipTable& table = window_.clips();
    // An index outside the table is ignored.
    if (index < 0 || index >= table.clipCount()) return;
    const Clip& c = table.clip(index);
    int startLine = findLine(t, c.clipStartPage, c.clipStartLine);
    int endLine = findLine(t, c.clipEndPage, c.clipEndLine);
    // A clip whose start or end page and line are not in the transcript is not shown.
    if (startLine < 0 || endLine < 0) return;
    const ViewRows& rows = window_.view().rows();
    int first = wordOfShownNumber(t, startLine, c.clipStartWord);
    int last = wordOfShownNumber(t, endLine, c.clipEndWord);
    auto rowRange = [&](int line) {
        int row = rows.lineRow[std::size_t(line)];
        return TextRange{rows.rowStart[std::size_t(row)], rows.rowStart[std::size_t(row) + 1] - 1};
    };
    // A word index past the transcript, or a word the view does not show, falls back to the whole
    // row of its line.
    std::int32_t from = first < t.wordCount() && rows.wordStart[std::size_t(first)] >= 0
                            ? rows.wordStart[std::size_t(first)]
                            : rowRange(startLine).start;
    std::int32_t to = last < t.wordCount() && rows.wordEnd[std::size_t(last)] >= 0 ? rows.wordEnd[std::size_t(last)]
                                                                                    : rowRange(endLine).end;
    // max keeps the selection from running backwards when the end lies before the start.
    window_.view().setSelection({from, std::max(from, to)});
    window_.display().centerSelection();
}

void ClipController::clipMarkingChanged() { window_.colourClips(); }

void ClipController::playClip(int index)
{
    if (!window_.mediaOpen()) {
        window_.prompt().showMessage("Quillmark", kNoMediaMessage);
        return;
    }
    // An index outside the table is ignored without a message.
    if (index >= 0 && index < window_.clips().clipCount()) window_.follower().playRegion(index);
}

// Presentation mode does not exist yet; the autoclip has started playing.
void ClipController::togglePresentationMode() {}

void ClipController::playSelectedClip()
{
    int row = window_.clips().selectedClip();
    if (row >= 0) playClip(row);
}

void ClipController::playAllClips()
{
    // An empty clip list does nothing, and this check comes before the media check, so no message
    // appears.
    if (window_.clips().clipCount() == 0) return;
    if (!window_.mediaOpen()) {
        window_.prompt().showMessage("Quillmark", kNoMediaMessage);
        return;
    }
    window_.follower().playAllRegions();
}

void ClipController::setPlayingText(const QString& text) { pane_->setPlayingText(text); }

// ---- dialogs --------------------------------------------------------------------

std::optional<ClipDialogFields> ClipController::editClipRegion(const ClipDialogFields& initial,
                                                               const Validator& validate)
{
    CPlaybackRegionSelector dialog(initial, validate, window_.prompt(), &window_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.fields();
}

std::optional<std::string> ClipController::batchClipText(const std::string& helpText, const std::string& tooltip)
{
    CBatchClipAddDlg dialog(helpText, tooltip, &window_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.batchText();
}

std::optional<std::filesystem::path> ClipController::chooseSavePath(const std::string& filter,
                                                                    const std::string& defaultExtension)
{
    std::optional<std::filesystem::path> path;
    if (chooseSave_) {
        // When chooseSave_ is set it replaces the file dialog and receives only the filter.
        path = chooseSave_(filter);
    } else {
        QString chosen = QFileDialog::getSaveFileName(&window_, "Save As", QString(), qtFilter(filter));
        if (!chosen.isEmpty()) path = chosen.toStdString();
    }
    // The default extension is added only when the chosen path has none; example: with "txt",
    // "notes" becomes "notes.txt" and "notes.csv" stays as it is.
    if (path && !defaultExtension.empty() && !path->has_extension()) *path += "." + defaultExtension;
    return path;
}

std::optional<std::filesystem::path> ClipController::chooseFolder()
{
    if (chooseFolder_) {
        auto chosen = chooseFolder_(CExportClipsNewDlg::kFolderTitle);
        return chosen ? std::optional<std::filesystem::path>(*chosen) : std::nullopt;
    }
    QString dir = QFileDialog::getExistingDirectory(&window_, CExportClipsNewDlg::kFolderTitle);
    if (dir.isEmpty()) return std::nullopt;
    return dir.toStdString();
}

// A folder to export into, or nothing when the user cancels or it cannot be used (said why).
std::optional<std::filesystem::path> ClipController::chooseOutputFolder()
{
    auto folder = chooseFolder();
    if (!folder) return std::nullopt;
    // A folder outputFolderError rejects is reported with its message and treated as no choice.
    if (auto error = outputFolderError(*folder)) {
        window_.prompt().showMessage("Error", *error);
        return std::nullopt;
    }
    return folder;
}

// ---- exports --------------------------------------------------------------------

bool ClipController::ensureClips()
{
    if (window_.clips().clipCount() > 0) return true;
    window_.prompt().showMessage("Export Clips", kNoClipsMessage);
    return false;
}

std::optional<std::filesystem::path> ClipController::locateFfmpegForExport()
{
    // Asked here, on the window's thread: the export itself runs on a worker.
    auto ffmpeg = locateFfmpeg(&window_.prompt());
    // On failure the message is shown here, so callers only need to return.
    if (!ffmpeg) {
        window_.prompt().showMessage("Export Clips", ffmpeg.error().message);
        return std::nullopt;
    }
    return *ffmpeg;
}

CExportProgressDlg* ClipController::progressDialog() const { return progress_.data(); }

bool ClipController::exportRunning() const { return job_ && job_->running(); }

void ClipController::stopExport()
{
    if (job_) job_.reset();  // cancels and waits
}

void ClipController::startExport(ExportJob::Work work, const std::vector<std::string>& steps, int clipCount,
                                 const std::filesystem::path& folder)
{
    // Only one export runs at a time; a second request is refused with a message.
    if (exportRunning()) {
        window_.prompt().showMessage("Export Clips", "An export is already running. Wait for it to finish or "
                                                     "cancel it first.");
        return;
    }
    // Assigning the new job destroys the previous, finished one.
    job_ = std::make_unique<ExportJob>(std::move(work));
    // A progress dialog left open from an earlier export is closed first; it deletes itself on
    // close.
    if (progress_) progress_->close();
    progress_ = new CExportProgressDlg(steps, clipCount, folder, &window_);
    progress_->setAttribute(Qt::WA_DeleteOnClose);
    connect(job_.get(), &ExportJob::stepStarted, progress_, &CExportProgressDlg::stepStarted);
    lastReport_.reset();
    // The job's signals are connected before start so an early finish or failure is not missed;
    // both paths emit exportFinished.
    connect(job_.get(), &ExportJob::finished, this, [this](const ExportReport& report) {
        lastReport_ = report;
        if (progress_) progress_->finished(report);
        emit exportFinished();
    });
    connect(job_.get(), &ExportJob::failedToStart, this, [this](const QString& message) {
        if (progress_) progress_->failedToStart(message.toStdString());
        emit exportFinished();
    });
    // Cancel in the progress dialog goes straight to the job.
    connect(progress_, &CExportProgressDlg::cancelRequested, job_.get(), &ExportJob::cancel);
    progress_->show();
    job_->start();
}

void ClipController::exportClips()
{
    if (!ensureClips()) return;
    const ClipTable& table = window_.clips();
    std::vector<int> selected;
    CExportClipsNewDlg dialog(table.rowTexts(), selected, window_.prompt(), &window_);
    // The folder hook is passed on so the dialog uses the same chooser as chooseFolder.
    dialog.setFolderChooser(chooseFolder_);
    if (dialog.exec() != QDialog::Accepted) return;
    startClipExport(dialog.options());
}

void ClipController::startClipExport(ExportOptions options)
{
    // An empty ffmpeg path means it is located now, on this thread; a failure has already shown
    // its message.
    if (options.ffmpegPath.empty()) {
        auto ffmpeg = locateFfmpegForExport();
        if (!ffmpeg) return;
        options.ffmpegPath = *ffmpeg;
    }
    // The SAMI line mode always comes from the member, replacing whatever options held.
    options.samiThreeLine = samiThreeLine;
    // The count, step names and folder are read before options is moved into the job.
    int count = int(options.clips.size());
    auto steps = exportStepNames(options);
    std::filesystem::path folder = options.outputFolder;
    startExport(ExportJob::clipExport(window_.transcript(), window_.clips().clips(), window_.regions().regions(),
                                      std::move(options)),
                steps, count, folder);
}

void ClipController::exportClipsAsSami(bool threeLine)
{
    // The mode is stored before the checks, so it sticks even when the export stops early.
    samiThreeLine = threeLine;
    if (!ensureClips()) return;
    auto folder = chooseOutputFolder();
    if (!folder) return;
    ExportOptions options;
    // Every clip in the table is exported.
    for (int i = 0; i < window_.clips().clipCount(); ++i) options.clips.push_back(i);
    options.outputFolder = *folder;
    // Closed captions in SAMI only, with the media kept in its source format.
    options.subtitleMode = SubtitleMode::Closed;
    options.subtitleFormats = {SubtitleFormat::SAMI};
    options.mediaFormat = MediaFormat::Source;
    startClipExport(std::move(options));
}

void ClipController::exportClipsAsAscii()
{
    if (!ensureClips()) return;
    auto folder = chooseOutputFolder();
    if (!folder) return;
    auto ffmpeg = locateFfmpegForExport();
    if (!ffmpeg) return;
    // The worker gets its own copies of the transcript and clip list, so edits made in the window
    // during the export do not reach it.
    auto transcript = std::make_shared<Transcript>(window_.transcript());
    auto clips = std::make_shared<std::vector<Clip>>(window_.clips().clips());
    std::filesystem::path out = *folder, program = *ffmpeg;
    int count = int(clips->size());
    // Runs on the worker: it checks for cancel before each clip and reports each step. A clip that
    // fails is recorded as a failure, and the rest still run.
    auto work = [transcript, clips, out, program, count](ExportEnvironment& env) -> Result<ExportReport> {
        ExportReport report;
        report.ffmpegPath = program;
        ProcessMonitor monitor;
        for (int i = 0; i < count; ++i) {
            if (env.progress && env.progress->cancelled()) {
                report.cancelled = true;
                break;
            }
            const Clip& clip = (*clips)[std::size_t(i)];
            if (env.onStep) env.onStep({kStepExportingClips, i + 1, count});
            ClipExportResult result;
            auto placed = exportClipAsText(*transcript, clip, out, program, monitor, env.whileWaiting);
            if (placed) {
                result.exported = true;
                result.files = {placed->textPath, placed->mediaPath};
            } else {
                result.failed = true;
                ExportFailure failure;
                failure.clipName = clip.clipName;
                failure.step = "exporting the clip as text";
                failure.exitStatus = placed.error().message;
                report.failures.push_back(std::move(failure));
            }
            report.clips.push_back(std::move(result));
        }
        return report;
    };
    // A single step, exporting clips, covers all clips.
    startExport(std::move(work), {kStepExportingClips}, count, *folder);
}

// Both summary exports are handled by the clip table, with this controller passed as the dialog
// host.
void ClipController::exportClipListSummary() { window_.clips().saveClipList(window_.prompt(), *this); }

void ClipController::exportSanctionClipList() { window_.clips().saveSanctionClips(window_.prompt(), *this); }

}  // namespace qm::gui
