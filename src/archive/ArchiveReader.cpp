/*
 * Reads the index of an ALD or DAT volume into a list of entries and keeps one of them current.
 * The constructors and Reopen all go through Open, which settles the kind and slot width and has
 * ReadIndex scan the pointer table; ALD entries then get their details from their headers, DAT
 * entries from the slots and a made-up name. The later queries rely on the source, kind and slot
 * width set there. Entry numbers count from 1, while the list counts from 0.
 */
#include "archive/ArchiveReader.h"

#include "archive/OutputName.h"
#include "base/ByteReader.h"
#include "base/Error.h"
#include "text/Cp932.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <string_view>

namespace tessaly {
namespace {

// Changes ASCII letters only, so the bytes of multi-byte characters stay as they are and the
// locale plays no part.
std::string upper_ascii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// A slot value: `width` little-endian bytes.
std::uint32_t slot_value(std::span<const std::uint8_t> bytes) {
    std::uint32_t v = 0;
    // The bytes 02 01 00 give 2 + 1 * 256 = 258.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        v |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    return v;
}

// Entry 7 becomes "CG0007.VSP" or "DISK0007.SCO"; a number above 9999 simply makes the name
// longer.
std::string made_name(TAldKind kind, std::int32_t k) {
    return kind == akCgDat ? fmt::format("CG{:04d}.VSP", k) : fmt::format("DISK{:04d}.SCO", k);
}

} // namespace

std::optional<TAldKind> AldKindOf(const std::filesystem::path& file_name) {
    // The file system's name is UTF-8, not code page 932: its extension starts at the last
    // dot byte, whatever byte stands before it.
    const std::string name = upper_ascii(file_name.filename().string());
    const std::size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (ext == ".ALD")
        return akAld;
    if (ext == ".DAT") {
        // "CG" is looked for first, so a name holding both words counts as akCgDat.
        if (name.find("CG") != std::string::npos)
            return akCgDat;
        if (name.find("DISK") != std::string::npos)
            return akDiskDat;
    }
    return std::nullopt;
}

TUnAld::TUnAld(const std::filesystem::path& file_name, EntryLimit limit) {
    Open(std::make_unique<FileByteSource>(file_name), file_name, limit);
}

TUnAld::TUnAld(const std::filesystem::path& file_name, TAldKind kind, EntryLimit limit) {
    Open(std::make_unique<FileByteSource>(file_name), file_name, limit, kind);
}

TUnAld::TUnAld(std::unique_ptr<ByteSource> source, const std::filesystem::path& file_name,
               EntryLimit limit) {
    Open(std::move(source), file_name, limit);
}

void TUnAld::Reopen(const std::filesystem::path& file_name) {
    // Open does not clear the entry list, and ReadIndex appends to it, so the old archive's state
    // has to go first.
    Close();
    // A failure leaves it closed.
    Open(std::make_unique<FileByteSource>(file_name), file_name, EntryLimit::Design);
}

void TUnAld::Close() {
    source_.reset();
    identity_.reset();
    file_name_.clear();
    kind_.reset();
    slot_width_ = 0;
    table_end_ = 0;
    count_limited_ = false;
    entries_.clear();
    index_ = 0;
}

void TUnAld::Open(std::unique_ptr<ByteSource> source, const std::filesystem::path& file_name,
                  EntryLimit limit, std::optional<TAldKind> kind) {
    if (!source)
        return; // nothing to read: closed
    source_ = std::move(source);
    identity_ = source_->identity();
    file_name_ = file_name;
    // A kind given by the caller wins over the file name.
    kind_ = kind ? kind : AldKindOf(file_name);
    if (!kind_)
        return; // open, but no archive: no entries
    slot_width_ = static_cast<std::uint8_t>(*kind_ == akAld ? kAldSlotWidth : kDatSlotWidth);
    try {
        ReadIndex(limit);
    } catch (...) {
        // The index may be half built at this point; closing drops it before the error goes on to
        // the caller.
        Close();
        throw;
    }
    // A damaged first header leaves no entry current; selecting that entry reports the damage.
    if (!entries_.empty() && !entries_.front().error)
        index_ = 1;
}

// An ALD value 2 means byte 512; a DAT value 3 means (3 - 1) * 256 = 512, and a DAT value 0 the
// file's size. The kind must be set before this is called.
std::int64_t TUnAld::OffsetOfSlotValue(std::uint32_t value) const {
    if (*kind_ == akAld)
        return static_cast<std::int64_t>(value) * static_cast<std::int64_t>(kSectorSize);
    if (value == 0)
        return source_->size();
    return (static_cast<std::int64_t>(value) - kDatSectorBias) *
           static_cast<std::int64_t>(kSectorSize);
}

void TUnAld::ReadIndex(EntryLimit limit) {
    // The scan of slots 1, 2, ... stops at a zero slot, at the end of the file, at `TableEnd`,
    // or (for the design's limit) after `kMaxScannedSlots` slots; of the slots it passed, the
    // last names the end of the last entry. Slots 0 ... kMaxScannedSlots come in one read; a
    // table without the limit is read on in reads twice as large, so what is read grows with
    // what the file holds.
    const std::size_t width = slot_width_;
    // 3002 slots, that is 9006 bytes for an ALD and 6004 for a DAT. The buffer starts zeroed, so
    // slot 0 of an empty file reads as 0.
    std::vector<std::uint8_t> table(width * (kMaxScannedSlots + 1));
    std::size_t got = source_->read_at(0, table);
    const auto slot = [&](std::size_t k) {
        return slot_value(std::span<const std::uint8_t>(table).subspan(k * width, width));
    };
    table_end_ = OffsetOfSlotValue(slot(kLinkTableSlot));

    std::int32_t n = 0;
    for (;;) {
        ++n;
        const std::size_t end = (static_cast<std::size_t>(n) + 1) * width; // past slot n
        // A buffer that was not filled means the file has ended, so reading on makes sense only
        // after a full read.
        if (end > table.size() && got == table.size() && limit == EntryLimit::None) {
            // No further than the file goes, nor past the link table.
            const std::size_t old_size = table.size();
            const auto most = static_cast<std::size_t>(
                std::max<std::int64_t>(std::min(source_->size(), table_end_), 0));
            if (most <= old_size)
                break;
            table.resize(std::min(old_size * 2, most));
            got += source_->read_at(static_cast<std::int64_t>(old_size),
                                    std::span<std::uint8_t>(table).subspan(old_size));
        }
        // The length test must come first: it keeps slot() within the bytes actually read.
        if (end > got || slot(static_cast<std::size_t>(n)) == 0)
            break;
        if (static_cast<std::int64_t>(end) >= table_end_)
            break;
        if (limit == EntryLimit::Design && n > kMaxListedEntries + 1) {
            // Reached at slot 3001 when it is neither zero nor past the table, which leaves 3001 -
            // 2 = 2999 entries listed.
            count_limited_ = true;
            break;
        }
    }
    // The scan stopped at slot n, and slot n - 1 names the end. With slots 1 to 3 in use and slot
    // 4 zero, n is 4 and there are 2 entries. An empty table stops at n = 1, which the lower bound
    // turns into 0.
    const std::int32_t count = std::max<std::int32_t>(n - 2, 0);

    entries_.reserve(static_cast<std::size_t>(count));
    for (std::int32_t k = 1; k <= count; ++k) {
        const std::int64_t start = OffsetOfSlotValue(slot(static_cast<std::size_t>(k)));
        if (*kind_ == akAld) {
            entries_.push_back(ReadAldEntry(k, start));
            continue;
        }
        ArchiveEntry& entry = entries_.emplace_back();
        entry.number = k;
        entry.name = made_name(*kind_, k);
        entry.start = start;
        entry.data_offset = start;
        // A DAT records no sizes, so the distance to the next slot serves, sector padding
        // included: slots 3 and 7 give 1024 bytes. The next slot exists for the last entry too, as
        // the end slot. Slots out of order give a negative size.
        entry.data_size = OffsetOfSlotValue(slot(static_cast<std::size_t>(k) + 1)) - start;
        entry.ext = ExtensionOf(entry.name);
        entry.type = EntryTypeOf(entry.ext);
    }
}

// Notes a header that is cut short in the entry instead of throwing, so one damaged entry does not
// keep the others from being listed.
ArchiveEntry TUnAld::ReadAldEntry(std::int32_t k, std::int64_t start) const {
    ArchiveEntry entry;
    entry.number = k;
    entry.start = start;
    // The fixed fields, then the name field: bytes 16 .. H - 1, at most `kAldMaxNameField`.
    std::array<std::uint8_t, kAldHeaderFieldsSize + kAldMaxNameField> header;
    const std::size_t got = source_->read_at(start, header);
    if (got < kAldHeaderFieldsSize) {
        entry.error =
            Error(ErrorKind::ArchiveDamaged,
                  fmt::format("the header at byte {} is cut short by the end of the file", start),
                  file_name_, fmt::format("entry {}", k));
        return entry;
    }
    ByteReader reader(std::span<const std::uint8_t>(header.data(), got));
    reader.seek(kAldHeaderLengthField);
    entry.header_size = reader.u32();
    reader.seek(kAldDataSizeField);
    entry.data_size = reader.u32();
    reader.seek(kAldTimeStampField);
    reader.try_u64(entry.time_stamp);
    // Uses the full recorded length, even when it exceeds what was read here: start 512 and length
    // 32 put the data at byte 544.
    entry.data_offset = start + entry.header_size;
    // The subtraction is unsigned, so a length of 16 or less must be caught first or it would
    // wrap; such a header gives an empty name.
    const std::size_t field =
        entry.header_size > kAldHeaderFieldsSize
            ? std::min<std::size_t>(entry.header_size - kAldHeaderFieldsSize, kAldMaxNameField)
            : 0;
    const std::size_t available = std::min(field, got - kAldHeaderFieldsSize);
    const auto* first = reinterpret_cast<const char*>(header.data() + kAldHeaderFieldsSize);
    // The name ends at the first zero byte, or fills all the available bytes when there is none.
    entry.name.assign(first, std::find(first, first + available, '\0'));
    entry.ext = ExtensionOf(entry.name);
    entry.type = EntryTypeOf(entry.ext);
    return entry;
}

// Gives DAT entry k a name made from another number. Its own number stays, so it is still selected
// by k. An ALD, whose names come from the file, and a k out of range are left alone.
void TUnAld::NumberMadeName(std::int32_t k, std::int32_t number) {
    if (!kind_ || *kind_ == akAld || k < 1 || k > Count())
        return;
    ArchiveEntry& entry = entries_[static_cast<std::size_t>(k - 1)];
    entry.name = made_name(*kind_, number);
    entry.ext = ExtensionOf(entry.name);
    entry.type = EntryTypeOf(entry.ext);
}

std::optional<ArchiveLayout> TUnAld::Layout() const {
    if (!source_ || !kind_)
        return std::nullopt;
    return *kind_ == akAld ? ArchiveLayout::Ald : ArchiveLayout::Dat;
}

std::vector<LinkRecord> TUnAld::ReadLinkTable() const {
    const std::optional<ArchiveLayout> layout = Layout();
    if (!layout)
        return {};
    // The table ends where the first entry (or, with none, the end) starts; it is read no
    // further than the file goes, and no further than the most records a table can number.
    const std::int64_t start = SlotOffset(kLinkTableSlot);
    const std::int64_t record = static_cast<std::int64_t>(
        *layout == ArchiveLayout::Ald ? kAldLinkRecordSize : kDatLinkRecordSize);
    // 196606 bytes for an ALD and 131071 for a DAT; the extra byte leaves room for the mark that
    // ends a DAT's table.
    const std::int64_t most = record * static_cast<std::int64_t>(kMaxAldEntries) + 1;
    const std::int64_t end = std::min({SlotOffset(kFirstEntrySlot), source_->size(), start + most});
    // Damaged slots can place the table behind the first entry or past the end of the file; that
    // counts as no records.
    if (start < 0 || end <= start)
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end - start));
    source_->read_at(start, bytes);
    return ParseLinkTable(*layout, bytes);
}

