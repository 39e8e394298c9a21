/*
 * Builds short media files for tests by running ffmpeg through the shell. The input is a 440 Hz
 * sine of the given length, and the encoder and container are chosen by the path's extension. An
 * unknown extension or a failed command throws std::runtime_error.
 */
#include "playback/test_media.h"

#include <cstdlib>
#include <stdexcept>

namespace qm::test {

void makeTone(const std::filesystem::path& path, double seconds)
{
    const std::string ext = path.extension().string();
    const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds);
    std::string codec;
    if (ext == ".mp3")
        codec = "-c:a libmp3lame -b:a 64k";
    else if (ext == ".aac")
        codec = "-c:a aac -b:a 64k -f adts";
    else if (ext == ".wav")
        codec = "-c:a pcm_s16le";
    else if (ext == ".mp4")
        codec = "-f lavfi -i testsrc=size=96x64:rate=10:duration=" + std::to_string(seconds) +
                " -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest";
    else
        throw std::runtime_error("no recipe for " + ext);
    // The paths of these tests hold no single quotes.
    const std::string command = "ffmpeg -nostdin -v error -y " + tone + " " + codec + " '" + path.string() + "'";
    // A non-zero status from the shell or ffmpeg throws, with the full command in the message.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("ffmpeg failed: " + command);
}

}  // namespace qm::test
