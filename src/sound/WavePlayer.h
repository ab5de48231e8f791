#pragma once

#include <cstdint>
#include <span>

namespace tessaly {

class TUnAld;

// Plays WAV data from memory through SDL audio and returns when the sound has ended. While it
// plays, the program's windows keep repainting but take no input, except that Esc stops the
// sound early. False when no audio device can be opened or the data is no WAV that SDL reads;
// true when the sound was played (also when Esc cut it short).
bool PlayWaveData(std::span<const std::uint8_t> wav);

// For a ".WAV" entry, plays the current entry's data; false for any other entry.
bool PlayWave(const TUnAld& archive);

} // namespace tessaly
