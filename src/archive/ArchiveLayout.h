#pragma once

// The byte layout of `.ALD` and `.DAT` volumes, as the games' own tools write them: what the
// reader (TUnAld) needs to find the entries and what the writer lays down. All numbers are
// little-endian.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessaly {

// The two volume layouts the games' own tools write.
//  ALD: 3-byte sector pointers, a 3-byte link table, a header with name and time stamp before
//       every entry, and a 16-byte footer.
//  DAT: 2-byte sector pointers counted from 1, a 2-byte link table ended by 0x1A, bare entries.
enum class ArchiveLayout { Ald, Dat };

// Every part of a volume starts on a sector boundary and is zero-padded to the next one.
inline constexpr std::size_t kSectorSize = 256;

// The pointer table starts at byte 0: one slot per part of the volume, each a sector number
// `kAldSlotWidth` or `kDatSlotWidth` bytes wide.
inline constexpr std::size_t kAldSlotWidth = 3;
inline constexpr std::size_t kDatSlotWidth = 2;
// Slot 0 names the link table, which ends where the first entry starts; slot k names entry k;
// the slot after the last entry names the end (the ALD footer, the end of a DAT); a zero slot
// ends the list.
inline constexpr std::size_t kLinkTableSlot = 0;
inline constexpr std::size_t kFirstEntrySlot = 1;
// The slots besides the entries' own: the link table's, the end's and the closing zero.
inline constexpr std::size_t kSlotsBesideEntries = 3;
// A DAT slot holds its sector number plus one, so that no entry's slot is zero; a zero DAT slot
// read as an offset names the end of the file.
inline constexpr std::uint32_t kDatSectorBias = 1;

// The reader lists at most this many entries; it reads the pointer table up to the slot after
// them and one more, which tells whether the table goes on.
inline constexpr std::int32_t kMaxListedEntries = 2999;
inline constexpr std::int32_t kMaxScannedSlots = kMaxListedEntries + 2;

// Sector numbers: 24 bits in an ALD; 16 bits counted from 1 in a DAT.
inline constexpr std::uint64_t kMaxAldSector = 0xFFFFFF;
inline constexpr std::uint64_t kMaxDatSectorValue = 0xFFFF;

// Link tables: one record per link number. ALD: volume (1 byte), pointer slot (16 bits). DAT:
// volume (1 byte), pointer slot (1 byte), the records ended by `kDatLinkEnd`.
inline constexpr std::size_t kAldLinkRecordSize = 3;
inline constexpr std::size_t kDatLinkRecordSize = 2;
inline constexpr std::uint8_t kDatLinkEnd = 0x1A;
// The link table of a DAT names the pointer slot in one byte.
inline constexpr std::size_t kMaxDatEntries = 255;
// The link table of an ALD names the pointer slot, and the footer the link count, in 16 bits.
inline constexpr std::size_t kMaxAldEntries = 0xFFFF;

// The header before each ALD entry's data: its length H (4 bytes), the data size (4), a Windows
// FILETIME time stamp (8), then the name field, H - 16 bytes: the code-page-932 name,
// zero-terminated and zero-padded to whole 16-byte rows.
inline constexpr std::size_t kAldHeaderLengthField = 0;
inline constexpr std::size_t kAldDataSizeField = 4;
inline constexpr std::size_t kAldTimeStampField = 8;
inline constexpr std::size_t kAldHeaderFieldsSize = 16;
inline constexpr std::size_t kAldHeaderRow = 16;
// The reader takes at most this many bytes of a name field.
inline constexpr std::size_t kAldMaxNameField = 257;
// As the name field is a whole number of rows with room for the terminating zero, within
// `kAldMaxNameField` a name has at most 255 bytes.
inline constexpr std::size_t kMaxAldNameBytes = 255;

// The longest ALD header the writer lays down: a recorded header length kept on rewriting is
// refused past this.
inline constexpr std::size_t kMaxAldHeaderLength = 0x10000;

// The header length of an ALD entry named with `name_bytes` bytes.
constexpr std::uint64_t AldHeaderLength(std::size_t name_bytes) {
    return kAldHeaderFieldsSize +
           (name_bytes + 1 + kAldHeaderRow - 1) / kAldHeaderRow * kAldHeaderRow;
}

// The ALD footer, in the sector after the last entry: the magic, its own length (32 bits), the
// volume number (1 byte), the entry count of the link table (16 bits), then zeros.
inline constexpr std::size_t kAldFooterSize = 16;
inline constexpr std::array<std::uint8_t, 4> kAldFooterMagic = {0x4E, 0x4C, 0x01, 0x00};
inline constexpr std::size_t kAldFooterLengthField = 4;
inline constexpr std::size_t kAldFooterVolumeField = 8;
inline constexpr std::size_t kAldFooterCountField = 9;

} // namespace tessaly
