// The main window's commands: files, view options, highlighting, panes,
// playback and the keyboard.
#include <QApplication>
#include <QComboBox>
#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <filesystem>

#include "settings/preferences.h"
#include "gui/media_area.h"
#include "gui/player_dlg.h"
#include "gui/report_exception.h"
#include "gui/transcript_display.h"
#include "gui/transcript_view.h"
#include "playback/media_player.h"
#include "support/user_prompt.h"
#include "timestamps/interpolation.h"
#include "timestamps/line_editing.h"
#include "timestamps/timestamp_editor.h"

namespace qm::gui {

namespace {

// Pairs of a description and ';'-separated patterns, joined by '|' and ended by '||', as passed to
// chooseOpenPath.
const char* kMediaFilter =
    "Media Files|*.mpg;*.mpeg;*.mov;*.wmv;*.asf;*.mp3;*.wav;*.avi;*.vob;*.mp2;*.wma;*.m4a;*.mpeg1;*.mp4;*.m4v;"
    "*.aiff;*.mod;*.m4ts;*.aac;*.mts;*.m2t|All files|*.*||";

// True only for extensions listed as video, compared in lower case, so ".MP4" counts. Audio such
// as .mp3 or .wav gives false, and the logo stays shown.
bool hasVideo(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* v : {".mpg", ".mpeg", ".mov", ".wmv", ".asf", ".avi", ".vob", ".mpeg1", ".mp4", ".m4v", ".mts",
                          ".m2t", ".m4ts"})
        if (ext == v) return true;
    return false;
}

/// Keys typed into these widgets are text, never commands.
bool isTextInput(QWidget* w)
{
    if (!w) return false;
    auto* combo = qobject_cast<QComboBox*>(w);
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w) || (combo && combo->isEditable());
}

}  // namespace

void CPlayerDlg::bindCommands()
{
    // The rules are lambdas evaluated at each refresh, so they read the current state, not a value
    // captured at bind time.
    const auto hasTranscript = [this] { return display_->hasTranscript(); };
    const auto hasMedia = [this] { return mediaOpen(); };
    bindFileCommands();
    bindViewCommands();
    // Disabled while a check is already running.
    commands_.bind("options.checkForUpdate", [this] { updateChecker_->CheckForUpdates(true, true); },
                   {.enabled = [this] { return !updateChecker_->running(); }});

    commands_.bind("edit.undo", [this] { workspace_.undo(); },
                   {[this] { return workspace_.undoStack().canUndo(); }});
    commands_.bind("edit.redo", [this] { workspace_.redo(); },
                   {[this] { return workspace_.undoStack().canRedo(); }});

    commands_.bind("play.play", [this] { OnOptionsPlay(); }, {hasMedia});
    commands_.bind("play.jumpForwards", [this] { jumpForward(); }, {hasMedia});
    commands_.bind("play.jumpBackwards", [this] { jumpBack(); }, {hasMedia});
    commands_.bind("play.pageUp", [this] { pageUpDown(false); }, {hasTranscript});
    commands_.bind("play.pageDown", [this] { pageUpDown(true); }, {hasTranscript});
    // Region jumps need both open media and at least one suppressed region.
    const auto hasRegions = [this, hasMedia] { return hasMedia() && regions_.size() > 0; };
    commands_.bind("play.nextSuppressed", [this] { follower_->jumpToNextRegion(); }, {hasRegions});
    commands_.bind("play.lastSuppressed", [this] { follower_->jumpToPreviousRegion(); }, {hasRegions});

    commands_.bind("key.fontLarger", [this] {
        if (display_->changeFontSize(+1)) layoutPanes();
    });
    commands_.bind("key.fontSmaller", [this] {
        if (display_->changeFontSize(-1)) layoutPanes();
    });
    commands_.bind("key.switchFont", [this] {
        display_->switchFontFace();
        layoutPanes();
    });
    commands_.bind("key.toggleColorQA", [this] { display_->colorQA = !display_->colorQA; });
    commands_.bind(
        "key.firstSpokenLine",
        [this] {
            // Suppress regions depend on the first spoken line, so they are rebuilt only when it
            // changed and media is open.
            if (workspace_.changeFirstSpokenLine(display_->caretWord()) && mediaOpen()) refreshSuppressRegions();
        },
        {hasTranscript});
    commands_.bind("key.stampLine", [this] { stampCaretLine(); }, {hasTranscript});

    // The pane toggles are always enabled: {} leaves the enabled rule empty, and the second rule
    // shows the check mark from the pane's flag.
    commands_.bind("pane.videoPlayer", [this] { togglePane("pane.videoPlayer", showMediaPlayer, "ShowMediaPlayer"); },
                   {{}, [this] { return showMediaPlayer; }});
    commands_.bind("pane.transcript", [this] { togglePane("pane.transcript", showTranscript, "ShowTranscript"); },
                   {{}, [this] { return showTranscript; }});
    commands_.bind("pane.searchControls",
                   [this] { togglePane("pane.searchControls", showSearchControls, "ShowSearchControls"); },
                   {{}, [this] { return showSearchControls; }});
}

