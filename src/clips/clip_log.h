#pragma once
/// The clip change log: one line per clip selection and slider move, appended
/// to "clip_modify_log.txt" in the user data folder while the ProductKey value
/// "LogClipChanges" is "1".
#include <filesystem>
#include <string>
#include <string_view>

#include "transcript/transcript.h"

namespace qm {

class ClipChangeLog {
public:
    /// Logs to userDataFolder()/"clip_modify_log.txt".
    ClipChangeLog() = default;
    /// Logs to another file (tests, portable use).
    explicit ClipChangeLog(std::filesystem::path path) : path_(std::move(path)) {}
    virtual ~ClipChangeLog() = default;

    /// Whether "LogClipChanges" under ProductKey is "1"; read on every entry so
    /// that a change takes effect at once.
    virtual bool enabled() const;
    /// Appends the time stamp, ": " and the text (which carries its own "\r\n").
    void write(std::string_view text);

    std::filesystem::path path() const;

private:
    std::filesystem::path path_;
};

/// Local date and time as "2024-03-05 14:02:03.045".
std::string clipLogTimestamp();

}  // namespace qm
