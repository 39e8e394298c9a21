#pragma once
/// The update list and files from the web service: "/download_quillmark_new.php"
/// with "&file=list" for the list and "&file=" + name for a file.
#include "updater/update_source.h"

namespace qm {

inline constexpr const char* kUpdateScript = "/download_quillmark_new.php";

class ServiceUpdateSource : public UpdateSource {
public:
    Result<std::string> fileListText() override;
    Status download(const SERVER_FILE& file, const std::filesystem::path& target, const DownloadProgress& progress,
                    const std::atomic<bool>* cancel = nullptr) override;
};

}  // namespace qm
