// libFuzzer target: the plain-text transcript reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transcript/text_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first byte picks the line length, so cutting is exercised at many widths.
    int lineLength = size > 0 ? int(data[0] % 90) : 0;
    qm::Transcript t;
    (void)qm::parseTextBytes(t, bytes, qm::TextImportOptions{lineLength});
    return 0;
}
