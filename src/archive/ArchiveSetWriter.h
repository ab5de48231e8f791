#pragma once

// Writes every volume of an archive set, as the games' own tools lay them out: each volume with
// its pointer table, the set's whole link table and (ALD) its footer.
//
//   std::vector<SetLink> links = {{1, 1}, {2, 2}, {5, 1}};   // link number -> volume
//   ArchiveSetWriter writer(ArchiveLayout::Ald, {{1, "FOOA.ALD"}, {2, "FOOB.ALD"}}, links);
//   writer.AddEntry(1, name, filetime, data);                 // in link order: 1, 2, 5
//   writer.AddEntryFromFile(2, name, filetime, "b.pms");
//   writer.AddEntry(5, name, filetime, data, header_length);  // an ALD header's own length
//   writer.Commit();                                          // every volume put in place
//
// or in one call from memory: `WriteArchiveSet(layout, volumes, entries)`.
//
// Each volume's entries take the pointer slots 1, 2, … in link order; every volume holds the
// same link table (records for link numbers without a file are zero), and an ALD footer counts
// its records. A set of one volume whose link numbers are 1 … n writes exactly what
// `ArchiveWriter` writes for the same entries. Every file is first written as a temporary file
// beside its target and only `Commit` puts them in place; nothing is left behind when the
// writer is destroyed before. An existing target is refused. Everything the layout cannot hold
// is refused with an `Error` naming the volume file and the link number.

#include "archive/ArchiveLayout.h"
#include "archive/ArchiveWriter.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// A volume of the set to write: its number (1 for the A volume, at most 255) and its file.
struct SetVolumeTarget {
    int volume = 1;
    std::filesystem::path target;
};

// A link number of the set (from 1) and the volume that holds its file.
struct SetLink {
    std::int32_t link = 0;
    int volume = 1;
};

// One entry held in memory, for `WriteArchiveSet`.
struct SetEntryToWrite {
    std::int32_t link = 0;
    int volume = 1;
    std::string name;           // code-page-932 bytes; ALD only
    std::uint64_t filetime = 0; // ALD only
    // The ALD header's length as recorded; no value: the length the games' tools give the name.
    std::optional<std::uint32_t> header_length;
    std::vector<std::uint8_t> data; // as stored (a DAT entry's padding may be included)
};

class ArchiveSetWriter {
public:
    // Starts every volume of `volumes` for the files that `links` places in it. Refused: a
    // link number below 1 or given twice, a volume number given twice or out of range, a link
    // whose volume is not among `volumes`, more link numbers than a link table holds, or more
    // entries in a volume than its layout holds.
    // `durability` is that of every volume (ArchiveWriter.h).
    ArchiveSetWriter(ArchiveLayout layout, std::span<const SetVolumeTarget> volumes,
                     std::span<const SetLink> links, Durability durability = Durability::Flushed);
    ~ArchiveSetWriter();
    ArchiveSetWriter(const ArchiveSetWriter&) = delete;
    ArchiveSetWriter& operator=(const ArchiveSetWriter&) = delete;

    // Adds the file of the next link number, in the order of the link numbers: `link` must be
    // the next one. The rest as `ArchiveWriter::AddEntry`.
    void AddEntry(std::int32_t link, std::string_view name, std::uint64_t filetime,
                  std::span<const std::uint8_t> data,
                  std::optional<std::uint32_t> header_length = std::nullopt);
    // The same with the data streamed from a file.
    void AddEntryFromFile(std::int32_t link, std::string_view name, std::uint64_t filetime,
                          const std::filesystem::path& source,
                          std::optional<std::uint32_t> header_length = std::nullopt);

    // Completes every volume and moves each to its name, in volume order. Every link number
    // must have had its entry. A failure while one is put in place leaves the volumes before it
    // in place.
    void Commit();

private:
    ArchiveWriter& Next(std::int32_t link);

    std::vector<SetLink> order_; // the links, sorted
    std::size_t next_ = 0;       // index into `order_` of the next entry
    std::vector<int> volume_numbers_;
    std::vector<std::unique_ptr<ArchiveWriter>> writers_; // by index into `volume_numbers_`
};

// Writes a whole set from memory: every entry of `entries` (in any order) into its volume,
// committed at the end.
void WriteArchiveSet(ArchiveLayout layout, std::span<const SetVolumeTarget> volumes,
                     std::span<const SetEntryToWrite> entries);

} // namespace tessaly
