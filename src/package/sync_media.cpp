/*
 * Turns a media path stored in a package into a local file path. It tries candidate locations in a
 * fixed order, then asks the user, and otherwise falls back to the expected local path. The
 * constructor fixes the package folder once. `locate` builds its candidates from that folder, the
 * recent folders and every folder where an earlier medium was found or chosen, so later media of
 * the same package are looked for where earlier ones turned up. Each step is written through the
 * log callback.
 */
#include "package/sync_media.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "playback/media_player.h"
#include "support/paths.h"
#include "transcript/media_locator.h"

namespace fs = std::filesystem;

namespace qm {

namespace {

// True only for an existing regular file: an empty path or a filesystem error counts as no file,
// and nothing throws.
bool isFile(const fs::path& p)
{
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

}  // namespace

SyncMediaLocator::SyncMediaLocator(fs::path packagePath, std::vector<fs::path> recentFolders, UserPrompt* prompt,
                                   SyncLogLine log)
    : recent_(std::move(recentFolders)), prompt_(prompt), log_(std::move(log))
{
    std::error_code ec;
    fs::path absolute = fs::absolute(packagePath, ec);
    // When `absolute` fails, the path as given is used, so a relative package path then gives a
    // relative folder.
    packageFolder_ = (ec ? packagePath : absolute).parent_path();
}

void SyncMediaLocator::remember(const fs::path& folder)
{
    // Duplicates are skipped so the candidate list does not grow with each medium found, and the
    // order of first discovery is kept.
    if (!folder.empty() && std::find(found_.begin(), found_.end(), folder) == found_.end())
        found_.push_back(folder);
}

SyncMediaLocator::Located SyncMediaLocator::locate(const std::string& storedPath)
{
    log_("Found media name: " + storedPath);
    const std::string name = fileNameOfStoredPath(storedPath);

    // Only local files are opened: a URL is never tried, and a relative path
    // means the package's folder, never the current one.
    const bool url = isUrlReference(storedPath);
    const bool windows = isWindowsAbsolutePath(storedPath);  // only a name here
    // `/` with an absolute right side replaces the left, so an absolute POSIX path stays as
    // stored, while "clips/a.mp4" with the package in /p becomes /p/clips/a.mp4.
    const fs::path stored = url || windows ? fs::path() : packageFolder_ / fs::path(storedPath);
    std::vector<fs::path> candidates;
    // An empty name or a dot entry would name a folder, so no candidate is tried and the prompt
    // follows.
    if (!name.empty() && name != "." && name != "..") {
        const fs::path besidePackage = packageFolder_ / name;
        // Left out when it equals the beside-package path, so that file is checked once.
        if (!stored.empty() && stored != besidePackage)
            candidates.push_back(stored);
        candidates.push_back(besidePackage);
        fs::path up = packageFolder_.parent_path();
        candidates.push_back(up / name);
        // Near the root the parent of "/" is "/" itself, so these can repeat a path, which is then
        // just checked again.
        candidates.push_back(up.parent_path() / name);
        for (const fs::path& folder : recent_)
            candidates.push_back(folder / name);
        for (const fs::path& folder : found_)
            candidates.push_back(folder / name);
    }
    // The first existing file wins, so the push order above is the search priority.
    for (const fs::path& candidate : candidates) {
        if (isFile(candidate)) {
            log_("Located media file: " + candidate.string());
            remember(candidate.parent_path());
            return {candidate.string(), true};
        }
    }

    log_("Media file not found, prompting user for location");
    if (prompt_) {
        auto chosen = prompt_->locateFile("PLEASE LOCATE:   " + name + "   to view video in playback",
                                          "Media Files|" + mediaFilePatterns() + "|All files|*.*||");
        if (chosen && isFile(*chosen) && isMediaFile(chosen->string())) {
            log_("Located media file: " + chosen->string());
            remember(chosen->parent_path());
            return {chosen->string(), true};
        }
        // Only a non-media choice is logged; a cancel or a missing media file falls through
        // silently.
        if (chosen && !isMediaFile(chosen->string()))
            log_("User specified non-media file ( " + chosen->string() + "), reverting to: " + storedPath);
    }
    return {missingMediaPath(storedPath, packageFolder_), false};
}

}  // namespace qm
