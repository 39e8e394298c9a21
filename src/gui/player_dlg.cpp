/*
 * Builds and runs the main window: a horizontal splitter with the media area on one side and, on
 * the other, the transcript view above a search row, each widget signal routed into a named
 * guarded() handler. The constructor points the workspace back at the window, OnInitDialog then
 * runs the numbered start-up steps against the registry and preferences, places the window and
 * starts the 10 ms follower timer. Work from libvlc's threads and the follower arrives as posted
 * QEvents of two registered types, which event() unpacks and dispatches on the main thread. Window
 * placement is stored only after initialised_ is set, and closing goes through closeEvent into
 * OnCancel.
 */
#include "gui/player_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/file_dispatch.h"
#include "settings/preferences.h"
#include "app/recent_transcripts.h"
#include "app/window_placement.h"
#include "gui/clips/clip_controller.h"
#include "gui/loading_dialog.h"
#include "gui/media_area.h"
#include "gui/qt_user_prompt.h"
#include "gui/report_exception.h"
#include "gui/transcript_display.h"
#include "gui/transcript_view.h"
#include "clips/word_positions.h"
#include "playback/media_player.h"
#include "support/logs.h"
#include "updater/file_replacer.h"
#include "support/paths.h"
#include "support/registry.h"

namespace qm::gui {

// Maps each message to its fixed registered name, which event() also uses as the label of the
// guarded call; a value outside the enum falls through to the empty string.
const char* windowMessageName(WindowMessage message)
{
    switch (message) {
    case WindowMessage::UPM_LINE: return "UPM_LINE-{D741F7E1-9F58-11d5-A043-006067718D04}";
    case WindowMessage::UPM_FINISHED: return "UPM_FINISHED-{D741F7E0-9F58-11d5-A043-006067718D04}";
    case WindowMessage::UPM_PROCESS_HANDLE: return "UPM_PROCESS_HANDLE-{D741F7E2-9F58-11d5-A043-006067718D04}";
    case WindowMessage::UPM_NEXT_JOB: return "UPM_NEXT_JOB-{D741F7E2-9F58-11d5-A043-006067718D04}";
    case WindowMessage::UPM_PLAY_NEXT_REGION: return "UPM_PLAY_NEXT_REGION-{D741F7E2-9FC8-11d5-A083-006062418D04}";
    case WindowMessage::UPM_WMP_STOP: return "UPM_WMP_STOP-{D341A7E2-9FB8-11d5-A083-006F62418D04}";
    case WindowMessage::UPM_WMP_RESET: return "UPM_WMP_RESET-{D347A7E2-9FB8-11d5-A083-006F62413D04}";
    case WindowMessage::UPM_JUMP_POSITION: return "UPM_JUMP_POSITION-{A342A722-2FB8-12d5-A283-026F62413D24}";
    }
    return "";
}

namespace {

// One event type per kind of posted message, registered once at start-up.
QEvent::Type windowMessageEventType()
{
    // The function-local static runs registerEventType() once, on first use, so every later call
    // returns the same id that event() compares against; the second function below gets a separate
    // id the same way.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QEvent::Type playerEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// A posted event carrying one window message; QCoreApplication::postEvent takes ownership and
// deletes it after dispatch.
class WindowMessageEvent : public QEvent {
public:
    explicit WindowMessageEvent(WindowMessage m) : QEvent(windowMessageEventType()), message(m) {}
    WindowMessage message;
};

// Moves the PlayerEvent into the Qt event so its data travels from libvlc's thread to the main
// thread without further sharing.
class PlayerQtEvent : public QEvent {
public:
    explicit PlayerQtEvent(PlayerEvent e) : QEvent(playerEventType()), event(std::move(e)) {}
    PlayerEvent event;
};

}  // namespace

// Registers the window with the workspace as follower window, timestamp host and listener before
// any widget exists; prompt() creates a QtUserPrompt here unless one was already set.
CPlayerDlg::CPlayerDlg(MediaPlayer* player, QWidget* parent) : QMainWindow(parent), engine_(player)
{
    setWindowTitle("Quillmark");
    workspace_.setPlayer(engine_);
    workspace_.setFollowerWindow(this);
    workspace_.setTimestampHost(this);
    workspace_.setPrompt(&prompt());
    workspace_.setListener(this);
    createWidgets();
    // The timer is only configured here; it starts at the end of OnInitDialog, so the follower
    // never ticks before start-up has run.
    followerTimer_.setInterval(10);
    followerTimer_.setTimerType(Qt::PreciseTimer);
    connect(&followerTimer_, &QTimer::timeout, this, &CPlayerDlg::onFollowerTimer);
}

// The timer and the application-wide event filter go first so no callback reaches a half-destroyed
// window; then every back-pointer held by the workspace and by the engine, which outlives the
// window, is cleared.
CPlayerDlg::~CPlayerDlg()
{
    followerTimer_.stop();
    qApp->removeEventFilter(this);
    workspace_.setListener(nullptr);
    workspace_.setFollowerWindow(nullptr);
    workspace_.setTimestampHost(nullptr);
    workspace_.setPlayer(nullptr);
    workspace_.setPrompt(nullptr);
    if (engine_) {
        engine_->setEventSink(nullptr);
        engine_->setControlsView(nullptr);
    }
}

MediaPlayer* CPlayerDlg::player() const { return engine_; }

// Re-points the workspace at the prompt now in use; a null prompt makes prompt() fall back to the
// window's own QtUserPrompt.
void CPlayerDlg::setPrompt(UserPrompt* prompt)
{
    prompt_ = prompt;
    workspace_.setPrompt(&this->prompt());
}

// An externally set prompt wins; otherwise a QtUserPrompt is created on first need and kept for
// the window's lifetime.
UserPrompt& CPlayerDlg::prompt()
{
    if (prompt_) return *prompt_;
    if (!ownPrompt_) ownPrompt_ = std::make_unique<QtUserPrompt>(this);
    return *ownPrompt_;
}

// Stretch factors 1 and 0 make the media area take any growth of the window while the transcript
// pane keeps its width; children cannot be collapsed to zero.
void CPlayerDlg::createWidgets()
{
    commands_.buildMenus(menuBar());

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    media_ = new MediaArea(splitter_);
    media_->timeline()->setEngine(engine_);

    transcriptPane_ = new QWidget(splitter_);
    auto* paneLayout = new QVBoxLayout(transcriptPane_);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(2);
    view_ = new TranscriptView(transcriptPane_);
    view_->setObjectName("transcriptView");
    paneLayout->addWidget(view_, 1);
    searchPane_ = new QWidget(transcriptPane_);
    auto* searchLayout = new QHBoxLayout(searchPane_);
    searchLayout->setContentsMargins(2, 0, 2, 2);
    searchBox_ = new QLineEdit(searchPane_);
    searchBox_->setObjectName("searchBox");
    searchBox_->setPlaceholderText("Search the transcript");
    auto* find = new QPushButton("Find", searchPane_);
    searchLayout->addWidget(searchBox_, 1);
    searchLayout->addWidget(find);
    paneLayout->addWidget(searchPane_);
    // Clicking Find and pressing Enter in the box run the same search under the same guard name.
    connect(find, &QPushButton::clicked, this, [this] { guarded("OnSearch", [&] { findInTranscript(); }); });
    connect(searchBox_, &QLineEdit::returnPressed, this, [this] { guarded("OnSearch", [&] { findInTranscript(); }); });

    splitter_->addWidget(media_);
    splitter_->addWidget(transcriptPane_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    setCentralWidget(splitter_);

    // The display needs view_ to exist and shares transcript_ by reference; its widthChanged
    // re-runs layoutPanes so the transcript pane follows the width of its rows.
    display_ = new TranscriptDisplay(transcript_, *view_, this);
    connect(display_, &TranscriptDisplay::widthChanged, this, [this] { layoutPanes(); });
    connect(view_, &TranscriptView::doubleClicked, this,
            [this](std::int32_t offset) { guarded("OnDblclkRichedit1", [&] { onViewDoubleClicked(offset); }); });
    // While a still is pending (pauseAtFirstTime_), a press cancels it instead of toggling play
    // and pause.
    connect(media_->playButton(), &QToolButton::clicked, this, [this] {
        guarded("OnClickVLCPlay", [&] {
            if (!engine_) return;
            if (pauseAtFirstTime_) {
                cancelStill();
                return;
            }
            if (engine_->playerIsPlaying()) engine_->playerPause();
            else engine_->playerPlay();
        });
    });
    connect(media_->video(), &VideoSurface::clicked, this, [this] {
        guarded("OnVideoClick", [&] {
            // A click does nothing without an engine or while playerStateCode() is 0.
            if (!engine_ || engine_->playerStateCode() == 0) return;
            if (engine_->playerIsPlaying()) engine_->playerPause();
            else engine_->playerPlay();
        });
    });
    // A drag records the media width and sets userSizedPanes_, so later layouts keep that width
    // instead of computing one.
    connect(splitter_, &QSplitter::splitterMoved, this, [this](int pos, int) {
        mediaPaneWidth = pos;
        userSizedPanes_ = true;
    });
    // The checker gets a callback rather than a pointer, so it always uses whatever prompt()
    // returns at the moment it asks.
    updateChecker_ = new UpdateChecker(this, [this]() -> UserPrompt& { return prompt(); });
    connect(updateChecker_, &UpdateChecker::checkFinished, this, [this] { commands_.refresh(); });
    bindCommands();
    bindClipCommands();
    auto* toolbar = addToolBar("Toolbar");
    toolbar->setObjectName("mainToolbar");
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    commands_.buildToolBar(toolbar);
}

// Start-up, step by step. Steps that concern Windows only (media player
// presence, file association, display scaling) have no counterpart here.
void CPlayerDlg::OnInitDialog(const QStringList& arguments)
{
    // initialised_ is set only as the last step inside this body, so moveEvent and resizeEvent
    // store nothing until every earlier step has run.
    guarded("OnInitDialog", [&] {
        // 1. Controls and the media engine with its callbacks.
        if (engine_) {
            engine_->setControlsView(media_);
            engine_->setEventSink(this);
            // Only an X11 window can take libvlc's video; other platforms
            // (the offscreen one of the tests) leave the video to libvlc's options.
            if (QGuiApplication::platformName() == "xcb")
                engine_->playerAttachWindow(std::uint32_t(media_->video()->winId()));
        }
        // 2, 3. Paths and the machine-wide settings.
        setCrashLogPath(crashLogPath());
        migrateMachineSettings();
        // 5. The media library must be usable.
        if (engine_ && !engine_->playerValid())
            prompt().showMessage("Quillmark", "Error:  You need libvlc 3.0 or higher to use the Quillmark.  "
                                              "Please install it here:\r\n\tapt-get install vlc");
        // 6, 7. First-start defaults and the version.
        if (ReadRegistryValue(ProductKey + "\\Version").empty()) {
            WriteRegistryValue(ProductKey + "\\DownloadVideo", "false");
            WriteRegistryValue(ProductKey + "\\FileIODebug", "false");
            WriteRegistryValue(ProductKey + "\\DownloadDirectory", (programDirectory() / "work").string());
        }
        // Written on every start after the empty check, so the first-start defaults above are
        // written only when no earlier start stored a Version.
        WriteRegistryValue(ProductKey + "\\Version", BuildNumber);
        if (ReadRegistryValue(ProductKey + "\\Location").empty())
            WriteRegistryValue(ProductKey + "\\Location", programDirectory().string());
        // 8. The position display's font.
        int posPoints = 0;
        // A missing or non-numeric value makes stoi throw and leaves 0, and any value not above 0
        // becomes 12 points: "abc" or "0" give 12, "14" gives 14.
        try {
            posPoints = std::stoi(ReadRegistryValue(ProductKey + "\\WMPPosFontHeight"));
        } catch (const std::exception&) {
            posPoints = 0;
        }
        media_->setPositionFontPoints(posPoints > 0 ? posPoints : 12);
        // 9, 10. Preferences, the view and its font, the volume.
        Preferences preferences;
        // Defaults are loaded before the display and the pane flags read their preferences.
        preferences.LoadPreferenceDefaults();
        display_->loadPreferences();
        display_->applyFont();
        follower_->setSettings(FollowerSettings::fromPreferences());
        showMediaPlayer = preferenceBool("ShowMediaPlayer");
        showTranscript = preferenceBool("ShowTranscript");
        showSearchControls = preferenceBool("ShowSearchControls");
        if (engine_) restorePlayerVolume(*engine_);
        // 11.
        if (ReadRegistryValue(ProductKey + "\\LogClipChanges").empty())
            WriteRegistryValue(ProductKey + "\\LogClipChanges", "0");
        // Called only for its effect; the returned path is discarded.
        userDataFolder();
        // 13. Thresholds of the word colouring by score.
        auto threshold = [](const char* name, const char* fallback) {
            std::string path = ProductKey + "\\Preferences\\" + name;
            std::string text = ReadRegistryValue(path);
            if (text.empty()) {
                WriteRegistryValue(path, fallback);
                text = fallback;
            }
            try {
                return std::stod(text);
            } catch (const std::exception&) {
                return std::stod(fallback);
            }
        };
        highConfidence_ = threshold("HighConfidence", "-0.5");
        lowConfidence_ = threshold("LowConfidence", "-1.0");
        // 14. With nothing to open the logo shows.
        media_->video()->setShowLogo(true);
        commands_.refresh();
        RebuildRecentMenu();
        // 22. Placement, before the window first shows.
        applyPlacement();
        layoutPanes();
        qApp->installEventFilter(this);
        // 12, 15, 17. The command line opens its files, or the auto-load transcript.
        applyCommandLine(arguments);
        // 16. Temporaries an interrupted update left beside the program.
        removeLeftoverUpdateFiles(programDirectory());
        // 19. The update check, in the background; not while replacing the executable.
        if (!arguments.join(' ').contains("-copy_src") &&
            ReadRegistryValue(ProductKey + "\\Preferences\\CheckForUpdates") != "false")
            updateChecker_->CheckForUpdates(true);
        // 24. The follower's timer.
        followerTimer_.start();
        initialised_ = true;
    });
}

// The decided rectangle is relative to the available screen area and is offset by its top-left
// corner; without a primary screen a 1280×800 area at the origin is assumed. Only a non-maximized
// size is stored here. The zero-delay single shot clears placingAtStartup_ after the events
// already queued, so the moves and resizes of the first show are not stored as user placement.
void CPlayerDlg::applyPlacement()
{
    placingAtStartup_ = true;
    QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 1280, 800);
    StartupPlacement p = decideStartupPlacement(readStoredPlacement(), screen.width(), screen.height());
    setGeometry(screen.left() + p.rect.x, screen.top() + p.rect.y, p.rect.width, p.rect.height);
    if (p.maximize) setWindowState(windowState() | Qt::WindowMaximized);
    if (!p.maximize) storeWindowSize(false, p.rect.width, p.rect.height);
    // Moves and resizes of the first show still belong to the placement.
    QTimer::singleShot(0, this, [this] { placingAtStartup_ = false; });
}

// Position is stored only for a normal window after start-up, so a maximized or minimized geometry
// never overwrites the remembered one.
void CPlayerDlg::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (placingAtStartup_ || isMaximized() || isMinimized() || !initialised_) return;
    storeWindowPosition(geometry().x(), geometry().y());
}

// The panes are laid out on every resize, even before start-up ends; the size is stored together
// with the maximized flag, and nothing is stored while minimized.
void CPlayerDlg::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutPanes();
    if (placingAtStartup_ || isMinimized() || !initialised_) return;
    storeWindowSize(isMaximized(), geometry().width(), geometry().height());
}

