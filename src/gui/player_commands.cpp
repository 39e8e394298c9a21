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

#include "app/preferences.h"
#include "gui/media_area.h"
#include "gui/player_dlg.h"
#include "gui/report_exception.h"
#include "gui/transcript_display.h"
#include "gui/transcript_view.h"
#include "playback/media_engine.h"
#include "support/user_prompt.h"
#include "timestamps/interpolation.h"
#include "timestamps/line_editing.h"
#include "timestamps/timestamp_editor.h"

namespace qm::gui {

namespace {

const char* kMediaFilter =
    "Media Files|*.mpg;*.mpeg;*.mov;*.wmv;*.asf;*.mp3;*.wav;*.avi;*.vob;*.mp2;*.wma;*.m4a;*.mpeg1;*.mp4;*.m4v;"
    "*.aiff;*.mod;*.m4ts;*.aac;*.mts;*.m2t|All files|*.*||";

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
    bindFileCommands();
    bindViewCommands();

    commands_.bind("play.play", [this] { OnOptionsPlay(); });
    commands_.bind("play.jumpForwards", [this] { jumpForward(); });
    commands_.bind("play.jumpBackwards", [this] { jumpBack(); });
    commands_.bind("play.pageUp", [this] { pageUpDown(false); });
    commands_.bind("play.pageDown", [this] { pageUpDown(true); });
    commands_.bind("play.nextSuppressed", [this] { follower_->jumpToNextRegion(); });
    commands_.bind("play.lastSuppressed", [this] { follower_->jumpToPreviousRegion(); });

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
    commands_.bind("key.firstSpokenLine", [this] { changeFirstSpokenLine(); });
    commands_.bind("key.stampLine", [this] { stampCaretLine(); });

    commands_.bind("pane.videoPlayer", [this] { togglePane("pane.videoPlayer", showMediaPlayer, "ShowMediaPlayer"); });
    commands_.bind("pane.transcript", [this] { togglePane("pane.transcript", showTranscript, "ShowTranscript"); });
    commands_.bind("pane.searchControls",
                   [this] { togglePane("pane.searchControls", showSearchControls, "ShowSearchControls"); });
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
    commands_.bind("view.doubleSpace", [this] {
        display_->options.doubleSpace = !display_->options.doubleSpace;
        setPreference("DoubleSpace", display_->options.doubleSpace ? "true" : "false");
        commands_.setChecked("view.doubleSpace", display_->options.doubleSpace);
        if (display_->hasTranscript()) refreshSuppressRegions();
    });
    commands_.bind("view.showTimestamps", [this] {
        display_->options.showTimestamps = !display_->options.showTimestamps;
        commands_.setChecked("view.showTimestamps", display_->options.showTimestamps);
        refreshSuppressRegions();
    });
    commands_.bind("view.showPlayback", [this] {
        display_->options.showPlaybackChar = !display_->options.showPlaybackChar;
        commands_.setChecked("view.showPlayback", display_->options.showPlaybackChar);
        refreshSuppressRegions();
    });
    commands_.bind("view.vantrelization", [this] {
        display_->viewFollows = !display_->viewFollows;
        commands_.setChecked("view.vantrelization", display_->viewFollows);
        int word = follower_->playingWord();
        if (!display_->viewFollows || display_->selectionBusy || word < 0) return;
        if (display_->highlighting == HighlightingType::Word) display_->selectWord(0, word);
        else if (display_->highlighting != HighlightingType::None)
            display_->selectLine(0, follower_->lineOfWord(word, true));
    });
    commands_.bind("highlight.word", [this] { setHighlighting(HighlightingType::Word); });
    commands_.bind("highlight.line", [this] { setHighlighting(HighlightingType::Line); });
    commands_.bind("highlight.threeLines", [this] { setHighlighting(HighlightingType::ThreeLines); });
    commands_.bind("highlight.none", [this] { setHighlighting(HighlightingType::None); });
    commands_.bind("silence.zip", [this] {
        bool on = !preferenceBool("ZipThroughSilence");
        setPreference("ZipThroughSilence", on ? "true" : "false");
        follower_->setSettings(FollowerSettings::fromPreferences());
        commands_.setChecked("silence.zip", on);
    });
    commands_.bind("silence.show", [this] {
        bool on = !preferenceBool("ShowSilence");
        setPreference("ShowSilence", on ? "true" : "false");
        display_->options.showSilence = on;
        follower_->setSettings(FollowerSettings::fromPreferences());
        commands_.setChecked("silence.show", on);
        if (display_->hasTranscript()) refreshSuppressRegions();
    });
}

void CPlayerDlg::refreshCheckMarks()
{
    commands_.setChecked("view.doubleSpace", display_->options.doubleSpace);
    commands_.setChecked("view.showTimestamps", display_->options.showTimestamps);
    commands_.setChecked("view.showPlayback", display_->options.showPlaybackChar);
    commands_.setChecked("view.vantrelization", display_->viewFollows);
    commands_.setChecked("highlight.word", display_->highlighting == HighlightingType::Word);
    commands_.setChecked("highlight.line", display_->highlighting == HighlightingType::Line);
    commands_.setChecked("highlight.threeLines", display_->highlighting == HighlightingType::ThreeLines);
    commands_.setChecked("highlight.none", display_->highlighting == HighlightingType::None);
    commands_.setChecked("silence.zip", preferenceBool("ZipThroughSilence"));
    commands_.setChecked("silence.show", preferenceBool("ShowSilence"));
    commands_.setChecked("pane.videoPlayer", showMediaPlayer);
    commands_.setChecked("pane.transcript", showTranscript);
    commands_.setChecked("pane.searchControls", showSearchControls);
}

void CPlayerDlg::setHighlighting(HighlightingType type)
{
    display_->highlighting = type;
    setPreference("HighlightingType", highlightingTypeText(type));
    follower_->setSettings(FollowerSettings::fromPreferences());
    refreshCheckMarks();
    // Show the new kind of highlight at once.
    int word = follower_->playingWord() >= 0 ? follower_->playingWord() : display_->caretWord();
    if (word >= 0) moveHighlightTo(word);
}

void CPlayerDlg::refreshSuppressRegions()
{
    if (!display_->hasTranscript()) return;
    int caret = display_->caretWord();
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
    return !path.empty() && path.find("Orvantis.gif") == std::string::npos;
}

void CPlayerDlg::cancelStill()
{
    if (!pauseAtFirstTime_) return;
    pauseAtFirstTime_ = false;
    if (MediaEngine* e = vlc()) e->setMute(false);
}

void CPlayerDlg::OnOptionsPlay()
{
    if (!mediaOpen()) return;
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
    double target = std::max(0.0, t - increment);
    transcript_.stamping.rewind += 1;
    transcript_.stamping.play += int((t - target) * 1000);
    follower_->jumpToPosition(target);
}

void CPlayerDlg::moveHighlightTo(int word)
{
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
        if (!display_->selectionBusy) moveHighlightTo(word);
        follower_->jumpToPosition(time / 1000.0);
        return;
    }
}

