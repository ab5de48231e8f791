#pragma once

#include "animation/OutputFile.h"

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
// index. The file appears under its name only when `Finish` succeeds; a writer destroyed
// before that leaves no file there.
class AviWriter {
public:
    static constexpr std::uint32_t kKeyFrame = 0x10; // AVIIF_KEYFRAME

    // Raises an Error when the file cannot be created or the format is no DIB header.
    AviWriter(const std::filesystem::path& file_name, const AviStreamInfo& info,
              std::span<const std::uint8_t> format);

    // Appends the next sample; raises an Error "Could not add frame" when it cannot be written.
    void AddFrame(std::span<const std::uint8_t> sample);
    std::uint32_t FrameCount() const { return static_cast<std::uint32_t>(index_.size()); }

    // Writes the index and the final sizes and gives the file its name.
    void Finish();

private:
    struct IndexEntry {
        std::uint32_t offset; // from the "movi" list's type field
        std::uint32_t size;
    };

    void WriteHeaders(std::span<const std::uint8_t> format);

    OutputFile file_;
    AviStreamInfo info_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::uint64_t movi_list_at_ = 0; // the "LIST" of the samples
    std::uint64_t avih_at_ = 0;      // the main header's data
    std::uint64_t strh_at_ = 0;      // the stream header's data
    std::vector<IndexEntry> index_;
};

} // namespace tessaly