// Sets pane visibility, then splits the width only when both panes show. With a client width of
// 1000: the default gives 1000*45/100+15 = 465; a maxLineWidthPx of 600 gives 400; a dragged width
// of 700 gives 700. The clamp keeps at least 150 px for the transcript unless the media minimum
// forbids it, and the std::max keeps the clamp's bounds ordered: with a minimum of 300 and a
// client of 400 the media gets 300 and the transcript 100.
void CPlayerDlg::layoutPanes()
{
    if (!splitter_) return;
    media_->setVisible(showMediaPlayer);
    transcriptPane_->setVisible(showTranscript);
    searchPane_->setVisible(showSearchControls);
    // Before the first show the splitter has no size yet; the window's is near it.
    int client = splitter_->isVisible() ? splitter_->width() : width();
    if (client <= 0) return;
    if (showMediaPlayer && showTranscript) {
        int media = client * 45 / 100 + 15;
        if (userSizedPanes_ && mediaPaneWidth > 0) media = mediaPaneWidth;
        // The transcript takes the width its rows need; the media area the rest.
        else if (display_->maxLineWidthPx > 0) media = client - display_->maxLineWidthPx;
        media = std::clamp(media, media_->minimumWidth(), std::max(media_->minimumWidth(), client - 150));
        splitter_->setSizes({media, std::max(0, client - media)});
    }
}

