/*
 * Builds PCM WAV files, extracts their samples and checks that recorded playback contains them.
 * The recording comes from SDL's disk audio driver, whose output path is set here through the
 * environment.
 */
#include "support/gui/WaveFiles.h"

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <cstring>

namespace tessaly::test {
namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Lowest byte first, as RIFF needs: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::uint32_t Get32(std::span<const std::uint8_t> in, std::size_t at) {
    // The caller must make sure that four bytes are there. The top byte is widened to unsigned
    // first, as shifting it as an int could reach the sign bit.
    return in[at] | (in[at + 1] << 8) | (in[at + 2] << 16) | (std::uint32_t{in[at + 3]} << 24);
}

} // namespace

std::vector<std::uint8_t> MakeWav(int rate, int bits, int channels,
                                  std::span<const std::uint8_t> samples) {
    std::vector<std::uint8_t> out;
    const auto tag = [&](const char* text) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(text[i]));
        }
    };
    // Bytes per frame: 2 channels of 16 bits give 4, and at a rate of 22050 that makes 88200 bytes
    // a second.
    const std::uint16_t block = static_cast<std::uint16_t>(channels * bits / 8);
    tag("RIFF");
    // The header is 44 bytes, and the RIFF size leaves out its first 8.
    Put32(out, static_cast<std::uint32_t>(36 + samples.size()));
    tag("WAVE");
    tag("fmt ");
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, static_cast<std::uint16_t>(channels));
    Put32(out, static_cast<std::uint32_t>(rate));
    Put32(out, static_cast<std::uint32_t>(rate * block));
    Put16(out, block);
    Put16(out, static_cast<std::uint16_t>(bits));
    tag("data");
    Put32(out, static_cast<std::uint32_t>(samples.size()));
    const std::size_t start = out.size();
    out.resize(start + samples.size());
    if (!samples.empty()) {
        std::memcpy(out.data() + start, samples.data(), samples.size());
    }
    return out;
}

std::vector<std::uint8_t> WavSamples(std::span<const std::uint8_t> wav) {
    // Skips the RIFF tag, size and WAVE tag without checking them.
    std::size_t at = 12;
    while (at + 8 <= wav.size()) {
        const std::uint32_t size = Get32(wav, at + 4);
        if (std::memcmp(wav.data() + at, "data", 4) == 0) {
            // A data size larger than the file is cut to the bytes present.
            const std::size_t end = std::min<std::size_t>(wav.size(), at + 8 + size);
            std::vector<std::uint8_t> samples(end - (at + 8));
            if (!samples.empty()) {
                std::memcpy(samples.data(), wav.data() + at + 8, samples.size());
            }
            return samples;
        }
        // Chunks start at even offsets, so an odd size has a pad byte. A 16-byte format chunk at
        // 12 leads to 12 + 8 + 16 = 36.
        at += 8 + size + (size & 1);
    }
    return {};
}

bool PlayedInFull(std::span<const std::uint8_t> played, std::span<const std::uint8_t> samples) {
    // The samples must appear in one unbroken run, with anything before or after. Empty samples
    // are refused because std::search would find them at once.
    return !samples.empty() && std::search(played.begin(), played.end(), samples.begin(),
                                           samples.end()) != played.end();
}

std::filesystem::path UseDiskAudioFile(const std::filesystem::path& folder) {
    static int counter = 0;
    const std::filesystem::path file = folder / ("audio" + std::to_string(++counter) + ".raw");
    // Set this before the audio device is opened. The counter gives each call a new name, so
    // recordings do not mix.
    qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(file.string()));
    return file;
}

} // namespace tessaly::test
