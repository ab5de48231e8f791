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
    for (std::size_t i = 0; i < bytes.size(); ++i)
        v |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    return v;
}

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
        if (name.find("CG") != std::string::npos)
            return akCgDat;
        if (name.find("DISK") != std::string::npos)
            return akDiskDat;
    }
    return std::nullopt;
}

TUnAld::TUnAld(const std::filesystem::path& file_name) {
    Open(std::make_unique<FileByteSource>(file_name), file_name);
}

TUnAld::TUnAld(std::unique_ptr<ByteSource> source, const std::filesystem::path& file_name) {
    Open(std::move(source), file_name);
}

void TUnAld::Reopen(const std::filesystem::path& file_name) {
    Close();
    Open(std::make_unique<FileByteSource>(file_name), file_name); // a failure leaves it closed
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

void TUnAld::Open(std::unique_ptr<ByteSource> source, const std::filesystem::path& file_name) {
    if (!source)
        return; // nothing to read: closed
    source_ = std::move(source);
    identity_ = source_->identity();
    file_name_ = file_name;
    kind_ = AldKindOf(file_name);
    if (!kind_)
        return; // open, but no archive: no entries
    slot_width_ = static_cast<std::uint8_t>(*kind_ == akAld ? kAldSlotWidth : kDatSlotWidth);
    try {
        ReadIndex();
    } catch (...) {
        Close();
        throw;
    }
    // A damaged first header leaves no entry current; selecting that entry reports the damage.
    if (!entries_.empty() && !entries_.front().error)
        index_ = 1;
}

std::int64_t TUnAld::OffsetOfSlotValue(std::uint32_t value) const {
    if (*kind_ == akAld)
        return static_cast<std::int64_t>(value) * static_cast<std::int64_t>(kSectorSize);
    if (value == 0)
        return source_->size();
    return (static_cast<std::int64_t>(value) - kDatSectorBias) *
           static_cast<std::int64_t>(kSectorSize);
}

void TUnAld::ReadIndex() {
    // Slots 0 ... kMaxScannedSlots in one read. The scan of slots 1, 2, ... stops at a zero
    // slot, at the end of the file, at `TableEnd`, or after `kMaxScannedSlots` slots; of the
    // slots it passed, the last names the end of the last entry.
    const std::size_t width = slot_width_;
    std::vector<std::uint8_t> table(width * (kMaxScannedSlots + 1));
    const std::size_t got = source_->read_at(0, table);
    const auto slot = [&](std::size_t k) {
        return slot_value(std::span<const std::uint8_t>(table).subspan(k * width, width));
    };
    table_end_ = OffsetOfSlotValue(slot(kLinkTableSlot));

    std::int32_t n = 0;
    for (;;) {
        ++n;
        const std::size_t end = (static_cast<std::size_t>(n) + 1) * width; // past slot n
        if (end > got || slot(static_cast<std::size_t>(n)) == 0)
            break;
        if (static_cast<std::int64_t>(end) >= table_end_)
            break;
        if (n > kMaxListedEntries + 1) {
            count_limited_ = true;
            break;
        }
    }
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
        entry.data_size = OffsetOfSlotValue(slot(static_cast<std::size_t>(k) + 1)) - start;
        entry.ext = ExtensionOf(entry.name);
        entry.type = EntryTypeOf(entry.ext);
    }
}

ArchiveEntry TUnAld::ReadAldEntry(std::int32_t k, std::int64_t start) const {
    ArchiveEntry entry;
    entry.number = k;
    entry.start = start;
    // The fixed fields, then the name field: bytes 16 .. H - 1, at most `kAldMaxNameField`.
    std::array<std::uint8_t, kAldHeaderFieldsSize + kAldMaxNameField> header;
    const std::size_t got = source_->read_at(start, header);
    if (got < kAldHeaderFieldsSize) {
        entry.error =
            Error(fmt::format("the header at byte {} is cut short by the end of the file", start),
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
    entry.data_offset = start + entry.header_size;
    const std::size_t field =
        entry.header_size > kAldHeaderFieldsSize
            ? std::min<std::size_t>(entry.header_size - kAldHeaderFieldsSize, kAldMaxNameField)
            : 0;
    const std::size_t available = std::min(field, got - kAldHeaderFieldsSize);
    const auto* first = reinterpret_cast<const char*>(header.data() + kAldHeaderFieldsSize);
    entry.name.assign(first, std::find(first, first + available, '\0'));
    entry.ext = ExtensionOf(entry.name);
    entry.type = EntryTypeOf(entry.ext);
    return entry;
}

std::int64_t TUnAld::SlotOffset(std::int64_t k) const {
    if (!source_ || !kind_ || k < 0)
        return 0;
    std::array<std::uint8_t, kAldSlotWidth> bytes{};
    const std::span<std::uint8_t> slot(bytes.data(), slot_width_);
    source_->read_at(k * slot_width_, slot);
    return OffsetOfSlotValue(slot_value(slot));
}

const ArchiveEntry& TUnAld::Current() const {
    static const ArchiveEntry kNoEntry;
    return index_ > 0 ? entries_[static_cast<std::size_t>(index_ - 1)] : kNoEntry;
}

void TUnAld::SelectEntry(std::int32_t k) {
    if (!source_ || !kind_ || k < 1 || k > Count())
        return;
    const ArchiveEntry& entry = entries_[static_cast<std::size_t>(k - 1)];
    if (entry.error)
        throw *entry.error;
    index_ = k;
}

std::string TUnAld::EntryLabel() const {
    return fmt::format("{}: {}", file_name_.string(), Current().Label());
}

} // namespace tessaly
