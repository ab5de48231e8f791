/*
 * Writes one ALD or DAT volume front to back through a one-mebibyte buffer, going back once to
 * fill in the pointer table. The constructor checks its arguments, then writes zeros where that
 * table goes, followed by the link table. An entry passes through `Place`, which checks and lays
 * it out without writing, then `BeginEntry`, its data and `EndEntry`, while `sectors_` collects
 * the start sectors. `Commit` needs the announced number of entries; `Finish` adds the end sector
 * and, for ALD, the footer, then writes the real table. `position_` counts bytes accepted,
 * buffered or not. A failure once an entry is being written abandons the archive for good.
 */
#include "archive/ArchiveWriter.h"

#include "base/ByteReader.h"
#include "base/Error.h"
#include "base/ReadOnlyFile.h"
#include "text/Cp932.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <limits>

namespace tessaly {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kFileTimeEpochOffset = 11644473600;
constexpr std::uint64_t kFileTimeTicksPerSecond = 10'000'000;

// A multiple of `unit` stays as it is and 0 stays 0; with a unit of 4, 10 becomes (10 + 3) / 4 * 4
// = 12.
constexpr std::uint64_t RoundUp(std::uint64_t value, std::uint64_t unit) {
    return (value + unit - 1) / unit * unit;
}

std::string Quoted(std::string_view cp932_name) {
    return fmt::format("\"{}\"", Cp932ToEscapedUtf8(cp932_name));
}

std::string LayoutName(ArchiveLayout layout) {
    return layout == ArchiveLayout::Ald ? "ALD" : "DAT";
}

} // namespace

// Counts 100-nanosecond ticks since 1601, and a time before that gives 0. One second and 250
// nanoseconds after the start of 1970 gives 11644473601 * 10000000 + 2 = 116444736010000002.
std::uint64_t FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds) {
    if (seconds < -kFileTimeEpochOffset)
        return 0;
    const auto since_1601 = static_cast<std::uint64_t>(seconds + kFileTimeEpochOffset);
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // The limit is one second's ticks below the maximum, which leaves room for the fraction added
    // below.
    if (since_1601 > (kMax - kFileTimeTicksPerSecond) / kFileTimeTicksPerSecond)
        return kMax;
    return since_1601 * kFileTimeTicksPerSecond +
           std::min<std::uint32_t>(nanoseconds, 999'999'999) / 100;
}

std::string AldEntryName(std::string_view utf8_name) {
    if (utf8_name.empty())
        throw Error("an ALD entry cannot have an empty name");
    const auto cp932 = Utf8ToCp932(utf8_name);
    if (!cp932)
        throw Error(
            fmt::format("\"{}\": the name has no code-page-932 (Shift-JIS) form", utf8_name));
    if (cp932->size() > kMaxAldNameBytes)
        throw Error(fmt::format("\"{}\": the name is {} bytes long in code page 932; an ALD "
                                "entry holds at most {}",
                                utf8_name, cp932->size(), kMaxAldNameBytes));
    return *cp932;
}

namespace {

// Link number k -> entry k of `volume`.
std::vector<LinkRecord> OwnLinks(int volume, std::size_t entry_count) {
    // The narrowing casts rely on others: the calling constructor caps `entry_count`, and the main
    // constructor refuses a volume outside 1 to 255 before the records are used. Volume 3 with two
    // entries gives {3, 1} and {3, 2}.
    std::vector<LinkRecord> links(entry_count);
    for (std::size_t k = 1; k <= entry_count; ++k)
        links[k - 1] = {static_cast<std::uint8_t>(volume), static_cast<std::uint16_t>(k)};
    return links;
}

} // namespace

ArchiveWriter::ArchiveWriter(std::filesystem::path target, ArchiveLayout layout, int volume,
                             std::size_t entry_count)
    : ArchiveWriter(std::move(target), layout, volume, entry_count,
                    entry_count <= kMaxAldEntries ? OwnLinks(volume, entry_count)
                                                  : std::vector<LinkRecord>()) {}

