/*
 * Fetches the service's file list through an UpdateSource and keeps the entries whose local file
 * does not match the listed digest. findUpdates chains the fetch and the comparison, and passes a
 * fetch error through unchanged.
 */
#include "updater/update_check.h"

#include "updater/file_digest.h"

namespace qm {

Result<std::vector<SERVER_FILE>> GetServerFileList(UpdateSource& source)
{
    auto text = source.fileListText();
    if (!text)
        return std::unexpected(text.error());
    return parseServerFileList(*text);
}

std::string updatingTitle(const std::string& baseTitle) { return baseTitle + " -- Updating Quillmark . . ."; }

bool fileDiffers(const SERVER_FILE& file, const std::filesystem::path& directory)
{
    // The strings must match exactly, so any difference in their text marks the file as changed.
    return localDigest(directory / file.name) != file.md5;
}

std::vector<SERVER_FILE> differingFiles(const std::vector<SERVER_FILE>& list, const std::filesystem::path& directory)
{
    std::vector<SERVER_FILE> differing;
    for (const SERVER_FILE& file : list)
        if (fileDiffers(file, directory))
            differing.push_back(file);
    return differing;
}

Result<std::vector<SERVER_FILE>> findUpdates(UpdateSource& source, const std::filesystem::path& directory)
{
    auto list = GetServerFileList(source);
    if (!list)
        return std::unexpected(list.error());
    return differingFiles(*list, directory);
}

}  // namespace qm
