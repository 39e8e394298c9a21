#pragma once
/// What the timestamp commands need from the window and the media around
/// them. The core never touches a widget or the media engine itself: the GUI
/// implements these, tests and the CLI use the quiet defaults or small fakes.
#include <string_view>

#include "support/error.h"
#include "transcript/transcript.h"

namespace qm {

/// The transcript view and the main window's switches, as the timestamp
/// commands see them. Every call comes on the main thread.
class TimestampHost {
public:
    virtual ~TimestampHost() = default;
    /// Rebuild the whole view from the model.
    virtual void redisplay() {}
    /// Redraw one line after its time or playback character changed.
    virtual void redrawLine(int /*line*/) {}
    /// Select a line in the view.
    virtual void selectLine(int /*line*/) {}
    /// Scroll so the line shows at the top of the view and move the highlight there.
    virtual void showLineAtTop(int /*line*/) {}
    /// Whether the view shows line timestamps.
    virtual bool timestampsShown() const { return false; }
    /// The toolbar button that saves manual stamps follows timestampsModified.
    virtual void setSaveStampsEnabled(bool /*enabled*/) {}
    /// The menu command that switches manual proofing on or off.
    virtual void toggleManualProofing() {}
    /// Reloads the transcript from its file after the file was patched.
    virtual Status reloadTranscript() { return {}; }
    /// A named step of a command, for the logs ("setTimestampLine").
    virtual void logStep(std::string_view /*step*/) {}
};

/// The media engine as the timestamp commands use it. Positions are seconds
/// on the joined media timeline, as the engine reports them.
class PlaybackControl {
public:
    virtual ~PlaybackControl() = default;
    virtual double positionSeconds() const = 0;
    virtual void seekSeconds(double seconds) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    /// Plays from start to end (ms) and stops; the host calls
    /// TimestampEditor::playbackStopped() when it stops.
    virtual void playRegion(Ms start, Ms end) = 0;
};

/// A host that shows nothing and logs nothing.
TimestampHost& quietHost();

}  // namespace qm
