#pragma once
/// Where the program and its user data live, following the XDG base directories.
#include <filesystem>
#include <string>
#include <vector>

namespace qm {

/// Folder of the running executable.
std::filesystem::path programDirectory();

/// XDG_CONFIG_HOME, or ~/.config.
std::filesystem::path xdgConfigHome();
/// XDG_CONFIG_DIRS, or /etc/xdg.
std::vector<std::filesystem::path> xdgConfigDirs();
/// The user's documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs, or ~/Documents.
std::filesystem::path xdgDocumentsDir();

/// Documents + "/Vantrel/Quillmark", created when missing. Logs and the clip
/// change log live here.
std::filesystem::path userDataFolder();

std::filesystem::path crashLogPath();  ///< "new_crash_log.txt" in userDataFolder
std::filesystem::path syncLogPath();   ///< "sync_log.txt" in userDataFolder
std::filesystem::path debugLogPath();  ///< "debug.txt" in userDataFolder

/// File name of a path stored by any platform: split at both '\' and '/'.
std::string fileNameOfStoredPath(const std::string& stored);

}  // namespace qm
