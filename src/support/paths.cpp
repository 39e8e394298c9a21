/*
 * Finds the folders the program uses: the executable's folder, the XDG configuration folders, and
 * the user's documents folder with a fixed data folder inside it that holds the log files.
 * Environment variables are read again on every call, and empty values count as unset. Each lookup
 * falls back to a fixed default when nothing usable is found.
 */
#include "support/paths.h"

#include <cstdlib>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace qm {
namespace fs = std::filesystem;

namespace {

fs::path homeDir()
{
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to /tmp.
    return fs::path(home && *home ? home : "/tmp");
}

std::string envOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

}  // namespace

fs::path programDirectory()
{
    std::error_code ec;
    // Reads the /proc link to the running executable; when it cannot be read, the current working
    // folder is used.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
}

fs::path xdgConfigHome() { return fs::path(envOr("XDG_CONFIG_HOME", (homeDir() / ".config").string())); }

std::vector<fs::path> xdgConfigDirs()
{
    std::string list = envOr("XDG_CONFIG_DIRS", "/etc/xdg");
    std::vector<fs::path> dirs;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t colon = list.find(':', start);
        // Example: "/a::/b:" gives /a and /b, because empty parts between colons are skipped.
        std::string part = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!part.empty())
            dirs.emplace_back(part);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    if (dirs.empty())
        dirs.emplace_back("/etc/xdg");
    return dirs;
}

fs::path xdgDocumentsDir()
{
    if (const char* v = std::getenv("XDG_DOCUMENTS_DIR"); v && *v)
        return fs::path(v);
    // user-dirs.dirs holds lines such as XDG_DOCUMENTS_DIR="$HOME/Documents".
    std::ifstream in(xdgConfigHome() / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        // With HOME=/home/u, a quoted "$HOME/Docs" becomes /home/u/Docs. A value naming the home
        // folder itself is skipped, and the search goes on.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
            value = homeDir().string() + value.substr(5);
        if (!value.empty() && value != homeDir().string() && value != homeDir().string() + "/")
            return fs::path(value);
    }
    return homeDir() / "Documents";
}

fs::path userDataFolder()
{
    fs::path dir = xdgDocumentsDir() / "Vantrel" / "Quillmark";
    std::error_code ec;
    // Creation errors are ignored, so the returned folder may not exist.
    fs::create_directories(dir, ec);
    return dir;
}

fs::path crashLogPath() { return userDataFolder() / "new_crash_log.txt"; }
fs::path syncLogPath() { return userDataFolder() / "sync_log.txt"; }
fs::path debugLogPath() { return userDataFolder() / "debug.txt"; }

std::string fileNameOfStoredPath(const std::string& stored)
{
    // Both separators count, so C:\a\b.txt and /a/b.txt both give b.txt.
    std::size_t cut = stored.find_last_of("\\/");
    return cut == std::string::npos ? stored : stored.substr(cut + 1);
}

}  // namespace qm
