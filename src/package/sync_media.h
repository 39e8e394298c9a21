#pragma once
/// Finding the media files a .sync package names. A package stores full paths,
/// usually from another computer or an older folder; each is looked for in
/// turn at the stored path, beside the package, one and two folders up, in the
/// folders of recently used files and where earlier media of the package were
/// found. When all fail the user is asked; a refused or cancelled choice keeps
/// the stored path. Only local files are ever tried: a stored URL is never
/// opened (a file of its name is looked for instead), and a relative stored
/// path means the package's folder, never the current folder; a missing URL
/// or relative name is kept as the local path where it was expected.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/user_prompt.h"

namespace qm {

/// One line of the sync log (without its line end).
using SyncLogLine = std::function<void(std::string_view)>;

class SyncMediaLocator {
public:
    /// prompt may be null: a file found nowhere then keeps its stored path.
    SyncMediaLocator(std::filesystem::path packagePath, std::vector<std::filesystem::path> recentFolders,
                     UserPrompt* prompt, SyncLogLine log);

    /// The path to use for a stored media path. `found` says whether a file
    /// exists there.
    struct Located {
        std::string path;
        bool found = false;
    };
    Located locate(const std::string& storedPath);

    /// Folders where media of this package were found or chosen, in order.
    const std::vector<std::filesystem::path>& foundFolders() const { return found_; }

private:
    void remember(const std::filesystem::path& folder);

    std::filesystem::path packageFolder_;
    std::vector<std::filesystem::path> recent_;
    UserPrompt* prompt_;
    SyncLogLine log_;
    std::vector<std::filesystem::path> found_;
};

}  // namespace qm