ArchiveWriter::ArchiveWriter(std::filesystem::path target, ArchiveLayout layout, int volume,
                             std::size_t entry_count, std::span<const LinkRecord> links,
                             Durability durability)
    : target_(std::move(target)), layout_(layout), volume_(volume), entry_count_(entry_count) {
    // The argument checks come before `file_` is opened, so a refused call creates no output.
    if (volume < 1 || volume > 255)
        Fail(fmt::format("volume {} is out of range; a volume number is 1 to 255", volume));
    const std::size_t limit = layout == ArchiveLayout::Ald ? kMaxAldEntries : kMaxDatEntries;
    if (entry_count > limit)
        Fail(fmt::format("{} entries are too many; a {} volume holds at most {}", entry_count,
                         LayoutName(layout), limit));
    if (links.size() > kMaxAldEntries)
        Fail(fmt::format("{} link numbers are too many; a link table holds at most {}",
                         links.size(), kMaxAldEntries));
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (layout == ArchiveLayout::Dat && links[i].slot > kMaxDatEntries)
            Fail(fmt::format("link {} names pointer slot {}; a DAT link table holds at most {}",
                             i + 1, links[i].slot, kMaxDatEntries));
    }

    // An existing file is refused here, before anything is written.
    file_.emplace(target_, OutputOptions{.mode = OutputMode::NeverReplace,
                                         .durable = durability == Durability::Flushed});

    // Slots 0 ... n + 1 and the zero slot that ends the list.
    const std::uint64_t slots = entry_count + kSlotsBesideEntries;
    table_bytes_ = RoundUp((layout == ArchiveLayout::Ald ? kAldSlotWidth : kDatSlotWidth) * slots,
                           kSectorSize);
    link_count_ = links.size();
    sectors_.reserve(entry_count + 1);
    buffer_.reserve(kBufferSize);

    // The sectors of the entries are not known yet, so zeros hold the place that `Finish`
    // overwrites. The link table must end on a sector boundary, because the first entry starts at
    // the position left here and is recorded by sector number.
    WriteZeros(table_bytes_);
    const std::vector<std::uint8_t> link = LinkTableBytes(layout, links);
    link_bytes_ = link.size();
    Write(link.data(), link.size());
}

ArchiveWriter::~ArchiveWriter() = default;

void ArchiveWriter::CheckOpen() const {
    if (committed_)
        Fail("the archive is already complete");
    if (abandoned_ || !file_)
        Fail("the archive was abandoned after an earlier failure");
}

// Runs inside catch blocks, so it must not throw. Without `file_` nothing more can be written, and
// `CheckOpen` refuses each later add or commit.
void ArchiveWriter::Abandon() noexcept {
    abandoned_ = true;
    file_.reset();
}

// Works out where an entry starts and ends, and refuses what does not fit, without changing
// anything. It runs outside the callers' try blocks, so a refusal leaves the archive open and
// another entry can be tried.
ArchiveWriter::Placement ArchiveWriter::Place(std::string_view name, std::uint64_t size,
                                              std::optional<std::uint32_t> header_length) const {
    CheckOpen();
    if (sectors_.size() >= entry_count_)
        FailEntry(name, fmt::format("more entries than the {} announced", entry_count_));

    Placement place;
    place.start = position_;
    if (layout_ == ArchiveLayout::Ald) {
        if (name.find('\0') != std::string_view::npos)
            FailEntry(name, "the name holds a zero byte");
        if (name.size() > kMaxAldNameBytes)
            FailEntry(name, fmt::format("the name is {} bytes long; an ALD entry holds at most {}",
                                        name.size(), kMaxAldNameBytes));
        if (size > std::numeric_limits<std::uint32_t>::max())
            FailEntry(name, fmt::format("{} bytes are too many; an ALD entry holds at most {}",
                                        size, std::numeric_limits<std::uint32_t>::max()));
        place.header_length = header_length.value_or(AldHeaderLength(name.size()));
        // A header may be longer than its content, with zeros filling the rest; at exactly fields
        // plus name, no zero byte follows the name.
        if (place.header_length < kAldHeaderFieldsSize + name.size())
            FailEntry(name, fmt::format("a header of {} bytes cannot hold the fields and the "
                                        "{}-byte name",
                                        place.header_length, name.size()));
        if (place.header_length > kMaxAldHeaderLength)
            FailEntry(name, fmt::format("a header of {} bytes is longer than the {} an ALD "
                                        "entry is given",
                                        place.header_length, kMaxAldHeaderLength));
        place.end = place.start + RoundUp(place.header_length + size, kSectorSize);
        // The footer sits in the sector after the last entry, and needs a pointer too.
        if (place.end / kSectorSize > kMaxAldSector)
            FailEntry(name, fmt::format("the archive would grow past {} bytes, the most that an "
                                        "ALD's 24-bit sector numbers reach",
                                        kMaxAldSector * kSectorSize));
    } else {
        // A DAT entry has no header, so an empty one takes no sector and the next entry starts at
        // the same place.
        place.end = place.start + RoundUp(size, kSectorSize);
        if (place.end / kSectorSize + kDatSectorBias > kMaxDatSectorValue)
            FailEntry(name, fmt::format("the archive would grow past {} bytes, the most that a "
                                        "DAT's 16-bit sector numbers reach",
                                        (kMaxDatSectorValue - kDatSectorBias) * kSectorSize));
    }
    return place;
}