// Flips the flag and stores it as "true" or "false"; re-showing the video pane resets the media
// width to 45% of the window plus 15 and marks it user-sized, so layoutPanes uses that width.
void CPlayerDlg::togglePane(const char* id, bool& flag, const char* preference)
{
    flag = !flag;
    setPreference(preference, flag ? "true" : "false");
    if (flag && QLatin1String(id) == QLatin1String("pane.videoPlayer")) {
        mediaPaneWidth = width() * 45 / 100 + 15;
        userSizedPanes_ = true;
    }
    layoutPanes();
}

void CPlayerDlg::AddRecentTranscript(const std::string& path)
{
    qm::AddRecentTranscript(path);
    RebuildRecentMenu();
}

// Does nothing without a recent menu; an empty list shows one disabled placeholder. Each action
// captures its path by value, so the string outlives the local list.
void CPlayerDlg::RebuildRecentMenu()
{
    QMenu* menu = commands_.recentMenu();
    if (!menu) return;
    menu->clear();
    auto paths = recentTranscripts();
    if (paths.empty()) {
        menu->addAction(kNoRecentTranscripts)->setEnabled(false);
        return;
    }
    for (const std::string& path : paths) {
        QAction* act = menu->addAction(QString::fromStdString(path));
        connect(act, &QAction::triggered, this, [this, path] { guarded("OnRecentTranscript", [&] { openFileByPath(path); }); });
    }
}

