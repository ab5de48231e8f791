/*
 * Builds PMS picture files in memory for the decoder tests. Pixels are coded into a command
 * stream, which is then wrapped in a header and a palette; a finished version 1 file can also be
 * turned into version 2 by moving all that follows its header. The 16-bit file is written byte by
 * byte instead. Numbers go in lowest byte first, and the declared width and height are taken as
 * given, so a file may hold fewer pixels than it declares.
 */
#include "support/PmsBuilder.h"

#include "support/TestPictures.h"

#include <algorithm>
#include <cstddef>

namespace tessaly::test {

namespace {

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

std::vector<std::uint8_t> MakePms8(int width, int height, std::span<const std::uint8_t> stream,
                                   const std::array<PaletteEntry, 256>& palette) {
    constexpr std::size_t kHeader = 48, kPalette = 768;
    std::vector<std::uint8_t> out(kHeader, 0);
    out[0] = 'P';
    out[1] = 'M';
    out[2] = 1;    // version
    out[4] = 0x30; // header size
    out[6] = 8;    // bits per pixel
    out[10] = 0xFF;
    out[11] = 0xFF; // palette mask: every entry
    Put32(out, 24, static_cast<std::uint32_t>(width));
    Put32(out, 28, static_cast<std::uint32_t>(height));
    // The pixels start at 48 + 768 = 816, right behind 256 palette entries of 3 bytes.
    Put32(out, 32, kHeader + kPalette);
    Put32(out, 36, kHeader);
    for (const PaletteEntry& e : palette)
        out.insert(out.end(), {e.r, e.g, e.b});
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

std::vector<std::uint8_t> EncodePms8Stream(int width, int height,
                                           std::span<const std::uint8_t> pixels) {
    std::vector<std::uint8_t> out;
    const auto w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels.data() + w * static_cast<std::size_t>(y);
        std::size_t x = 0;
        while (x < w) {
            const std::size_t left = w - x;
            // Counts the pixels from x on that equal those of an earlier row, stopping at the
            // row's end because no command may run into the next row. The cap of 258 is the
            // largest count byte plus the shortest copy, 255 + 3.
            auto matching = [&](const std::uint8_t* source, std::size_t most) {
                std::size_t k = 0;
                while (k < std::min(most, left) && source[x + k] == row[x + k])
                    ++k;
                return k;
            };
            const std::size_t up1 = y >= 1 ? matching(row - w, 258) : 0;
            const std::size_t up2 = y >= 2 ? matching(row - 2 * w, 258) : 0;
            std::size_t same = 1;
            while (same < std::min<std::size_t>(259, left) && row[x + same] == row[x])
                ++same;
            // Seven pixels A B A B A B A give 3 pairs, as a fourth would need 8 pixels; the last A
            // is left to the next step.
            std::size_t pairs = 0;
            if (left >= 2 && row[x] != row[x + 1]) {
                while (pairs < 258 && 2 * pairs + 2 <= left && row[x + 2 * pairs] == row[x] &&
                       row[x + 2 * pairs + 1] == row[x + 1])
                    ++pairs;
            }
            // Candidates are compared by pixels covered, so pairs count double, and one too short
            // for its command counts as 0. On a tie the earlier branch below wins.
            const std::size_t best = std::max({up1 >= 3 ? up1 : 0, up2 >= 3 ? up2 : 0,
                                               same >= 4 ? same : 0, pairs >= 3 ? 2 * pairs : 0});
            if (best == 0) {
                if (row[x] >= 0xF8)
                    out.push_back(0xF8);
                out.push_back(row[x]);
                x += 1;
            } else if (best == up1) {
                out.insert(out.end(), {0xFF, static_cast<std::uint8_t>(up1 - 3)});
                x += up1;
            } else if (best == up2) {
                out.insert(out.end(), {0xFE, static_cast<std::uint8_t>(up2 - 3)});
                x += up2;
            } else if (best == same) {
                // 300 equal pixels in the first row take two runs: 259 with count byte 255, then
                // 41 with count byte 37.
                out.insert(out.end(), {0xFD, static_cast<std::uint8_t>(same - 4), row[x]});
                x += same;
            } else {
                out.insert(out.end(),
                           {0xFC, static_cast<std::uint8_t>(pairs - 3), row[x], row[x + 1]});
                x += 2 * pairs;
            }
        }
    }
    return out;
}

std::vector<std::uint8_t> MakePms8Picture(std::optional<std::size_t> kept) {
    const std::vector<std::uint8_t> pixels = StructuredValues(16, 16, 200, 7);
    std::vector<std::uint8_t> stream = EncodePms8Stream(16, 16, pixels);
    // A `kept` beyond the stream's size leaves it whole, and the header declares 16 x 16 pixels
    // either way.
    if (kept)
        stream.resize(std::min(stream.size(), *kept));
    return MakePms8(16, 16, stream);
}

namespace {

void PutU32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t U32At(std::span<const std::uint8_t> file, std::size_t at) {
    return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
                                      file[at + 3] << 24);
}

} // namespace

std::vector<std::uint8_t> PmsAsVersion2(std::span<const std::uint8_t> version1) {
    constexpr std::size_t kGrowth = 0x40 - 0x30;
    std::vector<std::uint8_t> file(version1.size() + kGrowth, 0);
    std::copy(version1.begin(), version1.begin() + 0x30, file.begin());
    std::copy(version1.begin() + 0x30, version1.end(), file.begin() + 0x40);
    file[2] = 2;
    file[4] = 0x40;
    // An offset of 0 points at no block and stays 0. The others grow by 16: 816 becomes 832 and 48
    // becomes 64.
    for (const std::size_t field : {std::size_t{0x20}, std::size_t{0x24}}) {
        const std::uint32_t offset = U32At(version1, field);
        if (offset != 0)
            PutU32(file, field, offset + static_cast<std::uint32_t>(kGrowth));
    }
    return file;
}

std::vector<std::uint8_t> TinyPms16(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> file(54, 0);
    file[0] = 'P';
    file[1] = 'M';
    file[2] = 1;
    file[4] = 0x30;
    file[6] = 16;
    file[7] = 8;
    PutU32(file, 0x18, width);
    PutU32(file, 0x1C, height);
    // The field at 0x24 holds the palette offset in an 8-bit file; here it gives the alpha plane,
    // 3 bytes behind the pixels.
    PutU32(file, 0x20, 0x30);
    PutU32(file, 0x24, 0x33);
    // One pixel each: 0x1234 and alpha 0x80.
    file[0x30] = 0x34;
    file[0x31] = 0x12;
    file[0x33] = 0x80;
    return file;
}

} // namespace tessaly::test
