#pragma once

// The link table of a volume: the numbers the games' scripts use for their files, each naming
// the volume that holds the file and its pointer slot there. Every volume of a set holds the
// same table, covering the link numbers of all volumes.

#include "archive/ArchiveLayout.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tessaly {

// One record: link number (its place in the table, from 1) -> volume (1 for the A volume) and
// pointer slot. Volume 0 means that no file has that link number.
struct LinkRecord {
    std::uint8_t volume = 0;
    std::uint16_t slot = 0;

    bool IsEmpty() const { return volume == 0; }
    friend bool operator==(const LinkRecord&, const LinkRecord&) = default;
};

// The records in `bytes` (the link table's sectors as read): ALD records until the bytes end,
// DAT records until the 0x1A that ends them. Empty records at the end (the padding) are dropped,
// so two volumes of one set give equal tables. A record of a DAT with only its volume byte left
// before the bytes end is not read.
std::vector<LinkRecord> ParseLinkTable(ArchiveLayout layout, std::span<const std::uint8_t> bytes);

// The link table's sectors for `records`, zero-padded to whole sectors (at least one for an
// ALD), as the games' tools write them; a DAT table ends with 0x1A. The slot must fit the
// layout's record (a DAT's is one byte): the writer checks that before.
std::vector<std::uint8_t> LinkTableBytes(ArchiveLayout layout, std::span<const LinkRecord> records);

} // namespace tessaly
