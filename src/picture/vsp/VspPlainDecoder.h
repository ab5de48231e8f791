#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaly {

// The VSP plane stream written out plainly, one command and one byte at a time through the
// bounds-checked reader: the format as a reader can follow it, beside the fast decoder in
// VspDecoder.h, and the decoder the tests hold the fast one to. It is kept plain on purpose;
// the program decodes its pictures with the fast one.
//
// Decodes the planes of a picture `cols` columns wide and `height` rows high into `pixels`
// (cols * 8 bytes a row, rows top-down, values 0 to 15, all zero on entry), as DecodeVspPlanes
// does. Gives the number of whole columns decoded: `cols` when complete. A damaged column keeps
// the planes and rows it reached, the rest 0; nothing is decoded after it.
std::size_t DecodeVspPlanesPlainly(std::span<const std::uint8_t> stream, int cols, int height,
                                   std::span<std::uint8_t> pixels);

} // namespace tessaly
