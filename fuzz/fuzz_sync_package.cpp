// libFuzzer target: the whole .sync reader on archive bytes, decrypting,
// inflating and parsing within the limits of a package. Run with a memory
// limit (run.sh gives -rss_limit_mb=512): an archive that claims or inflates
// to more than a package holds must be refused, not allocated.
// The first byte chooses what the rest is: the archive itself, or a records
// text that is first packed as the writer packs it (so that the parser is
// reached through the real inflate and decryption, not only through damage).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "package/sync_package.h"
#include "package/zip_container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string archive;
    if (data[0] & 1) {
        auto packed = qm::makeEncryptedZip(qm::kSyncEntryName, rest, "lanternkeystones207", 1);
        if (!packed)
            return 0;
        archive = std::move(*packed);
    } else {
        archive.assign(rest);
    }
    qm::SyncReadOptions options;
    options.logPath = std::filesystem::path();  // no log
    options.recentFolders = std::vector<std::filesystem::path>{};
    qm::Transcript transcript;
    qm::ClipTable clips(transcript);
    qm::SuppressedRegions regions;
    qm::ViewSettings view;
    qm::WorkingSet set{transcript, clips, regions, view};
    (void)qm::readSyncPackageBytes(archive, "/nonexistent/fuzz.sync", set, options);
    return 0;
}
