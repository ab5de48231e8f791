#pragma once

#include "base/Bitmap.h"
#include "picture/EncodeOptions.h"

#include <cstdint>
#include <vector>

namespace tessaly {

// An 8-bit `PM` file (version 1): the 48-byte header, the 256-colour palette, then the pixels
// in the 8-bit PMS coding. An 8-bit bitmap keeps its indexes and palette; a 24- or 32-bit one
// is taken when its colours fit one exact palette. Position and palette mask (default 0xFFFF,
// every block) come from the options. Throws tessaly::Error saying why a picture does not fit.
std::vector<std::uint8_t> EncodePms(const Bitmap& bitmap, const EncodeOptions& options = {});

// Header fields shared by the 8- and 16-bit `PM` writers.
void CheckPmsPosition(const EncodeOptions& options);
void PutPmsHeader(std::uint8_t* header, std::uint8_t depth, std::uint8_t alpha_depth,
                  std::uint16_t mask, const EncodeOptions& options, int width, int height,
                  std::uint32_t data_offset, std::uint32_t aux_offset);

constexpr int kPmsMaxSide = 16384;
constexpr std::uint32_t kPmsHeaderSize = 0x30;

} // namespace tessaly
