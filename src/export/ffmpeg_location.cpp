/*
 * Searches for an executable ffmpeg in a fixed order and, failing that, asks the user and
 * remembers the choice. findFfmpeg takes every input from an FfmpegSearch, so it can be checked
 * without the real system; locateFfmpeg fills that value from the registry, the program directory
 * and PATH.
 */
#include "export/ffmpeg_location.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "settings/preferences.h"
#include "support/paths.h"
#include "support/registry.h"
#include "support/user_prompt.h"

namespace qm {
namespace fs = std::filesystem;

namespace {

bool isExecutableFile(const fs::path& path)
{
    std::error_code ec;
    // A candidate must be a regular file, after following links, that this process may execute; an
    // empty path never qualifies.
    return !path.empty() && fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

fs::path absoluteOf(const fs::path& path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    // When no absolute path can be made, the path is returned as given.
    return ec ? path : absolute.lexically_normal();
}

}  // namespace

std::string ffmpegRegistryPath() { return ProductKey + "\\ffmpeg"; }

std::optional<fs::path> findFfmpeg(const FfmpegSearch& search)
{
    if (isExecutableFile(search.registryValue))
        return absoluteOf(search.registryValue);
    if (!search.programDirectory.empty() && isExecutableFile(search.programDirectory / "ffmpeg"))
        return absoluteOf(search.programDirectory / "ffmpeg");
    std::string_view rest = search.pathVariable;
    while (!rest.empty()) {
        // The last entry has no colon after it, so find gives npos and the rest becomes empty.
        // Example: "/usr/bin::/opt" tries /usr/bin, skips the empty entry, then tries /opt.
        std::size_t colon = rest.find(':');
        std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // An empty entry means the current directory, which is no place to run tools from.
        if (!folder.empty() && isExecutableFile(fs::path(folder) / "ffmpeg"))
            return absoluteOf(fs::path(folder) / "ffmpeg");
    }
    return std::nullopt;
}

Result<fs::path> locateFfmpeg(UserPrompt* prompt)
{
    FfmpegSearch search;
    search.registryValue = ReadRegistryValue(ffmpegRegistryPath());
    search.programDirectory = programDirectory();
    if (const char* path = std::getenv("PATH"))
        search.pathVariable = path;
    if (auto found = findFfmpeg(search))
        return *found;
    if (prompt) {
        // A chosen file that is not executable ends in the same failure as no choice; only an
        // accepted choice is written to the registry, as an absolute path.
        if (auto chosen = prompt->locateFile(kFindFfmpegTitle, kFindFfmpegFilter); chosen && isExecutableFile(*chosen)) {
            fs::path absolute = absoluteOf(*chosen);
            WriteRegistryValue(ffmpegRegistryPath(), absolute.string());
            return absolute;
        }
    }
    return fail(kNoFfmpegMessage);
}

}  // namespace qm
