// libFuzzer target: the PTF reader on arbitrary bytes, and the writer and
// reader again on what it read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transcript/ptf_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    qm::Transcript t;
    if (!qm::parsePTFBytes(t, bytes))
        return 0;
    qm::Transcript again;
    (void)qm::parsePTFBytes(again, qm::ptfText(t, "fuzz"));
    return 0;
}
