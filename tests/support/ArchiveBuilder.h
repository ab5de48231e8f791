#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaly::test {

// Small archive images for the tests, laid out as the games' own tools write them.

struct AldEntry {
    std::string name; // code-page-932 bytes
    std::vector<std::uint8_t> data;
};

// A well-formed one-volume `.ALD`: pointer table, link table, each entry as header + data padded
// to a 256-byte sector, and the 16-byte footer.
std::vector<std::uint8_t> BuildAld(const std::vector<AldEntry>& entries);

// A well-formed `.DAT`: pointer table, link table, each entry padded to a 256-byte sector.
std::vector<std::uint8_t> BuildDat(const std::vector<std::vector<std::uint8_t>>& entries);

// Where the header of entry `k` (from 1) of a one-volume `.ALD` image starts, as its pointer
// slot gives it; the data length is the 4 bytes at 4 past it.
std::size_t AldEntryOffset(const std::vector<std::uint8_t>& image, int k);

// Stores slot values `width` bytes wide from byte 0 on, growing the image as needed.
void PutSlots(std::vector<std::uint8_t>& image, int width,
              const std::vector<std::uint32_t>& values);

// An `.ALD` entry header: header length, data length, 8 unused bytes, then the name field
// (`header_length` - 16 bytes: the name, zero-padded or cut to fit).
std::vector<std::uint8_t> AldHeader(std::uint32_t header_length, std::uint32_t data_size,
                                    const std::string& name);

// Copies `bytes` into the image at `offset`, growing it as needed.
void PutBytes(std::vector<std::uint8_t>& image, std::size_t offset,
              const std::vector<std::uint8_t>& bytes);

} // namespace tessaly::test