std::optional<std::uint8_t> TUnAld::FooterVolume() const {
    if (Layout() != ArchiveLayout::Ald)
        return std::nullopt;
    std::array<std::uint8_t, kAldFooterSize> footer{};
    // The slot after the last listed entry: with 2 entries, slot 3. The magic is checked because a
    // damaged or cut-off volume can have other bytes there.
    const std::int64_t at = SlotOffset(static_cast<std::int64_t>(Count()) + 1);
    if (at <= 0 || source_->read_at(at, footer) < kAldFooterSize ||
        !std::equal(kAldFooterMagic.begin(), kAldFooterMagic.end(), footer.begin()))
        return std::nullopt;
    return footer[kAldFooterVolumeField];
}

// Reads the slot from the source anew, so it also reaches slots beyond the listed entries. Without
// an archive, or for a negative k, the result is 0.
std::int64_t TUnAld::SlotOffset(std::int64_t k) const {
    if (!source_ || !kind_ || k < 0)
        return 0;
    // Wide enough for either layout; the span narrows it to the 2 bytes of a DAT slot. Bytes past
    // the end of the file stay zero.
    std::array<std::uint8_t, kAldSlotWidth> bytes{};
    const std::span<std::uint8_t> slot(bytes.data(), slot_width_);
    source_->read_at(k * slot_width_, slot);
    return OffsetOfSlotValue(slot_value(slot));
}

// With nothing current this returns a shared empty entry numbered 0, so callers need no null
// check. A reference to a listed entry lasts only until the archive is closed or reopened.
const ArchiveEntry& TUnAld::Current() const {
    static const ArchiveEntry kNoEntry;
    return index_ > 0 ? entries_[static_cast<std::size_t>(index_ - 1)] : kNoEntry;
}

void TUnAld::SelectEntry(std::int32_t k) {
    if (!source_ || !kind_ || k < 1 || k > Count())
        return;
    const ArchiveEntry& entry = entries_[static_cast<std::size_t>(k - 1)];
    // Thrown before the index changes, so the entry that was current stays current.
    if (entry.error)
        throw *entry.error;
    index_ = k;
}

std::string TUnAld::EntryLabel() const {
    return fmt::format("{}: {}", file_name_.string(), Current().Label());
}

} // namespace tessaly
