/*
 * Builds archive images in memory as byte vectors. Both builders first reserve zeroed sectors for
 * the pointer and link tables, then append the entries one by one, noting each one's starting
 * sector in `slots` and filling in its link record. The pointer table is written last, once every
 * position is known. Slots count whole sectors, so the image must end on a sector boundary
 * whenever one is taken; the padding after each entry keeps that true.
 */
#include "support/ArchiveBuilder.h"

#include <algorithm>

namespace tessaly::test {
namespace {

constexpr std::size_t kSector = 256;

// Rounds up to whole sectors but never below one, so a table has its sector even without entries:
// 0 and 256 bytes give 1, 257 bytes give 2.
std::size_t sectors_for(std::size_t bytes) {
    return std::max<std::size_t>(1, (bytes + kSector - 1) / kSector);
}

// Adds zeros up to the next multiple of 256 and leaves an exact multiple alone: 300 bytes become
// 512, 512 stay 512.
void pad_to_sector(std::vector<std::uint8_t>& image) {
    image.resize((image.size() + kSector - 1) / kSector * kSector, 0);
}

// Stores the low `width` bytes of the value, lowest first, and drops the rest: 0x0102 with width 2
// becomes 02 01. The width may be at most 4, as the shift has to stay below 32 bits.
void put_le(std::vector<std::uint8_t>& image, std::size_t offset, std::uint32_t value, int width) {
    if (image.size() < offset + static_cast<std::size_t>(width))
        image.resize(offset + static_cast<std::size_t>(width), 0);
    for (int i = 0; i < width; ++i)
        image[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

void PutSlots(std::vector<std::uint8_t>& image, int width,
              const std::vector<std::uint32_t>& values) {
    for (std::size_t k = 0; k < values.size(); ++k)
        put_le(image, k * static_cast<std::size_t>(width), values[k], width);
}

std::size_t AldEntryOffset(const std::vector<std::uint8_t>& image, int k) {
    // Slot 0 holds the sector of the link table, so entry 1 is found in slot 1, bytes 3 to 5. The
    // `at` calls throw std::out_of_range when the image ends before the slot does.
    const std::size_t slot = 3 * static_cast<std::size_t>(k);
    const std::size_t sector = image.at(slot) | (std::size_t{image.at(slot + 1)} << 8) |
                               (std::size_t{image.at(slot + 2)} << 16);
    return sector * kSector;
}

void PutBytes(std::vector<std::uint8_t>& image, std::size_t offset,
              const std::vector<std::uint8_t>& bytes) {
    if (image.size() < offset + bytes.size())
        image.resize(offset + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::vector<std::uint8_t> AldHeader(std::uint32_t header_length, std::uint32_t data_size,
                                    const std::string& name) {
    // At least 16 bytes are made even for a smaller `header_length`, so that the subtraction below
    // cannot wrap around; the length stored is still the one passed in.
    std::vector<std::uint8_t> header(std::max<std::uint32_t>(header_length, 16), 0);
    put_le(header, 0, header_length, 4);
    put_le(header, 4, data_size, 4);
    const std::size_t field = header.size() - 16;
    std::copy_n(name.begin(), std::min(field, name.size()), header.begin() + 16);
    return header;
}

std::vector<std::uint8_t> BuildAld(const std::vector<AldEntry>& entries) {
    const std::size_t n = entries.size();
    // The table has n + 3 slots: the link table's sector, one for each entry, the end of the last
    // entry and a closing zero. With 83 entries that is 258 bytes, so 2 sectors.
    const std::size_t table_sectors = sectors_for((n + 3) * 3);
    const std::size_t link_sectors = sectors_for(n * 3);
    std::vector<std::uint8_t> image((table_sectors + link_sectors) * kSector, 0);
    std::vector<std::uint32_t> slots{static_cast<std::uint32_t>(table_sectors)};
    for (std::size_t k = 0; k < n; ++k) {
        // Link record k: volume 1, pointer slot k + 1.
        put_le(image, table_sectors * kSector + 3 * k, 1, 1);
        put_le(image, table_sectors * kSector + 3 * k + 1, static_cast<std::uint32_t>(k + 1), 2);
        slots.push_back(static_cast<std::uint32_t>(image.size() / kSector));
        const AldEntry& e = entries[k];
        // A multiple of 16 that leaves at least one zero after the name: 15 bytes of name give a
        // 32-byte header, 16 bytes give 48.
        const auto header_length = static_cast<std::uint32_t>((e.name.size() + 32) / 16 * 16);
        PutBytes(image, image.size(),
                 AldHeader(header_length, static_cast<std::uint32_t>(e.data.size()), e.name));
        PutBytes(image, image.size(), e.data);
        pad_to_sector(image);
    }
    // The sector after the last entry, so that every entry's extent runs from its own slot to the
    // next one.
    slots.push_back(static_cast<std::uint32_t>(image.size() / kSector));
    slots.push_back(0);
    PutSlots(image, 3, slots);
    const std::vector<std::uint8_t> footer{0x4E,
                                           0x4C,
                                           0x01,
                                           0x00,
                                           0x10,
                                           0x00,
                                           0x00,
                                           0x00,
                                           0x01,
                                           static_cast<std::uint8_t>(n),
                                           static_cast<std::uint8_t>(n >> 8),
                                           0,
                                           0,
                                           0,
                                           0,
                                           0};
    // Appended after the end slot was taken and not padded, so the image ends 16 bytes past a
    // sector boundary.
    PutBytes(image, image.size(), footer);
    return image;
}

std::vector<std::uint8_t> BuildDat(const std::vector<std::vector<std::uint8_t>>& entries) {
    const std::size_t n = entries.size();
    const std::size_t table_sectors = sectors_for((n + 3) * 2);
    // The extra byte is for the 0x1A that follows the last link record: 128 entries fill 256 bytes
    // with records and so need a second sector.
    const std::size_t link_sectors = sectors_for(n * 2 + 1);
    std::vector<std::uint8_t> image((table_sectors + link_sectors) * kSector, 0);
    // Sectors are numbered from 1 in a .DAT pointer table.
    std::vector<std::uint32_t> slots{static_cast<std::uint32_t>(table_sectors + 1)};
    for (std::size_t k = 0; k < n; ++k) {
        put_le(image, table_sectors * kSector + 2 * k, 1, 1);
        put_le(image, table_sectors * kSector + 2 * k + 1, static_cast<std::uint32_t>(k + 1), 1);
        // With one sector for each table the first entry starts at byte 512 and its slot is 3,
        // where an .ALD slot would be 2.
        slots.push_back(static_cast<std::uint32_t>(image.size() / kSector + 1));
        PutBytes(image, image.size(), entries[k]);
        pad_to_sector(image);
    }
    put_le(image, table_sectors * kSector + 2 * n, 0x1A, 1);
    slots.push_back(static_cast<std::uint32_t>(image.size() / kSector + 1));
    slots.push_back(0);
    PutSlots(image, 2, slots);
    return image;
}

} // namespace tessaly::test
