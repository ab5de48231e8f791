#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace tessaly::test {

// A PCM WAV file: RIFF header, "fmt " chunk and the samples as the "data" chunk.
std::vector<std::uint8_t> MakeWav(int rate, int bits, int channels,
                                  std::span<const std::uint8_t> samples);
// The bytes of the "data" chunk of a WAV file; empty when there is none.
std::vector<std::uint8_t> WavSamples(std::span<const std::uint8_t> wav);
// True when the disk driver's file holds the samples back to back. The device writes silence
// while it waits to be started, so the samples need not come first.
bool PlayedInFull(std::span<const std::uint8_t> played, std::span<const std::uint8_t> samples);
// A fresh file name for SDL's disk audio driver, set as SDL_DISKAUDIOFILE.
std::filesystem::path UseDiskAudioFile(const std::filesystem::path& folder);

} // namespace tessaly::test
