#pragma once

#include "base/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessaly::test {

// QNT files put together field by field for the decoder tests, and the format read the plain
// way as the yardstick for the project's decoder and encoder.

// The header fields; the block sizes are those of the blocks unless given.
struct QntFields {
    std::uint32_t version = 1;
    std::uint32_t header_length = 52; // version 1 only; version 0 always has 48
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t bits = 24;
    std::optional<std::uint32_t> pixel_size = {};
    std::optional<std::uint32_t> alpha_size = {};
};

// The header (zeros up to its length), then the pixel block and the alpha block as given.
std::vector<std::uint8_t> MakeQnt(const QntFields& fields, std::span<const std::uint8_t> pixels,
                                  std::span<const std::uint8_t> alpha = {});

// The zlib stream of the bytes. With `flush_at`, the first that many bytes end in a full flush,
// so a stream cut at `*flushed_size` bytes inflates to exactly them.
std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> bytes,
                                  std::optional<std::size_t> flush_at = std::nullopt,
                                  std::size_t* flushed_size = nullptr);

// All a zlib stream inflates to; throws std::runtime_error when it is not a whole sound stream.
std::vector<std::uint8_t> Inflate(std::span<const std::uint8_t> stream);

// The two blocks of a QNT file, as its header places them.
struct QntBlocks {
    std::span<const std::uint8_t> pixels;
    std::span<const std::uint8_t> alpha;
};
QntBlocks BlocksOf(std::span<const std::uint8_t> qnt);

// Undoes the filter the plain way, pixel by pixel from the formula of each value's place in
// its 2 x 2 cell: the inflated colour planes (empty: an alpha-only picture, shown as grey) and
// alpha rows of the padded width (empty: opaque) of a width x height picture, as a 32-bit
// bitmap, or 24-bit when there are no alpha rows.
Bitmap ReferenceDecodeQnt(std::span<const std::uint8_t> planes, std::span<const std::uint8_t> alpha,
                          int width, int height);

} // namespace tessaly::test
