#pragma once

#include "base/Bitmap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessaly::test {

// A version-1 8-bit PMS file around a pixel stream: the 48-byte header, the palette at 48 and
// the stream after it, as the usual encoders lay them out.
std::vector<std::uint8_t> MakePms8(int width, int height, std::span<const std::uint8_t> stream,
                                   const std::array<PaletteEntry, 256>& palette = {});

// Codes top-down, unpadded 8-bit pixels as a PMS pixel stream, choosing per position the longest
// of a copy from the row above (0xFF) or two above (0xFE), a run (0xFD), a pair run (0xFC), and
// otherwise one literal or escaped (0xF8) pixel.
std::vector<std::uint8_t> EncodePms8Stream(int width, int height,
                                           std::span<const std::uint8_t> pixels);

// A 16 x 16 8-bit PMS of structured values (seed 7, below 200); with `kept`, its pixel stream
// keeps only that many bytes, so the picture's data ends early.
std::vector<std::uint8_t> MakePms8Picture(std::optional<std::size_t> kept = std::nullopt);

// The same `PM` picture as version 2: its 48-byte header grown to the 64 bytes of version 2
// (timestamp and reserved fields 0), the palette and pixel offsets moved along with the rest.
std::vector<std::uint8_t> PmsAsVersion2(std::span<const std::uint8_t> version1);

// A 16-bit `PM` file of 54 bytes that declares `width` × `height` pixels and holds 3 bytes of
// pixels and 3 of alpha plane.
std::vector<std::uint8_t> TinyPms16(std::uint32_t width, std::uint32_t height);

} // namespace tessaly::test
