// libFuzzer target: the package container reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "package/zip_container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A small limit keeps the fuzzer from spending its time on huge inflations.
    (void)qm::readFirstZipEntry(bytes, "lanternkeystones207", 1u << 20);
    return 0;
}
