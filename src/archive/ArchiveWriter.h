#pragma once

#include "archive/ArchiveLayout.h"
#include "archive/LinkTable.h"
#include "base/OutputFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

class ReadOnlyFile;

// Windows FILETIME (100 ns units since 1601-01-01 UTC) of a POSIX time; times before 1601 give 0.
std::uint64_t FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds);

// The code-page-932 form of a UTF-8 file name, as an ALD entry stores it. Throws `Error` when
// the name has none (or is no valid UTF-8), or when it is too long for an entry header.
std::string AldEntryName(std::string_view utf8_name);

// One entry held in memory, for `WriteArchive`.
struct EntryToWrite {
    std::string name;           // code-page-932 bytes; ALD only (a DAT stores no names)
    std::uint64_t filetime = 0; // ALD only
    std::vector<std::uint8_t> data;
};

// How an archive is put in place by `Commit`.
enum class Durability {
    // Flushed to disk before it takes its name, and its folder after: once `Commit` returns, a
    // crash leaves the whole archive.
    Flushed,
    // Whole under its name or not there, as for any running program, without waiting for the
    // disk; a power cut soon after may lose it.
    Atomic,
};

// Writes one archive volume, entry by entry, without holding more than one entry's data.
//
// The file is built as a temporary file in the target's folder (unnamed where the file system
// allows) and only `Commit` puts it in place; an existing file is never replaced, and a writer
// destroyed before `Commit` (by an exception, say) removes its temporary file, so no
// half-written archive is ever left under the final name. Everything the layout cannot hold is
// refused with an `Error` naming the archive, the entry and the reason.
class ArchiveWriter {
public:
    // Starts `target` for exactly `entry_count` entries in link-table volume `volume` (1 for
    // the A volume, at most 255). Refused when the target exists.
    // Its link table names link number k to entry k of this volume.
    ArchiveWriter(std::filesystem::path target, ArchiveLayout layout, int volume,
                  std::size_t entry_count);
    // The same with the link table given, as one volume of a set: the records of every link
    // number of the set, this volume's and the others'. Refused when a record names a slot that
    // a DAT's link table cannot hold.
    ArchiveWriter(std::filesystem::path target, ArchiveLayout layout, int volume,
                  std::size_t entry_count, std::span<const LinkRecord> links,
                  Durability durability = Durability::Flushed);
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Appends the next entry. `name` (code-page-932 bytes) and `filetime` go into the ALD
    // header and are ignored for a DAT. `header_length` keeps an ALD header's recorded length
    // (at least 16 plus the name's bytes); no value writes the games' tools' own length for the
    // name.
    void AddEntry(std::string_view name, std::uint64_t filetime, std::span<const std::uint8_t> data,
                  std::optional<std::uint32_t> header_length = std::nullopt);
    // The same with the data streamed from a file, which must keep its size while it is read.
    void AddEntryFromFile(std::string_view name, std::uint64_t filetime,
                          const std::filesystem::path& source,
                          std::optional<std::uint32_t> header_length = std::nullopt);

    // Writes the pointer table and the footer, flushes the file to disk (unless it is only to
    // be `Atomic`) and moves it to the target name (refused, leaving nothing behind, when a file
    // of that name appeared meanwhile). Every announced entry must have been added.
    void Commit();

    const std::filesystem::path& target() const { return target_; }

private:
    struct Placement {
        std::uint64_t start = 0;         // byte offset of the entry (its header, for an ALD)
        std::uint64_t end = 0;           // byte offset past its padding
        std::uint64_t header_length = 0; // ALD only
    };
    Placement Place(std::string_view name, std::uint64_t size,
                    std::optional<std::uint32_t> header_length) const;
    void BeginEntry(std::string_view name, std::uint64_t filetime, std::uint64_t size,
                    const Placement& place);
    void EndEntry(const Placement& place);
    void CopyEntry(std::string_view name, std::uint64_t filetime, std::uint64_t size,
                   const Placement& place, const ReadOnlyFile& in);
    void Finish();
    void CheckOpen() const;
    void Write(const std::uint8_t* data, std::size_t size);
    void WriteZeros(std::uint64_t count);
    void Flush();
    [[noreturn]] void Fail(const std::string& reason) const;
    [[noreturn]] void FailEntry(std::string_view name, const std::string& reason) const;
    // Gives up after a failure that left the file in an unknown state.
    void Abandon() noexcept;

    std::filesystem::path target_;
    ArchiveLayout layout_;
    int volume_;
    std::size_t entry_count_;
    std::optional<OutputFile> file_; // gone once the archive is abandoned
    bool committed_ = false;
    bool abandoned_ = false;

    std::uint64_t table_bytes_ = 0; // the pointer table, padded
    std::uint64_t link_bytes_ = 0;  // the link table, padded
    std::size_t link_count_ = 0;    // its records, as the ALD footer counts them
    std::uint64_t position_ = 0;    // bytes written so far (the end of the file)
    // Start sectors of the entries, then the end of the last one: the pointer slots 1 ... n + 1
    // (as sector numbers; a DAT stores them plus one).
    std::vector<std::uint32_t> sectors_;
    std::vector<std::uint8_t> buffer_;
};

// Writes `entries` in one go: an `ArchiveWriter` fed from memory, committed at the end.
void WriteArchive(const std::filesystem::path& target, ArchiveLayout layout, int volume,
                  std::span<const EntryToWrite> entries);

} // namespace tessaly