// Order matters: the export question and the workspace's save questions both come before anything
// is stopped, so a refusal at either returns false with playback, jobs and the export untouched.
// Only then is closing_ set, so a later closeEvent accepts without asking again.
bool CPlayerDlg::OnCancel()
{
    // A running export would be cut off unseen: the user decides first.
    if (clipController_ && clipController_->exportRunning() &&
        !prompt().askYesNo("Quillmark", "A clip export is still running.\r\nDo you want to cancel it and quit?"))
        return false;
    if (!workspace_.confirmClose({saveAsAction, saveSyncAction})) return false;
    if (clipController_) clipController_->stopExport();
    closing_ = true;
    jobs_.cancelAll();
    hide();
    followerTimer_.stop();
    if (engine_) {
        savePlayerVolume(*engine_);
        engine_->playerStop();
    }
    return true;
}

// close starts true and becomes false only when OnCancel runs and returns false; once closing_ is
// set, OnCancel is not run again.
void CPlayerDlg::closeEvent(QCloseEvent* event)
{
    bool close = true;
    guarded("OnCancel", [&] { close = closing_ || OnCancel(); });
    if (close) event->accept();
    else event->ignore();
}

// JumpPosition and WmpStop map directly and every other message becomes PLAY_NEXT_REGION; posting
// defers the work to the event loop, after the current follower tick has returned.
void CPlayerDlg::post(FollowerMessage message)
{
    WindowMessage m = message == FollowerMessage::JumpPosition ? WindowMessage::UPM_JUMP_POSITION
                      : message == FollowerMessage::WmpStop    ? WindowMessage::UPM_WMP_STOP
                                                               : WindowMessage::UPM_PLAY_NEXT_REGION;
    QCoreApplication::postEvent(this, new WindowMessageEvent(m));
}