void ArchiveWriter::BeginEntry(std::string_view name, std::uint64_t filetime, std::uint64_t size,
                               const Placement& place) {
    sectors_.push_back(static_cast<std::uint32_t>(place.start / kSectorSize));
    if (layout_ != ArchiveLayout::Ald)
        return;
    const std::uint64_t header_length = place.header_length;
    // Sized for the longest name `Place` lets through, so the copy below cannot overrun; a longer
    // header gets its remaining zeros from `WriteZeros`.
    std::array<std::uint8_t, kAldHeaderFieldsSize + kMaxAldNameBytes + 1> header{};
    put_u32(&header[kAldHeaderLengthField], static_cast<std::uint32_t>(header_length));
    put_u32(&header[kAldDataSizeField], static_cast<std::uint32_t>(size));
    // Low half first: 0x01D0000012345678 is stored as 0x12345678, then 0x01D00000.
    put_u32(&header[kAldTimeStampField], static_cast<std::uint32_t>(filetime));
    put_u32(&header[kAldTimeStampField + 4], static_cast<std::uint32_t>(filetime >> 32));
    std::copy(name.begin(), name.end(), header.begin() + kAldHeaderFieldsSize);
    Write(header.data(), kAldHeaderFieldsSize + name.size());
    WriteZeros(header_length - kAldHeaderFieldsSize - name.size());
}

// Relies on exactly the planned header and data having been written: with `position_` past
// `place.end`, the unsigned subtraction would wrap. Afterwards the two are equal, on the sector
// boundary where the next entry starts.
void ArchiveWriter::EndEntry(const Placement& place) {
    WriteZeros(place.end - position_);
}

void ArchiveWriter::AddEntry(std::string_view name, std::uint64_t filetime,
                             std::span<const std::uint8_t> data,
                             std::optional<std::uint32_t> header_length) {
    const Placement place = Place(name, data.size(), header_length);
    try {
        BeginEntry(name, filetime, data.size(), place);
        Write(data.data(), data.size());
        EndEntry(place);
    } catch (...) {
        Abandon();
        throw;
    }
}

void ArchiveWriter::AddEntryFromFile(std::string_view name, std::uint64_t filetime,
                                     const std::filesystem::path& source,
                                     std::optional<std::uint32_t> header_length) {
    const ReadOnlyFile in(source);
    const auto size = static_cast<std::uint64_t>(in.size());
    const Placement place = Place(name, size, header_length);
    try {
        CopyEntry(name, filetime, size, place, in);
    } catch (...) {
        Abandon();
        throw;
    }
}

// Reads straight into the free part of `buffer_` rather than through a second buffer. With 100
// bytes buffered and a source of 1,500,000, the first read takes 1,048,476 bytes, then the full
// buffer is flushed and the second takes 451,524.
void ArchiveWriter::CopyEntry(std::string_view name, std::uint64_t filetime, std::uint64_t size,
                              const Placement& place, const ReadOnlyFile& in) {
    BeginEntry(name, filetime, size, place);
    std::uint64_t done = 0;
    while (done < size) {
        if (buffer_.size() == kBufferSize)
            Flush();
        const std::size_t room = kBufferSize - buffer_.size();
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(room, size - done));
        const std::size_t used = buffer_.size();
        buffer_.resize(used + want);
        const std::size_t got =
            in.read_at(static_cast<std::int64_t>(done), {buffer_.data() + used, want});
        buffer_.resize(used + got);
        position_ += got;
        done += got;
        if (got < want)
            throw Error(ErrorKind::CannotRead,
                        fmt::format("{}: cannot read: the file became shorter while it was read",
                                    in.path().string()));
    }
    // The layout is fixed by the size measured at the start, so one byte is tried past it to
    // notice growth, even for an empty source.
    std::uint8_t extra = 0;
    if (in.read_at(static_cast<std::int64_t>(size), {&extra, 1}) > 0)
        throw Error(
            ErrorKind::CannotRead,
            fmt::format("{}: cannot read: the file grew while it was read", in.path().string()));
    EndEntry(place);
}

void ArchiveWriter::Commit() {
    CheckOpen();
    // Checked outside the try block, so a commit that comes too early leaves the archive open for
    // the missing entries.
    if (sectors_.size() != entry_count_)
        Fail(
            fmt::format("{} entries were announced but {} written", entry_count_, sectors_.size()));
    try {
        Finish();
    } catch (...) {
        Abandon();
        throw;
    }
}

