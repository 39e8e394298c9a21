// libFuzzer target: the VID reader on arbitrary bytes, applied to a small PTF
// transcript. The first two bytes choose how many pages and lines it has.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "transcript/ptf_format.h"
#include "transcript/vid_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int lines = data[0] % 64;
    const int pageLength = 1 + data[1] % 30;
    std::string ptf = "pagelen=" + std::to_string(pageLength) + "\nbegin=Text\n";
    for (int k = 0; k < lines; ++k) {
        ptf += std::to_string(k) + "=word" + std::to_string(k) + " and more\n";
        if ((k + 1) % pageLength == 0)
            ptf += "fmt=pb\n";
    }
    qm::Transcript t;
    if (!qm::parsePTFBytes(t, ptf))
        return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    qm::VidFile vid = qm::parseVidBytes(bytes, qm::vidPageCount(t));
    qm::applyVid(t, vid, "/fuzz");
    // Whatever was read must write out again.
    (void)qm::vidBytes(t, qm::ptfLines(t));
    return 0;
}