void CPlayerDlg::onViewDoubleClicked(std::int32_t offset)
{
    int word = display_->wordAtOffset(offset);
    if (word < 0) return;
    moveHighlightTo(word);
    follower_->leaveRegionOnUserMove();
    follower_->jumpToPosition(transcript_.words.wordTime[std::size_t(word)] / 1000.0);
    display_->centerSelection();
}

void CPlayerDlg::changeFirstSpokenLine()
{
    int word = display_->caretWord();
    if (word < 0) return;
    if (!prompt().askYesNo("Quillmark", kChangeFirstSpokenQuestion)) return;
    setFirstSpokenLine(transcript_, transcript_.lineOfWord(word));
    transcript_.firstSpokenWord = word;
    follower_->transcriptChanged();
    if (mediaOpen()) refreshSuppressRegions();
}

void CPlayerDlg::stampCaretLine()
{
    int word = display_->caretWord();
    if (word < 0) return;
    int line = follower_->lineOfWord(word, true);
    transcript_.lines.lineTime[std::size_t(line)] = Ms(follower_->transcriptTimeSeconds() * 1000);
    Ms duration = transcript_.media.mediaCount() > 0 ? transcript_.totalMediaDuration()
                                                      : (engine_ ? engine_->state().playerLengthMs.load() : 0);
    interpolateLineWords(transcript_, line, duration);
    timestampsModified = true;
    follower_->transcriptChanged();
    if (display_->options.showTimestamps) refreshSuppressRegions();
}

void CPlayerDlg::findInTranscript()
{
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
    media_->timeline()->setFiles({path}, {0});
    startStill();
    follower_->reset();
}

// Newly opened media plays, muted, until its first frame is up, then pauses:
// the picture shows and the media becomes seekable.
void CPlayerDlg::startStill()
{
    if (MediaEngine* e = vlc()) {
        e->setMute(true);
        pauseAtFirstTime_ = true;
    } else {
        engine_->state().pauseWhenPlaying = true;
    }
    engine_->playerPlay();
}

void CPlayerDlg::openTranscriptMedia()
{
    const MediaList& media = transcript_.media;
    if (!engine_ || media.mediaCount() == 0) return;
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
    display_->displayParsedText();
    colourClips();
    follower_->transcriptChanged();
    follower_->reset();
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
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease && e->type() != QEvent::ShortcutOverride)
        return QMainWindow::eventFilter(watched, e);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return QMainWindow::eventFilter(watched, e);
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Shift) {
        shiftHeld = e->type() != QEvent::KeyRelease;
        return false;
    }
    if (e->type() != QEvent::KeyPress) return false;
    if (isTextInput(widget)) return false;
    bool consumed = false;
    guarded("PreTranslateMessage", [&] { consumed = routeKey(key); });
    return consumed;
}

bool CPlayerDlg::routeKey(QKeyEvent* key)
{
    if (key->key() == Qt::Key_Escape) return true;  // Escape never closes the window
    if (isTextInput(QApplication::focusWidget())) return false;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Space && mods == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) {
        commands_.trigger("key.stampLine");
        return true;
    }
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    switch (key->key()) {
    case Qt::Key_P: commands_.trigger("play.play"); return true;
    case Qt::Key_F: commands_.trigger("play.jumpForwards"); return true;
    case Qt::Key_B: commands_.trigger("play.jumpBackwards"); return true;
    case Qt::Key_PageUp: commands_.trigger("play.pageUp"); return true;
    case Qt::Key_PageDown: commands_.trigger("play.pageDown"); return true;
    case Qt::Key_Equal:
    case Qt::Key_Plus: commands_.trigger("key.fontLarger"); return true;
    case Qt::Key_Minus: commands_.trigger("key.fontSmaller"); return true;
    case Qt::Key_X: commands_.trigger("key.switchFont"); return true;
    case Qt::Key_S: commands_.trigger("key.firstSpokenLine"); return true;
    case Qt::Key_Q: commands_.trigger("key.toggleColorQA"); return false;
    case Qt::Key_Period: return true;
    default: return false;
    }
}

}  // namespace qm::gui
