/*
 * Resolves the media names stored in a transcript to files on this computer. Free functions
 * classify stored references (URL-like or Windows-absolute), build the dialog patterns from one
 * extension list, and gather recently used folders from the recent-transcripts list and the
 * desktop's recently-used.xbel. MediaLocator::locate tries candidate folders in a fixed order and
 * asks the UserPrompt only last. Every folder where a file turns up is kept in foundFolders_ until
 * reset.
 */
#include "transcript/media_locator.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "settings/recent_transcripts.h"
#include "support/file_io.h"
#include "support/paths.h"
#include "support/registry.h"
#include "support/text_encoding.h"

namespace fs = std::filesystem;

namespace qm {

namespace {

// The recently-used list can be large; a few hundred folders are plenty.
constexpr std::size_t kMaxRecentFolders = 200;

bool isFile(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

fs::path xdgDataHome()
{
    // An unset or empty XDG_DATA_HOME falls back to HOME/.local/share. Without HOME, the relative
    // path .local/share is used.
    if (const char* v = std::getenv("XDG_DATA_HOME"); v && *v)
        return v;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "") / ".local" / "share";
}

void addFolder(std::vector<fs::path>& folders, const fs::path& folder)
{
    // Keeps first-seen order and drops repeats. Once 200 folders are held, later ones are ignored,
    // so the earlier sources win.
    if (folder.empty() || folders.size() >= kMaxRecentFolders)
        return;
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
        folders.push_back(folder);
}

}  // namespace

const std::vector<std::string>& mediaExtensions()
{
    static const std::vector<std::string> list = {"mpg", "mpeg", "mov", "wmv", "asf", "mp3", "wav",
                                                  "avi", "vob", "mp2", "wma", "m4a", "mpeg1", "mp4",
                                                  "m4v", "aiff", "mod", "m4ts", "aac", "mts", "m2t"};
    return list;
}

std::string mediaFilePatterns()
{
    std::string patterns;
    for (const std::string& e : mediaExtensions()) {
        if (!patterns.empty())
            patterns += ';';
        patterns += "*.";
        patterns += e;
    }
    return patterns;
}

std::vector<fs::path> recentFileFolders()
{
    std::vector<fs::path> folders;
    for (const std::string& stored : recentTranscripts())
        if (!stored.empty())
            addFolder(folders, fs::path(stored).parent_path());
    // The desktop's list: bookmarks whose href is a file URL, newest last.
    auto xbel = readFileBytes(xdgDataHome() / "recently-used.xbel", 16u << 20);
    // When the file cannot be read, only the recent-transcript folders are returned.
    if (xbel) {
        std::vector<fs::path> desktop;
        std::string_view text = *xbel;
        const std::string_view marker = "href=\"file://";
        // Each href value runs from the marker to the next quote and is percent-decoded before its
        // folder is taken. Scanning resumes at that quote, and a value with no closing quote ends
        // the scan.
        for (std::size_t pos = text.find(marker); pos != std::string_view::npos; pos = text.find(marker, pos)) {
            pos += marker.size();
            std::size_t end = text.find('"', pos);
            if (end == std::string_view::npos)
                break;
            desktop.push_back(fs::path(percentDecode(text.substr(pos, end - pos))).parent_path());
            pos = end;
        }
        // Walked backwards so that the newest bookmark, written last, is added first.
        for (auto it = desktop.rbegin(); it != desktop.rend(); ++it)
            addFolder(folders, *it);
    }
    return folders;
}

bool isUrlReference(std::string_view stored)
{
    // A scheme of two or more characters and a colon; "C:\\..." is a drive.
    std::size_t i = 0;
    while (i < stored.size() && (std::isalnum(static_cast<unsigned char>(stored[i])) || stored[i] == '+' ||
                                 stored[i] == '-' || stored[i] == '.'))
        ++i;
    // The scheme must begin with a letter and be at least two characters long. "rtsp:x" stops at i
    // = 4 on a colon and counts as a URL. "C:\\a.mpg" stops at i = 1 and does not.
    return i >= 2 && i < stored.size() && stored[i] == ':' && std::isalpha(static_cast<unsigned char>(stored[0]));
}

bool isWindowsAbsolutePath(std::string_view stored)
{
    return (stored.size() >= 3 && std::isalpha(static_cast<unsigned char>(stored[0])) && stored[1] == ':' &&
            (stored[2] == '\\' || stored[2] == '/')) ||
           stored.starts_with("\\\\");
}

std::string missingMediaPath(const std::string& stored, const fs::path& folder)
{
    // Both kinds of absolute path are kept as written. Anything else is re-rooted: its file name
    // is joined to folder.
    if (isWindowsAbsolutePath(stored) || (!isUrlReference(stored) && fs::path(stored).is_absolute()))
        return stored;
    std::string name = fileNameOfStoredPath(stored);
    // An empty, "." or ".." name would name the folder itself, so a fixed placeholder name is
    // joined instead.
    if (name.empty() || name == "." || name == "..")
        name = "missing media";
    return (folder / name).string();
}

MediaLocator::MediaLocator(UserPrompt* prompt) : prompt_(prompt) {}

void MediaLocator::setRecentFolders(std::vector<fs::path> folders) { recent_ = std::move(folders); }

std::optional<fs::path> MediaLocator::locate(std::string_view storedName, const fs::path& transcriptPath)
{
    const std::string name = fileNameOfStoredPath(std::string(storedName));
    // Such a name would make every candidate a folder, so nothing is searched.
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    auto tryFolder = [&](const fs::path& folder) -> std::optional<fs::path> {
        fs::path candidate = folder / name;
        if (!isFile(candidate))
            return std::nullopt;
        // The next media of this transcript are looked for here as well.
        if (std::find(foundFolders_.begin(), foundFolders_.end(), folder) == foundFolders_.end())
            foundFolders_.push_back(folder);
        return candidate;
    };

    std::error_code ec;
    // A relative transcript path is made absolute against the current folder. If there is no path,
    // or that fails, the search starts with the recent folders.
    fs::path folder = transcriptPath.empty() ? fs::path() : fs::absolute(transcriptPath, ec).parent_path();
    if (!folder.empty()) {
        if (auto found = tryFolder(folder))
            return found;
        // When the transcript's folder has this one name, its parent is tried as well.
        if (folder.filename() == "Vantrel")
            if (auto found = tryFolder(folder.parent_path()))
                return found;
    }
    // Filled on first need unless setRecentFolders already set it, then kept for the locator's
    // lifetime.
    if (!recent_)
        recent_ = recentFileFolders();
    for (const fs::path& recent : *recent_)
        if (auto found = tryFolder(recent))
            return found;
    // tryFolder adds each folder where it finds a file, so a folder that held one media file of
    // this transcript is searched for the next ones.
    for (const fs::path& earlier : foundFolders_)
        if (auto found = tryFolder(earlier))
            return found;
    if (prompt_) {
        auto chosen = prompt_->locateFile("PLEASE LOCATE:   " + name + "   to view video in playback",
                                          "Media Files|" + mediaFilePatterns() + "|All files|*.*||");
        // A chosen path that is not a regular file is treated like a cancel. A real file records
        // its folder for later media.
        if (chosen && isFile(*chosen)) {
            addFolder(foundFolders_, chosen->parent_path());
            return *chosen;
        }
    }
    return std::nullopt;
}

}  // namespace qm
