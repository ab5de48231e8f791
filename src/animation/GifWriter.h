#pragma once

#include "animation/AnimationFile.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tessaly {

// The bytes of an animated GIF (GIF89a, encoded by giflib) of equally sized frames of 8, 24 or
// 32 bits, looping forever, each frame shown for 1 / rate seconds (in the format's hundredths,
// spread so that the sum stays on time). Every colour is kept exactly, nothing is quantised:
// frames that all share one 8-bit palette use it as the global colour table; other frames
// share a global table while their colours together fit it and get a table of their own after
// that. A 32-bit frame's pixels of alpha 0 are transparent (GIF has no partial alpha: any other
// alpha is shown opaque); with transparency each frame is drawn whole on a cleared canvas,
// without it each frame after the first stores only the rectangle that changed. A frame that
// needs more than 256 colours (its transparency counting as one) raises an Error naming its
// number; so does an empty sequence or frames of another depth. `progress` is told after each
// frame; when it answers false the encoding stops and gives nothing.
std::optional<std::vector<std::uint8_t>> AnimatedGifBytes(const FrameSequence& sequence,
                                                          const SaveProgress& progress = {});

} // namespace tessaly