void CPlayerDlg::bindFileCommands()
{
    commands_.bind("file.openMedia", [this] {
        auto path = chooseOpenPath("Open Media File", kMediaFilter);
        if (path) openFileByPath(path->string());
    });
    commands_.bind("file.exit", [this] { close(); });
    bindSaveCommands();
}

void CPlayerDlg::bindViewCommands()
{
    // The check rules capture this reference, so they stay valid only as long as display_ does.
    ViewOptions& options = display_->options;
    commands_.bind(
        "view.doubleSpace",
        [this] {
            display_->options.doubleSpace = !display_->options.doubleSpace;
            // Double spacing is saved as a preference; the timestamp and playback toggles below
            // only change the display options.
            setPreference("DoubleSpace", display_->options.doubleSpace ? "true" : "false");
            if (display_->hasTranscript()) refreshSuppressRegions();
        },
        {{}, [&options] { return options.doubleSpace; }});
    commands_.bind(
        "view.showTimestamps",
        [this] {
            display_->options.showTimestamps = !display_->options.showTimestamps;
            // refreshSuppressRegions itself returns when there is no transcript, so no check is
            // needed here.
            refreshSuppressRegions();
        },
        {{}, [&options] { return options.showTimestamps; }});
    commands_.bind(
        "view.showPlayback",
        [this] {
            display_->options.showPlaybackChar = !display_->options.showPlaybackChar;
            refreshSuppressRegions();
        },
        {{}, [&options] { return options.showPlaybackChar; }});
    commands_.bind(
        "view.vantrelization",
        [this] {
            // Turning following on moves the highlight to the playing word at once, unless a
            // selection is in progress or nothing plays. Word highlighting selects the word; other
            // kinds except None select its line.
            display_->viewFollows = !display_->viewFollows;
            int word = follower_->playingWord();
            if (!display_->viewFollows || display_->selectionBusy || word < 0) return;
            if (display_->highlighting == HighlightingType::Word) display_->selectWord(0, word);
            else if (display_->highlighting != HighlightingType::None)
                display_->selectLine(0, follower_->lineOfWord(word, true));
        },
        {{}, [this] { return display_->viewFollows; }});
    // One binding per highlighting type. Only the item matching display_->highlighting shows a
    // check mark, so the four items act as a group.
    for (auto [id, type] : {std::pair{"highlight.word", HighlightingType::Word},
                            std::pair{"highlight.line", HighlightingType::Line},
                            std::pair{"highlight.threeLines", HighlightingType::ThreeLines},
                            std::pair{"highlight.none", HighlightingType::None}})
        commands_.bind(id, [this, type] { setHighlighting(type); },
                       {{}, [this, type] { return display_->highlighting == type; }});
    commands_.bind(
        "silence.zip",
        [this] {
            // The preference itself is the state: it is read, flipped and saved, then the
            // follower's settings are rebuilt from the preferences so it sees the change.
            bool on = !preferenceBool("ZipThroughSilence");
            setPreference("ZipThroughSilence", on ? "true" : "false");
            follower_->setSettings(FollowerSettings::fromPreferences());
        },
        {{}, [] { return preferenceBool("ZipThroughSilence"); }});
    commands_.bind(
        "silence.show",
        [this] {
            bool on = !preferenceBool("ShowSilence");
            setPreference("ShowSilence", on ? "true" : "false");
            // Showing silence is kept both in the preference and in the display options, so both
            // are set.
            display_->options.showSilence = on;
            follower_->setSettings(FollowerSettings::fromPreferences());
            if (display_->hasTranscript()) refreshSuppressRegions();
        },
        {{}, [] { return preferenceBool("ShowSilence"); }});
}

