#pragma once
// ClipController: the window's side of clips, suppressed regions and clip
// export. It shows the clip table in the clip list pane, implements the
// table's listener and dialogs with Qt, runs the clip and suppression
// commands as undoable edits, and runs exports as background jobs with their
// progress window. The core objects it works on belong to the window.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "export/export_options.h"
#include "gui/clips/export_job.h"
#include "gui/transcript_view.h"

class QDockWidget;
class QMainWindow;

namespace qm::gui {

class CPlayerDlg;
class ClipListPane;
class CExportProgressDlg;

/// One change the user can take back: what the Edit menu names it, which
/// flags it touches, and how to undo and redo it. Both run on the main thread
/// and leave the view up to date.
struct RecordedEdit {
    enum Scope : unsigned { Clips = 1u << 1, Regions = 1u << 2 };
    std::string text;
    unsigned scopes = 0;
    std::function<void()> undo;
    std::function<void()> redo;
};

class ClipController : public QObject, public ClipTableListener, public ClipDialogs {
    Q_OBJECT
public:
    explicit ClipController(CPlayerDlg& window);
    ~ClipController() override;

    /// Where edits go once made (the window's undo stack).
    void setEditRecorder(std::function<void(RecordedEdit)> recorder) { record_ = std::move(recorder); }
    /// Replaces the folder browser of the exports (tests).
    void setFolderChooser(std::function<std::optional<std::string>(const std::string& title)> chooser)
    {
        chooseFolder_ = std::move(chooser);
    }
    /// Replaces the save dialog of the clip list exports (tests).
    void setSaveChooser(std::function<std::optional<std::filesystem::path>(const std::string& filter)> chooser)
    {
        chooseSave_ = std::move(chooser);
    }

    ClipListPane& pane() { return *pane_; }
    QDockWidget* dock() const { return dock_; }
    void showPane(bool show);
    bool paneShown() const;

    // The commands.
    void addClipFromSelection();
    void newClip();
    void batchAdd();
    void modifyClip();
    void removeClip();
    void autoClip();
    void playSelectedClip();
    void playAllClips();
    void toggleSuppressSelection();
    /// File > Export Clips: the dialog, then the export as a background job.
    void exportClips();
    /// Starts the export of the dialog's choices (ffmpeg located when none is named).
    void startClipExport(ExportOptions options);
    /// The per-clip SAMI export: every clip with its SAMI captions beside it.
    void exportClipsAsSami(bool threeLine);
    void exportClipsAsAscii();
    void exportClipListSummary();
    void exportSanctionClipList();
    /// Three-line (rolling) SAMI captions: the last SAMI choice of the clip
    /// exports or of Save As.
    bool samiThreeLine = false;

    /// The context menu item's text for the view's selection.
    std::string suppressMenuText() const;

    /// The view's selection as the clip table takes it.
    TranscriptSelection viewSelection() const;
    /// First and last word of the view's selection; -1, -1 when none.
    std::pair<int, int> selectedWords() const;

    /// The running export's progress window (null when none ran yet).
    CExportProgressDlg* progressDialog() const;
    /// The report of the last export that ran to its end (or was cancelled).
    const std::optional<ExportReport>& lastReport() const { return lastReport_; }
    bool exportRunning() const;
    /// Cancels a running export and waits for it (the window is closing).
    void stopExport();

    // ClipTableListener
    void clipsChanged() override;
    void selectionChanged(int row) override;
    void slidersChanged(const ClipSliders& sliders) override;
    void showClip(int index) override;
    void clipMarkingChanged() override;
    void playClip(int index) override;
    void togglePresentationMode() override;

    // ClipDialogs
    std::optional<ClipDialogFields> editClipRegion(const ClipDialogFields& initial, const Validator& validate) override;
    std::optional<std::string> batchClipText(const std::string& helpText, const std::string& tooltip) override;
    std::optional<std::filesystem::path> chooseSavePath(const std::string& filter,
                                                        const std::string& defaultExtension) override;

    /// The view was rebuilt after an undo or redo of a suppression: its
    /// selection and scroll position as they were at that point come back.
    void restorePendingView();

    /// Shows "Playing Clip" / "Playing All Clips" in the pane (empty: nothing plays).
    void setPlayingText(const QString& text);

signals:
    /// An export ended (its progress window shows the summary).
    void exportFinished();

private:
    /// Runs a clip command and records what it changed as one edit.
    void clipEdit(const std::string& text, const std::function<void()>& command);
    void commitSliderEdit();
    void sliderMoved(bool start, int ms);
    struct ViewState {
        TextRange selection;
        int topRow = 0;
    };
    /// Puts the selection and scroll position back; with words given, selects them.
    void restoreView(const ViewState& state, int w1, int w2);
    void startExport(ExportJob::Work work, const std::vector<std::string>& steps, int clipCount,
                     const std::filesystem::path& folder);
    std::optional<std::filesystem::path> chooseFolder();
    std::optional<std::filesystem::path> chooseOutputFolder();
    std::optional<std::filesystem::path> locateFfmpegForExport();
    bool ensureClips();

    CPlayerDlg& window_;
    ClipListPane* pane_ = nullptr;
    QDockWidget* dock_ = nullptr;
    std::function<void(RecordedEdit)> record_;
    std::function<std::optional<std::string>(const std::string&)> chooseFolder_;
    std::function<std::optional<std::filesystem::path>(const std::string&)> chooseSave_;

    // A slider drag is one edit: the clips before its first move, kept until it settles.
    std::optional<std::vector<Clip>> sliderBefore_;
    int sliderSelectionBefore_ = -1;
    bool sliderWasModified_ = false;
    std::optional<ViewState> pendingView_;
    QTimer sliderSettle_;

    std::unique_ptr<ExportJob> job_;
    QPointer<CExportProgressDlg> progress_;
    std::optional<ExportReport> lastReport_;
};

}  // namespace qm::gui