void ArchiveWriter::Finish() {
    // Where the last entry ends, which for ALD is also the footer's sector. This extra value is
    // one reason a failed `Finish` cannot be run again: the count would no longer match.
    const auto end_sector = static_cast<std::uint32_t>(position_ / kSectorSize);
    sectors_.push_back(end_sector);

    if (layout_ == ArchiveLayout::Ald) {
        std::array<std::uint8_t, kAldFooterSize> footer{};
        std::copy(kAldFooterMagic.begin(), kAldFooterMagic.end(), footer.begin());
        put_u32(&footer[kAldFooterLengthField], static_cast<std::uint32_t>(kAldFooterSize));
        footer[kAldFooterVolumeField] = static_cast<std::uint8_t>(volume_);
        put_u16(&footer[kAldFooterCountField], static_cast<std::uint16_t>(link_count_));
        Write(footer.data(), footer.size());
    }
    // The last buffered bytes must go out before the commit, or the file would lack its tail.
    Flush();

    std::vector<std::uint8_t> table(table_bytes_, 0);
    if (layout_ == ArchiveLayout::Ald) {
        // Lowest byte first: sector 0x012345 is stored as the bytes 45 23 01.
        auto put_u24 = [&](std::size_t slot, std::uint32_t v) {
            std::uint8_t* p = &table[kAldSlotWidth * slot];
            p[0] = static_cast<std::uint8_t>(v);
            p[1] = static_cast<std::uint8_t>(v >> 8);
            p[2] = static_cast<std::uint8_t>(v >> 16);
        };
        put_u24(kLinkTableSlot, static_cast<std::uint32_t>(table_bytes_ / kSectorSize));
        for (std::size_t k = 0; k < sectors_.size(); ++k)
            put_u24(kFirstEntrySlot + k, sectors_[k]);
    } else {
        // `sectors_` holds plain sector numbers; the bias is added here, and `Place` has kept the
        // entries' sums within 16 bits.
        auto put_slot = [&](std::size_t slot, std::uint64_t sector) {
            put_u16(&table[kDatSlotWidth * slot],
                    static_cast<std::uint16_t>(sector + kDatSectorBias));
        };
        put_slot(kLinkTableSlot, table_bytes_ / kSectorSize);
        for (std::size_t k = 0; k < sectors_.size(); ++k)
            put_slot(kFirstEntrySlot + k, sectors_[k]);
    }
    file_->write_at(0, table);
    file_->commit();
    committed_ = true;
}

void ArchiveWriter::Write(const std::uint8_t* data, std::size_t size) {
    position_ += size;
    // The buffer goes out first, which keeps the bytes in order: data of `kBufferSize` or more
    // finds it empty and is written directly.
    if (buffer_.size() + size > kBufferSize)
        Flush();
    if (size >= kBufferSize) {
        file_->write({data, size});
        return;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

void ArchiveWriter::WriteZeros(std::uint64_t count) {
    while (count > 0) {
        if (buffer_.size() == kBufferSize)
            Flush();
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, kBufferSize - buffer_.size()));
        buffer_.resize(buffer_.size() + n, 0);
        position_ += n;
        count -= n;
    }
}

void ArchiveWriter::Flush() {
    if (buffer_.empty())
        return;
    file_->write(buffer_);
    buffer_.clear();
}

void ArchiveWriter::Fail(const std::string& reason) const {
    throw Error(fmt::format("{}: {}", target_.string(), reason));
}

void ArchiveWriter::FailEntry(std::string_view name, const std::string& reason) const {
    // Right only while the entry has not been added to `sectors_`, which holds for `Place`, its
    // caller: with two entries written, the refused one is number 3.
    const std::size_t number = sectors_.size() + 1;
    if (layout_ == ArchiveLayout::Ald)
        Fail(fmt::format("entry {} {}: {}", number, Quoted(name), reason));
    Fail(fmt::format("entry {}: {}", number, reason));
}

void WriteArchive(const std::filesystem::path& target, ArchiveLayout layout, int volume,
                  std::span<const EntryToWrite> entries) {
    // The entries take the pointer slots in the order given. An exception on the way destroys the
    // writer with its output uncommitted.
    ArchiveWriter writer(target, layout, volume, entries.size());
    for (const EntryToWrite& entry : entries)
        writer.AddEntry(entry.name, entry.filetime, entry.data);
    writer.Commit();
}

} // namespace tessaly
