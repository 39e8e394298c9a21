#pragma once
/// Where the update list and the program files come from. The program uses the
/// web service (ServiceUpdateSource); tests may put a local folder beside it.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "support/error.h"
#include "updater/server_file_list.h"

namespace qm {

/// Called after each received block with the bytes of the file so far. May be
/// called on the downloading thread.
using DownloadProgress = std::function<void(std::uint64_t bytesSoFar)>;

class UpdateSource {
public:
    virtual ~UpdateSource() = default;
    /// The list answer; an error when the service cannot be reached.
    virtual Result<std::string> fileListText() = 0;
    /// Writes the file's bytes into `target` (created or truncated). A
    /// transfer that ends early may still return success: callers check the
    /// digest. The transfer ends soon after `*cancel` turns true (an error).
    virtual Status download(const SERVER_FILE& file, const std::filesystem::path& target,
                            const DownloadProgress& progress, const std::atomic<bool>* cancel = nullptr) = 0;
};

/// GetServerFileList: the parsed list; an error when the service cannot be reached.
Result<std::vector<SERVER_FILE>> GetServerFileList(UpdateSource& source);

}  // namespace qm