// Called on libvlc's threads; QCoreApplication::postEvent is thread-safe, and the event is handled
// later by event() on the main thread.
void CPlayerDlg::post(PlayerEvent event)
{
    QCoreApplication::postEvent(this, new PlayerQtEvent(std::move(event)));
}

// Both custom types are consumed here and return true, so QMainWindow never sees them; the
// message's name labels the guarded call.
bool CPlayerDlg::event(QEvent* e)
{
    if (e->type() == windowMessageEventType()) {
        guarded(windowMessageName(static_cast<WindowMessageEvent*>(e)->message),
                [&] { handleWindowMessage(static_cast<WindowMessageEvent*>(e)->message); });
        return true;
    }
    if (e->type() == playerEventType()) {
        const PlayerEvent& ev = static_cast<PlayerQtEvent*>(e)->event;
        guarded(playerMessageName(ev.message), [&] { handlePlayerEvent(ev); });
        return true;
    }
    return QMainWindow::event(e);
}

// Only three messages act; the rest are ignored. A stop pauses the engine before the follower
// leaves its region.
void CPlayerDlg::handleWindowMessage(WindowMessage message)
{
    switch (message) {
    case WindowMessage::UPM_JUMP_POSITION: follower_->jumpToPosition(follower_->jumpTargetSeconds()); break;
    case WindowMessage::UPM_WMP_STOP:
        if (engine_) engine_->playerPause();
        follower_->stopPlayingRegion();
        break;
    case WindowMessage::UPM_PLAY_NEXT_REGION: follower_->playNextRegion(); break;
    default: break;
    }
}

