/*
 * Parses the service's update list into name and digest entries, keeping only names that stay
 * inside the program folder, which is checked component by component.
 */
#include "updater/server_file_list.h"

namespace qm {

bool isSafeServerFileName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // The <= lets a trailing slash yield a last, empty component, so "a/" and "a//b" are both
    // rejected.
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return true;
}

std::vector<SERVER_FILE> parseServerFileList(std::string_view answer)
{
    std::vector<SERVER_FILE> files;
    std::size_t start = 0;
    while (start < answer.size()) {
        std::size_t end = answer.find('\n', start);
        std::string_view line = answer.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? answer.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Splitting at the last space lets names hold blanks: "My File.txt abc1" gives the name
        // "My File.txt".
        std::size_t space = line.rfind(' ');
        // Empty lines, lines without a space and lines ending in a space are skipped.
        if (space == std::string_view::npos || space + 1 == line.size())
            continue;
        SERVER_FILE file{std::string(line.substr(0, space)), std::string(line.substr(space + 1))};
        if (isSafeServerFileName(file.name))
            files.push_back(std::move(file));
    }
    return files;
}

}  // namespace qm
