/*
 * Examines media files by running ffprobe and ffmpeg through the shell and parsing what they
 * print. `RunCommand` gathers a command's whole output in memory; the functions built on it check
 * the status before they use that output. After a failed command `ProbeVideo` returns the text as
 * its error, while the other two return an empty list.
 */
#include "support/MediaProbe.h"

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

namespace tessaly::test {

namespace {

std::string Quoted(const std::filesystem::path& path) {
    // Single quotes keep the shell from splitting at spaces or expanding `$` in the path.
    return "'" + path.string() + "'";
}

} // namespace

std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    // The owner closes the pipe if appending to the output throws.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) {
        if (status != nullptr)
            *status = -1;
        return out;
    }
    char buffer[65536];
    std::size_t n = 0;
    // Appending by length keeps zero bytes, which raw video frames contain.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, n);
    // Released first so that the pipe is closed only once, and by hand to get the result. This is
    // a wait status, not a plain exit code: 0 is success, but an exit code of 1 typically shows up
    // as 256.
    const int rc = ::pclose(pipe.release());
    if (status != nullptr)
        *status = rc;
    return out;
}

VideoProbe ProbeVideo(const std::filesystem::path& file) {
    int status = 0;
    // The error stream is merged in so that a failure leaves ffprobe's message in `out`. The frame
    // count option is what fills `nb_read_frames`, read below.
    const std::string out = RunCommand("ffprobe -v error -count_frames -select_streams v:0 "
                                       "-show_streams -show_format -of json " +
                                           Quoted(file) + " 2>&1",
                                       &status);
    VideoProbe probe;
    if (status != 0) {
        probe.error = out;
        return probe;
    }
    // With exceptions turned off, bad JSON gives a discarded value. A missing "streams" becomes
    // null when indexed, and null counts as empty, so both cases end as a failed probe.
    const nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
    if (j.is_discarded() || j["streams"].empty()) {
        probe.error = out;
        return probe;
    }
    const auto& s = j["streams"][0];
    probe.ok = true;
    probe.format = j["format"].value("format_name", "");
    probe.codec = s.value("codec_name", "");
    probe.pix_fmt = s.value("pix_fmt", "");
    probe.width = s.value("width", 0);
    probe.height = s.value("height", 0);
    // ffprobe writes this count and the durations as JSON strings, hence the conversions.
    probe.frames = std::stoi(s.value("nb_read_frames", "0"));
    probe.rate = s.value("r_frame_rate", "");
    probe.avg_rate = s.value("avg_frame_rate", "");
    const std::string duration = s.contains("duration") ? s["duration"].get<std::string>()
                                                        : j["format"].value("duration", "0");
    probe.duration = std::stod(duration);
    return probe;
}

std::vector<double> FrameTimes(const std::filesystem::path& file) {
    int status = 0;
    const std::string out = RunCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                       "frame=best_effort_timestamp_time -of csv=p=0 " +
                                           Quoted(file),
                                       &status);
    std::vector<double> times;
    std::size_t at = 0;
    while (status == 0 && at < out.size()) {
        const std::size_t end = out.find('\n', at);
        // Without a final LF, npos as the length takes the rest of the text.
        const std::string line = out.substr(at, end == std::string::npos ? end : end - at);
        if (!line.empty())
            times.push_back(std::stod(line));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return times;
}

std::vector<std::vector<std::uint8_t>> DecodeVideoFrames(const std::filesystem::path& file,
                                                         int width, int height, int channels) {
    int status = 0;
    const std::string out = RunCommand("ffmpeg -v error -i " + Quoted(file) +
                                           " -fps_mode passthrough -f rawvideo -pix_fmt " +
                                           (channels == 4 ? "rgba" : "rgb24") + " -",
                                       &status);
    std::vector<std::vector<std::uint8_t>> frames;
    if (status != 0)
        return frames;
    // Raw output has no marks between frames, so the size passed in must be that of the video. At
    // 2 × 2 pixels and 3 channels a frame is 12 bytes; 30 bytes would give two frames and drop the
    // last 6. The check for zero keeps the loop from running forever.
    const std::size_t frame_size = static_cast<std::size_t>(width) * height * channels;
    for (std::size_t at = 0; frame_size > 0 && at + frame_size <= out.size(); at += frame_size)
        frames.emplace_back(out.begin() + static_cast<std::ptrdiff_t>(at),
                            out.begin() + static_cast<std::ptrdiff_t>(at + frame_size));
    return frames;
}

} // namespace tessaly::test