void CPlayerDlg::setHighlighting(HighlightingType type)
{
    display_->highlighting = type;
    setPreference("HighlightingType", highlightingTypeText(type));
    follower_->setSettings(FollowerSettings::fromPreferences());
    // Show the new kind of highlight at once.
    int word = follower_->playingWord() >= 0 ? follower_->playingWord() : display_->caretWord();
    if (word >= 0) moveHighlightTo(word);
}

void CPlayerDlg::refreshSuppressRegions()
{
    if (!display_->hasTranscript()) return;
    // The caret word is read before the redraw, so the highlight can be put back on it afterwards.
    int caret = display_->caretWord();
    // Order: words are marked from the regions, then lines are suppressed, then the text is
    // redrawn, then clips are coloured over the new text.
    regions_.applyToWords(transcript_);
    refreshSuppressedLines(transcript_);
    display_->displayParsedText();
    colourClips();
    if (caret >= 0) moveHighlightTo(caret);
    layoutPanes();
}

bool CPlayerDlg::mediaOpen() const
{
    if (!engine_) return false;
    std::string path = engine_->playerMediaPath();
    // A path naming Orvantis.gif counts as no media, the same as an empty path.
    return !path.empty() && path.find("Orvantis.gif") == std::string::npos;
}

void CPlayerDlg::cancelStill()
{
    // Acts only while the start-up still is pending: it clears the flag and unmutes once.
    if (!pauseAtFirstTime_) return;
    pauseAtFirstTime_ = false;
    engine_->playerSetMute(false);
}

void CPlayerDlg::OnOptionsPlay()
{
    if (!mediaOpen()) return;
    // During the start-up still, Play ends the still instead of toggling, so the media keeps
    // playing with sound.
    if (pauseAtFirstTime_) {
        // The user wants it playing: let the start-up still go on playing.
        cancelStill();
        return;
    }
    if (engine_->playerIsPlaying()) engine_->playerPause();
    else engine_->playerPlay();
}

void CPlayerDlg::jumpForward()
{
    // Jumps JumpIncrement seconds ahead of the transcript time. The stamping counters record one
    // jump and add the skipped milliseconds, for example 5000 for an increment of 5.
    int increment = preferenceInt("JumpIncrement");
    double t = follower_->transcriptTimeSeconds();
    follower_->jumpToPosition(t + increment);
    transcript_.stamping.fastForward += 1;
    transcript_.stamping.play += increment * 1000;
}

void CPlayerDlg::jumpBack()
{
    int increment = preferenceInt("JumpIncrement");
    double t = follower_->transcriptTimeSeconds();
    // The target is clamped at 0, and play counts only the time actually skipped. At t=3 s with an
    // increment of 5, the target is 0 and play gains 3000.
    double target = std::max(0.0, t - increment);
    transcript_.stamping.rewind += 1;
    transcript_.stamping.play += int((t - target) * 1000);
    follower_->jumpToPosition(target);
}

void CPlayerDlg::moveHighlightTo(int word)
{
    // Out-of-range words are ignored. Word and None highlighting move the selection from the caret
    // word to the new word; the line kinds move it from the line at the selection start to the
    // word's line.
    if (word < 0 || word >= transcript_.wordCount()) return;
    int line = follower_->lineOfWord(word, true);
    if (display_->highlighting == HighlightingType::Word || display_->highlighting == HighlightingType::None)
        display_->selectWord(display_->caretWord(), word);
    else
        display_->selectLine(display_->lineAtOffset(view_->selection().start), line);
    display_->centerSelection();
}

