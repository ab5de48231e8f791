#pragma once

namespace tessaly {

// The outcome of a picture decoder. A damaged picture still counts as decoded: the data ended
// early or a step broke the bounds of its row or column, and every pixel not reached is 0.
enum class DecodeStatus {
    Refused,  // no picture: not this format, or a size or offset out of range
    Damaged,  // decoded up to the fault
    Complete, // decoded in full
};

inline bool Decoded(DecodeStatus status) {
    return status != DecodeStatus::Refused;
}

} // namespace tessaly
