// libFuzzer target: the Deposition XML reader, the load's finishing pass and
// the writer on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transcript/deposition_xml_reader.h"
#include "transcript/deposition_xml_writer.h"
#include "transcript/transcript_loading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    qm::Transcript t;
    qm::MediaLocator locator;  // no prompt; no recent folders, so no disk lookups beyond the name
    locator.setRecentFolders({});
    qm::XmlReadOptions options;
    options.locator = &locator;
    (void)qm::parseManualStampingInfoText(bytes);
    if (!qm::parseDepositionXml(t, bytes, options))
        return 0;
    qm::finishLoadTranscript(t);
    std::size_t written = 0;
    qm::writeDepositionXml(t, {}, [&](std::string_view piece) { written += piece.size(); });
    return 0;
}
