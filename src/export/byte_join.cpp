/*
 * Concatenates files byte for byte into one output. Each failure is returned as a Status, and once
 * the output exists, any failure deletes what was written of it.
 */
#include "export/byte_join.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace qm {

namespace {

// Reads errno as it is at that moment, whatever call last set it, and falls back to "unknown
// error" when it is 0.
std::string errnoText()
{
    return errno != 0 ? std::string(std::strerror(errno)) : std::string("unknown error");
}

}  // namespace

Status joinFilesByBytes(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& output)
{
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out)
        return fail("Could not create the joined file: " + errnoText(), output.string());

    // Closes the stream before removing the file. A failed removal is ignored, so the error passed
    // in is the one returned.
    auto abandon = [&](Error error) -> Status {
        out.close();
        std::error_code ignored;
        std::filesystem::remove(output, ignored);
        return std::unexpected(std::move(error));
    };

    std::array<char, kJoinBlockBytes> block;
    for (const std::filesystem::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        if (!in)
            return abandon(Error{"Could not open a piece to join: " + errnoText(), input.string(), 0});
        // The last short read sets failbit but still has a gcount above 0, so that tail is written
        // before the loop ends.
        while (in) {
            in.read(block.data(), std::streamsize(block.size()));
            std::streamsize got = in.gcount();
            if (got > 0 && !out.write(block.data(), got))
                return abandon(Error{"Could not write the joined file: " + errnoText(), output.string(), 0});
        }
        // bad() separates a real read error from the eof and fail state of a normal end.
        if (in.bad())
            return abandon(Error{"Could not read a piece to join: " + errnoText(), input.string(), 0});
    }
    // Flushes so that a failed write of the buffered bytes shows up before success is returned.
    out.flush();
    if (!out)
        return abandon(Error{"Could not write the joined file: " + errnoText(), output.string(), 0});
    return {};
}

}  // namespace qm
