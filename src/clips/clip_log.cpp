/*
 * Writes the clip change log. write prefixes each text with a local time stamp to the millisecond
 * and ": ", then appends it to the chosen file. The registry check in enabled() is separate, so
 * callers ask it before each write.
 */
#include "clips/clip_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "settings/preferences.h"
#include "support/logs.h"
#include "support/paths.h"
#include "support/registry.h"

namespace qm {

bool ClipChangeLog::enabled() const { return ReadRegistryValue(ProductKey + "\\LogClipChanges") == "1"; }

std::filesystem::path ClipChangeLog::path() const
{
    // An empty path_ from the default constructor means the user data folder's file, looked up
    // again on every call.
    return path_.empty() ? userDataFolder() / "clip_modify_log.txt" : path_;
}

void ClipChangeLog::write(std::string_view text)
{
    std::string line = clipLogTimestamp();
    line += ": ";
    line += text;
    AppendToFile(line, path());
}

std::string clipLogTimestamp()
{
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The part below one second, added to the seconds-resolution local time that localtime_r fills
    // in.
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(millis));
    return buf;
}

}  // namespace qm
