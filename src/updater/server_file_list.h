#pragma once
/// The service's list of program files: one "NAME DIGEST" line per file.
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// One line of the service's list.
struct SERVER_FILE {
    std::string name;  ///< file name relative to the program directory
    std::string md5;   ///< the file's MD5 digest as the service wrote it

    bool operator==(const SERVER_FILE&) const = default;
};

/// Splits the list answer into entries: lines end in "\r\n" (a bare "\n" too),
/// each is split at its last space into name and digest; lines with an empty
/// digest part, and names that could leave the program directory (see
/// isSafeServerFileName), are skipped.
std::vector<SERVER_FILE> parseServerFileList(std::string_view answer);

/// A name the updater may write: relative, no "." or ".." component, no empty
/// component, no NUL. The list comes from the network and must not name
/// /etc/passwd or ../../.bashrc.
bool isSafeServerFileName(std::string_view name);

}  // namespace qm