// Each time report refreshes the media duration the timestamp passes use; the first report after
// startStill pauses and unmutes. While the transcript has at most one media file and the timeline
// at most one entry, the timeline is set to the open file once the engine reports a positive
// length. Unhandled messages go to handlePlayerMessage, and are dropped without an engine.
void CPlayerDlg::handlePlayerEvent(const PlayerEvent& ev)
{
    switch (ev.message) {
    case PlayerMessage::MediaTime:
        workspace_.timestamps().mediaDuration = mediaDuration();
        if (pauseAtFirstTime_ && engine_) {
            pauseAtFirstTime_ = false;
            engine_->playerPause();
            engine_->playerSetMute(false);
        }
        media_->timeline()->setCurrent(ev.itemIndex, std::int32_t(ev.timeMs));
        media_->setTimeText(QString::fromStdString(mediaTimeText(ev.timeMs)));
        if (engine_ && transcript_.media.mediaCount() <= 1 && media_->timeline()->total() <= 1) {
            std::int32_t length = engine_->state().playerLengthMs.load();
            if (length > 0) media_->timeline()->setFiles({engine_->playerMediaPath()}, {length});
        }
        break;
    case PlayerMessage::MediaChanged: media_->showTitle(ev.path); break;
    case PlayerMessage::JumpPosition: handleWindowMessage(WindowMessage::UPM_JUMP_POSITION); break;
    case PlayerMessage::PlayNextRegion: handleWindowMessage(WindowMessage::UPM_PLAY_NEXT_REGION); break;
    default:
        if (engine_) handlePlayerMessage(*engine_, ev);
        break;
    }
}

// shiftHeld is copied into the follower's modes before each tick, so the tick sees the key state
// as of this run.
void CPlayerDlg::onFollowerTimer()
{
    guarded("vantrelizePlayback", [&] {
        follower_->modes().shiftHeld = shiftHeld;
        follower_->tick();
    });
}

void CPlayerDlg::selectLine(int fromLine, int toLine, bool centre)
{
    display_->selectLine(fromLine, toLine);
    if (centre) display_->centerSelection();
}

