/*
 * Drops each character listed in removed from the clip name and keeps the rest in their order, so
 * "a/b" becomes "ab".
 */
#include "export/clip_file_names.h"

namespace qm {

std::string cleanClipFileName(std::string_view clipName)
{
    constexpr std::string_view removed = "\\/:*?<>|\"',";
    std::string name;
    name.reserve(clipName.size());
    for (char c : clipName) {
        if (removed.find(c) == std::string_view::npos)
            name.push_back(c);
    }
    return name;
}

}  // namespace qm
