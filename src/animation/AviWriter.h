#pragma once

#include "base/OutputFile.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace tessaly {

// The description of the one video stream (the fields of an AVI stream header that are not
// zero here).
struct AviStreamInfo {
    std::uint32_t rate = 1;  // dwRate: frames per dwScale seconds
    std::uint32_t scale = 1; // dwScale
    std::uint32_t suggested_buffer_size = 0;
    std::int32_t frame_right = 0; // rcFrame: left and top are 0
    std::int32_t frame_bottom = 0;
};

// Writes an AVI file (RIFF "AVI ") with one uncompressed video stream: the stream header
// "vids" without a compressor, the stream format as given (a DIB header with its colour
// table), every sample an uncompressed "00db" chunk flagged as a key frame, and an "idx1"
// index. The file is built in memory and written as a whole by `Finish`; nothing appears
// under its name before that, and a write that fails leaves no file there.
class AviWriter {
public:
    static constexpr std::uint32_t kKeyFrame = 0x10; // AVIIF_KEYFRAME

    // Raises an Error when the format is no DIB header. Room for `expected_frames` samples of
    // the suggested buffer size is made at once. `mode` tells whether `Finish` replaces a file
    // that has the name.
    AviWriter(const std::filesystem::path& file_name, const AviStreamInfo& info,
              std::span<const std::uint8_t> format, std::size_t expected_frames = 0,
              OutputMode mode = OutputMode::Replace);

    // Appends the next sample; raises an Error "Could not add frame" when it cannot be written.
    void AddFrame(std::span<const std::uint8_t> sample);
    std::uint32_t FrameCount() const { return static_cast<std::uint32_t>(index_.size()); }

    // Adds the index and the final sizes and writes the file; raises an Error naming the file
    // and the reason when it cannot be written.
    void Finish();

private:
    struct IndexEntry {
        std::uint32_t offset; // from the "movi" list's type field
        std::uint32_t size;
    };

    void WriteHeaders(std::span<const std::uint8_t> format);

    std::filesystem::path file_name_;
    OutputMode mode_;
    std::vector<std::uint8_t> bytes_;
    AviStreamInfo info_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::size_t movi_list_at_ = 0; // the "LIST" of the samples
    std::size_t avih_at_ = 0;      // the main header's data
    std::size_t strh_at_ = 0;      // the stream header's data
    std::vector<IndexEntry> index_;
};

} // namespace tessaly
