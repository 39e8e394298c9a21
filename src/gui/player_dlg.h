#pragma once
// CPlayerDlg: the main window. It holds the widgets, binds them to the
// commands of the workspace (the working set and its editing state, shared
// with quillmark-cli) and implements the core interfaces with Qt: questions,
// progress, the view the timestamp commands and the follower move, and the
// media they drive. The state lives in the workspace, not here.
//
// Everything here runs on the main thread. libvlc's threads reach the window
// only through posted events (PlayerEventSink::post), and the follower posts
// its deferred work the same way.
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "gui/commands.h"
#include "gui/update_checker.h"
#include "app/view_rows.h"
#include "gui/job_runner.h"
#include "playback/follower.h"
#include "playback/player_events.h"
#include "support/error.h"
#include "timestamps/timestamp_host.h"
#include "transcript/transcript.h"
#include "workspace/workspace.h"

class QSplitter;
class QLineEdit;

namespace qm {
struct FileContext;
class MediaPlayer;
class UserPrompt;
}  // namespace qm

namespace qm::gui {

class CLoadingDlg;
class ClipController;
class MediaArea;
class TranscriptDisplay;
class TranscriptView;

/// The registered messages of the main window, as posted Qt events.
enum class WindowMessage {
    UPM_LINE,
    UPM_FINISHED,
    UPM_PROCESS_HANDLE,
    UPM_NEXT_JOB,
    UPM_PLAY_NEXT_REGION,
    UPM_WMP_STOP,
    UPM_WMP_RESET,
    UPM_JUMP_POSITION,
};
/// The full registered name, e.g. "UPM_WMP_STOP-{D341A7E2-9FB8-11d5-A083-006F62418D04}".
const char* windowMessageName(WindowMessage message);

/// Answers to the save questions of the close path, the file dialogs and the
/// message boxes. The window uses Qt dialogs; tests script them.
struct FileChooser {
    std::function<std::optional<std::filesystem::path>(const std::string& title, const std::string& filter,
                                                       const std::string& proposed, int* filterIndex)>
        save;
    std::function<std::optional<std::filesystem::path>(const std::string& title, const std::string& filter)> open;
};

class CPlayerDlg : public QMainWindow,
                   public FollowerWindow,
                   public PlayerEventSink,
                   public WorkspaceListener,
                   public TimestampHost {
    Q_OBJECT
public:
    /// The media player (the libvlc engine, or a fake in tests) is created
    /// before the window and outlives it; null runs the window without media.
    explicit CPlayerDlg(MediaPlayer* player = nullptr, QWidget* parent = nullptr);
    ~CPlayerDlg() override;

    /// The start-up of the window, in order; `arguments` are the command-line
    /// items after the program name.
    void OnInitDialog(const QStringList& arguments);

    /// Opens one file named from outside (command line, recent list, Open).
    /// A transcript is read on a worker thread: true then means the load
    /// started, and the transcript shows when it is done (transcriptShown).
    bool openFileByPath(const std::string& path);
    /// Background jobs (loads, colouring) are running.
    bool jobsRunning() const { return jobs_.busy(); }

    /// The close path: the three save questions, then shut down. False when
    /// the user cancelled or a save failed (the window stays open).
    bool OnCancel();

    /// Save As: the format dialog, then the writer; false when nothing was written.
    bool OnFileSaveAs();
    bool OnFileSaveSync();
    bool OnFileSaveSyncAs();

    // Commands used by keys and menus.
    void OnOptionsPlay();
    void jumpForward();
    void jumpBack();
    void pageUpDown(bool down);

    /// Rebuilds the view (after "DoubleSpace", suppressed regions or the font change).
    void refreshSuppressRegions();
    void AddRecentTranscript(const std::string& path);
    void RebuildRecentMenu();

    // Wiring for tests and the end-to-end run.
    Workspace& workspace() { return workspace_; }
    Transcript& transcript() { return workspace_.transcript(); }
    Follower& follower() { return workspace_.follower(); }
    ClipTable& clips() { return workspace_.clips(); }
    SuppressedRegions& regions() { return workspace_.regions(); }
    /// Marks the clips in the view (after the clip table changed).
    void colourClips();
    /// The clip list pane, the clip and suppression commands and the exports.
    ClipController& clipController() { return *clipController_; }
    /// Media other than the logo is open.
    bool mediaOpen() const;
    TranscriptDisplay& display() { return *display_; }
    TranscriptView& view() { return *view_; }
    MediaArea& mediaArea() { return *media_; }
    CommandRegistry& commands() { return commands_; }
    UpdateChecker& updateChecker() { return *updateChecker_; }
    QLineEdit* searchBox() const { return searchBox_; }
    MediaPlayer* player() const;
    void setPrompt(UserPrompt* prompt);
    UserPrompt& prompt();
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    /// A transcript filled by hand (tests) or by a loader: show it.
    void transcriptLoaded();
    /// Opens media for the loaded transcript (its MediaList, or one file).
    void openTranscriptMedia();

    /// The saves the close path runs; false when the save failed or was cancelled.
    std::function<bool()> saveAsAction;
    std::function<bool()> saveSyncAction;

    bool presentationMode = false;
    bool shiftHeld = false;
    int mediaPaneWidth = -1;
    bool showMediaPlayer = true;
    bool showTranscript = true;
    bool showSearchControls = true;

    // FollowerWindow
    void post(FollowerMessage message) override;
    void selectLine(int fromLine, int toLine, bool centre) override;
    void selectWord(int fromWord, int toWord) override;
    void setTimeText(const std::string& text) override;
    void clipModeChanged(bool playing, bool playingAll) override;
    std::string lineDisplayText(int line) const override;
    std::uint64_t tickCount() const override;

    // PlayerEventSink: called from libvlc's threads; posts a Qt event.
    void post(PlayerEvent event) override;

signals:
    /// A loaded transcript is in the view.
    void transcriptShown();

public:
    // WorkspaceListener
    void workspaceChanged(unsigned changes) override;

    // TimestampHost
    void redisplay() override;
    void redrawLine(int line) override;
    void selectLine(int line) override;
    void showLineAtTop(int line) override;
    bool timestampsShown() const override;

    /// One run of the 10 ms timer.
    void onFollowerTimer();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createWidgets();
    void bindCommands();
    void bindViewCommands();
    void bindFileCommands();
    void bindSaveCommands();
    void setUpFileContext();
    void installPackageHandlers(FileContext& fc);
    void bindPackageCommands();
    void bindClipCommands();
    bool saveSync(std::filesystem::path path);
    /// Reads a transcript file into a fresh Transcript on a worker thread.
    void startTranscriptLoad(const std::filesystem::path& path);
    struct LoadOutcome;
    void finishTranscriptLoad(const std::filesystem::path& path, int generation, LoadOutcome outcome);
    /// Holds playback and supersedes any load still running; the generation
    /// whose result is wanted.
    int beginBackgroundLoad();
    /// Whether the result of load `generation` is still wanted; releases playback if so.
    bool endBackgroundLoad(int generation);
    void startPackageRead(const std::filesystem::path& path);
    struct PackageOutcome;
    void finishPackageRead(const std::filesystem::path& path, int generation, PackageOutcome outcome);
    /// Nothing may play or follow while a load replaces the model.
    void holdPlaybackForLoad();
    void releasePlaybackAfterLoad();
    /// Colours the words by their recognition scores, worked out on a worker thread.
    void startScoreColouring();
    void showJobProgress();
    /// The view switches packages and settings files carry, to and from the view.
    void viewSettingsFromDisplay();
    void displayFromViewSettings();
    /// Runs file work with the loading window up and the follower held.
    Status withFileContext(bool loadsTranscript, const std::function<Status(FileContext&)>& work);
    void applyCommandLine(const QStringList& arguments);
    std::optional<std::filesystem::path> chooseSavePath(const std::string& title, const std::string& filter,
                                                        const std::string& proposed, int* filterIndex);
    std::optional<std::filesystem::path> chooseOpenPath(const std::string& title, const std::string& filter);
    /// Saves in the format the path's extension and the filter index select;
    /// a folder that cannot be written asks for another path first.
    bool saveTranscriptTo(std::filesystem::path path, int filterIndex);
    void applyPlacement();
    void layoutPanes();
    void handleWindowMessage(WindowMessage message);
    void handlePlayerEvent(const PlayerEvent& event);
    bool routeKey(QKeyEvent* key);
    void onViewDoubleClicked(std::int32_t offset);
    void moveHighlightTo(int word);
    void setHighlighting(HighlightingType type);
    void togglePane(const char* id, bool& flag, const char* preference);
    void stampCaretLine();
    void updateUndoTexts();
    /// The media length the timestamp passes use: the transcript's media, else the open file's.
    Ms mediaDuration() const;
    void openMediaFile(const std::string& path);
    void findInTranscript();
    void startStill();
    void cancelStill();

    MediaPlayer* engine_;
    Workspace workspace_;
    // The working set's parts, as the handlers name them.
    Transcript& transcript_ = workspace_.transcript();
    ClipTable& clips_ = workspace_.clips();
    SuppressedRegions& regions_ = workspace_.regions();
    ViewSettings& viewSettings_ = workspace_.view();
    Follower* follower_ = &workspace_.follower();
    std::unique_ptr<FileContext> fileContext_;
    std::unique_ptr<ClipController> clipController_;
    CommandRegistry commands_;
    UpdateChecker* updateChecker_ = nullptr;  // a child of the window
    JobRunner jobs_;
    int loadGeneration_ = 0;  ///< the load whose result is still wanted
    bool loadPending_ = false;  ///< a transcript is being read in the background
    std::optional<ViewRows> prebuiltRows_;  ///< the view's rows, built by the background load
    ViewOptions prebuiltRowsOptions_;
    CLoadingDlg* jobDialog_ = nullptr;
    QTimer jobProgressTimer_;
    TranscriptView* view_ = nullptr;
    TranscriptDisplay* display_ = nullptr;
    MediaArea* media_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* transcriptPane_ = nullptr;
    QWidget* searchPane_ = nullptr;
    QLineEdit* searchBox_ = nullptr;
    QTimer followerTimer_;
    std::unique_ptr<UserPrompt> ownPrompt_;
    UserPrompt* prompt_ = nullptr;
    FileChooser chooser_;
    bool placingAtStartup_ = true;
    bool userSizedPanes_ = false;  ///< the splitter was dragged: keep mediaPaneWidth
    bool pauseAtFirstTime_ = false;  ///< startStill: pause and unmute at the first reported time
    bool closing_ = false;
    bool initialised_ = false;
    double highConfidence_ = -0.5;
    double lowConfidence_ = -1.0;
};

}  // namespace qm::gui
