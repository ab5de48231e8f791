#pragma once

#include "animation/AnimationFile.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tessaly {

// The bytes of an animated PNG (the acTL, fcTL and fdAT chunks of APNG around frame data that
// this writer filters and zlib compresses) of equally sized frames of 8, 24 or 32 bits, looping
// forever, each frame shown for 1 / rate seconds. Every colour and alpha value is kept: frames
// that all share one 8-bit palette are stored as palette indexes with it, others as RGB, or as
// RGBA when some pixel is not fully opaque. The first frame is the file's default picture;
// each later one stores the rectangle that changed, replacing those pixels (alpha included).
// An empty sequence or frames of another depth or size raise an Error. `progress` is told after
// each frame; when it answers false the encoding stops and gives nothing.
std::optional<std::vector<std::uint8_t>> AnimatedPngBytes(const FrameSequence& sequence,
                                                          const SaveProgress& progress = {});

} // namespace tessaly
