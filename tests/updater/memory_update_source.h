#pragma once
// An update source that serves a list and files from memory, and can cut a
// download short or fail it, for deterministic tests of the updater.
#include <map>
#include <thread>
#include <string>

#include "support/file_io.h"
#include "updater/update_source.h"

namespace qm::test {

class MemoryUpdateSource : public UpdateSource {
public:
    std::string listText;
    bool reachable = true;
    std::map<std::string, std::string> files;   ///< name -> bytes served
    std::map<std::string, std::size_t> cutAt;   ///< name -> bytes served before the connection drops
    std::vector<std::string> downloaded;        ///< names requested, in order

    Result<std::string> fileListText() override
    {
        if (!reachable)
            return fail("Could not connect to the service");
        return listText;
    }

    /// Holds each download until it is cancelled, as a stalled transfer does.
    bool stall = false;

    Status download(const SERVER_FILE& file, const std::filesystem::path& target, const DownloadProgress& progress,
                    const std::atomic<bool>* cancel = nullptr) override
    {
        if (stall) {
            while (!(cancel && *cancel))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return fail("stopped by the user");
        }
        downloaded.push_back(file.name);
        auto it = files.find(file.name);
        if (it == files.end())
            return fail("DNE: " + file.name);
        std::string bytes = it->second;
        if (auto cut = cutAt.find(file.name); cut != cutAt.end())
            bytes.resize(std::min(bytes.size(), cut->second));
        // Written in place, block by block, as a transfer does.
        std::FILE* out = std::fopen(target.c_str(), "wb");
        if (!out)
            return fail("Cannot open " + target.string());
        for (std::size_t at = 0; at < bytes.size(); at += 4096) {
            std::size_t n = std::min<std::size_t>(4096, bytes.size() - at);
            std::fwrite(bytes.data() + at, 1, n, out);
            if (progress)
                progress(at + n);
        }
        std::fclose(out);
        return {};
    }
};

}  // namespace qm::test
