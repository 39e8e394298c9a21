// libFuzzer target: the .sync reader on arbitrary entry text (what comes out of
// the archive once it is decrypted and inflated), then the writer and reader
// again on what it read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "package/sync_package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    qm::SyncReadOptions options;
    options.logPath = std::filesystem::path();  // no log
    options.recentFolders = std::vector<std::filesystem::path>{};

    qm::Transcript transcript;
    qm::ClipTable clips(transcript);
    qm::SuppressedRegions regions;
    qm::ViewSettings view;
    qm::WorkingSet set{transcript, clips, regions, view};
    if (!qm::loadSyncRecords(text, "/nonexistent/fuzz.sync", set, options))
        return 0;

    const std::string again = qm::syncRecordsText(set);
    qm::Transcript transcript2;
    qm::ClipTable clips2(transcript2);
    qm::SuppressedRegions regions2;
    qm::ViewSettings view2;
    qm::WorkingSet set2{transcript2, clips2, regions2, view2};
    (void)qm::loadSyncRecords(again, "/nonexistent/fuzz.sync", set2, options);
    return 0;
}