void CPlayerDlg::pageUpDown(bool down)
{
    if (!display_->hasTranscript()) return;
    int line = display_->lineAtOffset(view_->selection().start);
    if (line < 0) return;
    int page = transcript_.lines.linePage[std::size_t(line)] + (down ? 1 : -1);
    int number = int(transcript_.lines.lineNumber[std::size_t(line)]);
    for (int l = 0; l < transcript_.lineCount(); ++l) {
        if (transcript_.lines.linePage[std::size_t(l)] != page ||
            transcript_.lines.lineNumber[std::size_t(l)] != number)
            continue;
        int word = transcript_.lines.lineFirstWord[std::size_t(l)];
        if (word < 0 || word >= transcript_.wordCount()) return;
        Ms time = transcript_.words.wordTime[std::size_t(word)];
        // While a selection is in progress the highlight stays put, but playback still jumps.
        if (!display_->selectionBusy) moveHighlightTo(word);
        follower_->jumpToPosition(time / 1000.0);
        return;
    }
}

void CPlayerDlg::onViewDoubleClicked(std::int32_t offset)
{
    // A double-click on a word moves the highlight and playback there; offsets outside any word do
    // nothing. wordTime is in ms, while jumpToPosition takes seconds.
    int word = display_->wordAtOffset(offset);
    if (word < 0) return;
    moveHighlightTo(word);
    follower_->leaveRegionOnUserMove();
    follower_->jumpToPosition(transcript_.words.wordTime[std::size_t(word)] / 1000.0);
    display_->centerSelection();
}

Ms CPlayerDlg::mediaDuration() const
{
    // The transcript's own media durations come first; otherwise the player's reported length is
    // used, or 0 without an engine.
    if (transcript_.media.mediaCount() > 0) return transcript_.totalMediaDuration();
    return engine_ ? engine_->state().playerLengthMs.load() : 0;
}

void CPlayerDlg::stampCaretLine()
{
    int word = display_->caretWord();
    if (word < 0) return;
    int line = follower_->lineOfWord(word, true);
    // The caret's line is stamped with the current transcript time in ms, then its words are
    // interpolated against the media length. Both steps run inside editTimes under the name "Stamp
    // Line".
    Ms time = Ms(follower_->transcriptTimeSeconds() * 1000);
    workspace_.editTimes("Stamp Line", [&] {
        transcript_.lines.lineTime[std::size_t(line)] = time;
        interpolateLineWords(transcript_, line, mediaDuration());
        return true;
    });
}

void CPlayerDlg::findInTranscript()
{
    // A case-insensitive search that starts at the end of the current selection and wraps once to
    // the start. A hit becomes the selection, so a repeated search finds the next one.
    QString needle = searchBox_->text().trimmed();
    if (needle.isEmpty() || !display_->hasTranscript()) return;
    const ViewRows& rows = view_->rows();
    std::string n = needle.toLower().toStdString();
    std::string hay = rows.text;
    for (auto& c : hay) c = char(std::tolower(static_cast<unsigned char>(c)));
    auto from = std::size_t(std::max(view_->selection().end, 0));
    auto pos = hay.find(n, from);
    if (pos == std::string::npos) pos = hay.find(n);
    if (pos == std::string::npos) return;
    view_->setSelection({std::int32_t(pos), std::int32_t(pos + n.size())});
    display_->centerSelection();
}

void CPlayerDlg::openMediaFile(const std::string& path)
{
    if (!engine_) return;
    engine_->playerOpen(path);
    engine_->state().mediaLoaded = true;
    media_->video()->setShowLogo(!hasVideo(path));
    // A single file is placed on the timeline starting at 0 ms.
    media_->timeline()->setFiles({path}, {0});
    startStill();
    follower_->reset();
}

// Newly opened media plays, muted, until its first frame is up, then pauses:
// the picture shows and the media becomes seekable.
void CPlayerDlg::startStill()
{
    engine_->playerSetMute(true);
    pauseAtFirstTime_ = true;
    engine_->playerPlay();
}

