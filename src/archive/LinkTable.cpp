/*
 * Converts link tables between their sector bytes and a list of records, in both directions. A
 * record's position gives its link number, so both functions keep the order and the gaps; only
 * empty records at the end are dropped on reading.
 */
#include "archive/LinkTable.h"

#include "base/ByteReader.h"

#include <algorithm>

namespace tessaly {

std::vector<LinkRecord> ParseLinkTable(ArchiveLayout layout, std::span<const std::uint8_t> bytes) {
    std::vector<LinkRecord> records;
    if (layout == ArchiveLayout::Ald) {
        records.reserve(bytes.size() / kAldLinkRecordSize);
        for (std::size_t at = 0; at + kAldLinkRecordSize <= bytes.size();
             at += kAldLinkRecordSize) {
            // The slot is little-endian: the bytes 01 34 12 give volume 1, slot 0x1234.
            records.push_back(
                {bytes[at], static_cast<std::uint16_t>(bytes[at + 1] | (bytes[at + 2] << 8))});
        }
    } else {
        records.reserve(bytes.size() / kDatLinkRecordSize);
        for (std::size_t at = 0; at + kDatLinkRecordSize <= bytes.size();
             at += kDatLinkRecordSize) {
            // The end mark stands where the next record's volume would; the padding after it is
            // zero, and no slot of a real record is 0.
            if (bytes[at] == kDatLinkEnd && bytes[at + 1] == 0)
                break;
            records.push_back({bytes[at], bytes[at + 1]});
        }
    }
    // Searching from the back finds the last used record, and `base()` points just past it.
    // Volumes 1, 0, 2, 0, 0 leave three records, the gap at link 2 kept; if all are empty, all are
    // erased.
    const auto last = std::find_if(records.rbegin(), records.rend(),
                                   [](const LinkRecord& r) { return !r.IsEmpty(); });
    records.erase(last.base(), records.end());
    return records;
}

std::vector<std::uint8_t> LinkTableBytes(ArchiveLayout layout,
                                         std::span<const LinkRecord> records) {
    const auto round_up = [](std::size_t v) {
        return (v + kSectorSize - 1) / kSectorSize * kSectorSize;
    };
    std::vector<std::uint8_t> bytes;
    if (layout == ArchiveLayout::Ald) {
        // The minimum gives an empty table one zeroed sector.
        bytes.assign(std::max(round_up(kAldLinkRecordSize * records.size()), kSectorSize), 0);
        for (std::size_t i = 0; i < records.size(); ++i) {
            std::uint8_t* record = &bytes[kAldLinkRecordSize * i];
            record[0] = records[i].volume;
            put_u16(record + 1, records[i].slot);
        }
        return bytes;
    }
    // The end mark is counted before rounding, so records that exactly fill a sector get another
    // one for it.
    bytes.assign(round_up(kDatLinkRecordSize * records.size() + sizeof kDatLinkEnd), 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        bytes[kDatLinkRecordSize * i] = records[i].volume;
        bytes[kDatLinkRecordSize * i + 1] = static_cast<std::uint8_t>(records[i].slot);
    }
    bytes[kDatLinkRecordSize * records.size()] = kDatLinkEnd;
    return bytes;
}

} // namespace tessaly
