#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaly::test {

// Runs a shell command and gives its standard output; its exit status goes to `status`.
std::string RunCommand(const std::string& command, int* status = nullptr);

// The first video stream of a file as ffprobe reads it (frames counted by decoding them all).
struct VideoProbe {
    bool ok = false;    // ffprobe read the file
    std::string format; // the container, as ffprobe names it ("avi", "gif", "apng")
    std::string codec;
    std::string pix_fmt;
    int width = 0;
    int height = 0;
    int frames = 0;
    std::string rate;     // r_frame_rate
    std::string avg_rate; // avg_frame_rate
    double duration = 0;  // seconds, of the stream or else the file
    std::string error;    // what ffprobe said when it failed
};
VideoProbe ProbeVideo(const std::filesystem::path& file);

// When each frame of the first video stream starts, in seconds, as ffprobe reads them.
std::vector<double> FrameTimes(const std::filesystem::path& file);

// Every frame of the file as ffmpeg decodes it, width × height pixels of R, G, B, A each
// (`channels` 4) or R, G, B (3). Frames are passed through as the file times them.
std::vector<std::vector<std::uint8_t>> DecodeVideoFrames(const std::filesystem::path& file,
                                                         int width, int height, int channels);

} // namespace tessaly::test