void CPlayerDlg::openTranscriptMedia()
{
    const MediaList& media = transcript_.media;
    if (!engine_ || media.mediaCount() == 0) return;
    // One file goes through openMediaFile. Several are opened as a list, the timeline gets each
    // file with its duration, and the logo follows the first file's type.
    if (media.mediaCount() == 1) {
        openMediaFile(media.mediaName[0]);
        return;
    }
    engine_->playerOpenList(media.mediaName);
    engine_->state().mediaLoaded = true;
    media_->video()->setShowLogo(!hasVideo(media.mediaName[0]));
    media_->timeline()->setFiles(media.mediaName, media.mediaDuration);
    startStill();
    follower_->reset();
}

void CPlayerDlg::transcriptLoaded()
{
    workspace_.transcriptReplaced();
    workspace_.timestamps().mediaDuration = mediaDuration();
    // Rows a background load built for the options still in force save the build here.
    if (prebuiltRows_ && prebuiltRowsOptions_ == display_->options) display_->showRows(std::move(*prebuiltRows_));
    else display_->displayParsedText();
    prebuiltRows_.reset();
    colourClips();
    int first = std::max(0, transcript_.firstSpokenLine);
    if (transcript_.lineCount() > 0) {
        int word = transcript_.firstSpokenWord >= 0 ? transcript_.firstSpokenWord
                                                    : transcript_.lines.lineFirstWord[std::size_t(first)];
        if (display_->highlighting == HighlightingType::Word) display_->selectWord(word, word);
        else display_->selectLine(first, first);
        display_->centerSelection();
    }
    layoutPanes();
}

// Keys reach the main window before any widget (the routing order of the
// window's message pre-translation). Keys never act while the focus is in a
// text field.
bool CPlayerDlg::eventFilter(QObject* watched, QEvent* e)
{
    // Only key events are routed. Any other event, or one for a widget in another window, goes to
    // the default filter.
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease && e->type() != QEvent::ShortcutOverride)
        return QMainWindow::eventFilter(watched, e);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return QMainWindow::eventFilter(watched, e);
    auto* key = static_cast<QKeyEvent*>(e);
    // Shift's state is tracked from every press and release, and the Shift key itself is never
    // consumed.
    if (key->key() == Qt::Key_Shift) {
        shiftHeld = e->type() != QEvent::KeyRelease;
        return false;
    }
    if (e->type() != QEvent::KeyPress) return false;
    if (isTextInput(widget)) return false;
    bool consumed = false;
    // consumed stays false unless routeKey returns true; returning true keeps the key from
    // reaching the widget.
    guarded("PreTranslateMessage", [&] { consumed = routeKey(key); });
    return consumed;
}

bool CPlayerDlg::routeKey(QKeyEvent* key)
{
    if (key->key() == Qt::Key_Escape) return true;  // Escape never closes the window
    if (isTextInput(QApplication::focusWidget())) return false;
    if (key->key() == Qt::Key_Period) return true;  // kept for the proofing keys
    // The keypad and group-switch bits are dropped, so keypad '+' matches the same command as '+'.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // Plain keys act with or without Shift (held Shift means something to the
    // follower); shifted symbols such as "+" come as themselves.
    Qt::KeyboardModifiers keyMods = mods;
    const bool plain = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Plain keys in the clip list move in the list; Ctrl+Z and the like still act.
    QWidget* focus = QApplication::focusWidget();
    if (plain && focus && focus->objectName() == QLatin1String("clipList")) return false;
    // For plain keys Shift is removed before the lookup, so Shift+J looks up as J, while '+'
    // already arrives as Key_Plus.
    if (plain) keyMods &= ~Qt::ShiftModifier;
    const CommandDef* command =
        commands_.commandForKey(QKeySequence(QKeyCombination(keyMods, Qt::Key(key->key()))));
    if (!command) return false;
    // The key is consumed even when trigger finds the command disabled, unless the command has
    // keyPassesOn set.
    commands_.trigger(QString::fromLatin1(command->id));
    return !command->keyPassesOn;
}

}  // namespace qm::gui
