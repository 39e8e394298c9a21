#pragma once
/// Progress of long work (loading, whole-transcript passes, exports). The GUI
/// shows it in its loading window; the CLI and tests may ignore it.
#include <string>

namespace qm {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    /// A new stage with its caption, e.g. "Parsing XML File".
    virtual void setCaption(const std::string& caption) = 0;
    /// Position within the current stage, 0..total.
    virtual void setProgress(long long done, long long total) = 0;
    /// True when the user asked to stop; long work checks it between steps.
    virtual bool cancelled() const { return false; }
};

/// A sink that shows nothing.
class NullProgress final : public ProgressSink {
public:
    void setCaption(const std::string&) override {}
    void setProgress(long long, long long) override {}
};

/// The shared do-nothing sink, for callers that have none.
ProgressSink& noProgress();

}  // namespace qm