void CPlayerDlg::selectWord(int fromWord, int toWord) { display_->selectWord(fromWord, toWord); }

void CPlayerDlg::setTimeText(const std::string& text) { media_->setPositionText(QString::fromStdString(text)); }

// The text is empty when not playing; playingAll matters only while playing. The media area and
// the clip controller get the same text.
void CPlayerDlg::clipModeChanged(bool playing, bool playingAll)
{
    QString text = !playing ? QString() : playingAll ? QString("Playing All Clips") : QString("Playing Clip");
    media_->setClipIndicator(text);
    if (clipController_) clipController_->setPlayingText(text);
}

// Out-of-range lines give an empty string; lastPageShown is a fresh -1 on every call, so no state
// carries between calls.
std::string CPlayerDlg::lineDisplayText(int line) const
{
    if (line < 0 || line >= transcript_.lineCount()) return {};
    int lastPageShown = -1;
    return qm::lineDisplayText(transcript_, line, display_->options, lastPageShown);
}

// Clips whose start or end line is not found are skipped, as are clips whose first or last word
// index is not below wordCount; the surviving pairs are coloured in one call.
void CPlayerDlg::colourClips()
{
    std::vector<std::pair<int, int>> words;
    for (const Clip& c : clips_.clips()) {
        int startLine = findLine(transcript_, c.clipStartPage, c.clipStartLine);
        int endLine = findLine(transcript_, c.clipEndPage, c.clipEndLine);
        if (startLine < 0 || endLine < 0) continue;
        int first = wordOfShownNumber(transcript_, startLine, c.clipStartWord);
        int last = wordOfShownNumber(transcript_, endLine, c.clipEndWord);
        if (first < transcript_.wordCount() && last < transcript_.wordCount()) words.emplace_back(first, last);
    }
    display_->doClipColoring(words);
}

// A times or regions change rebuilds the whole view, which takes the place of a clips-only
// recolouring; a state change also refreshes the undo texts and the commands.
void CPlayerDlg::workspaceChanged(unsigned changes)
{
    if (changes & (ChangeTimes | ChangeRegions)) redisplay();
    else if (changes & ChangeClips) colourClips();
    if (changes & ChangeState) {
        updateUndoTexts();
        commands_.refresh();
    }
}

// An undoable "Delete Clip" gives "&Undo Delete Clip"; with nothing to undo the text is plain
// "&Undo".
void CPlayerDlg::updateUndoTexts()
{
    const UndoStack& undo = workspace_.undoStack();
    commands_.setText("edit.undo", undo.canUndo() ? QString("&Undo %1").arg(QString::fromStdString(undo.undoText()))
                                                  : QString("&Undo"));
    commands_.setText("edit.redo", undo.canRedo() ? QString("&Redo %1").arg(QString::fromStdString(undo.redoText()))
                                                  : QString("&Redo"));
}

// The view is rebuilt first, then the clip controller restores the view it has pending.
void CPlayerDlg::redisplay()
{
    refreshSuppressRegions();
    if (clipController_) clipController_->restorePendingView();
}

// The line is ignored: the whole view is rebuilt, and only when timestamps or the playback
// character are shown; otherwise nothing is redrawn.
void CPlayerDlg::redrawLine(int /*line*/)
{
    if (display_->options.showTimestamps || display_->options.showPlaybackChar) refreshSuppressRegions();
}

// Out-of-range lines are ignored.
void CPlayerDlg::selectLine(int line)
{
    if (line < 0 || line >= transcript_.lineCount()) return;
    display_->selectLine(line, line);
}

// Selects the line through the bounds-checked selectLine, then centres the selection.
void CPlayerDlg::showLineAtTop(int line)
{
    selectLine(line);
    display_->centerSelection();
}

bool CPlayerDlg::timestampsShown() const { return display_->options.showTimestamps; }

// The static clock starts on the first call, so that call returns about 0 and later ones the
// milliseconds since, never going backwards.
std::uint64_t CPlayerDlg::tickCount() const
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return std::uint64_t(clock.elapsed());
}

}  // namespace qm::gui
