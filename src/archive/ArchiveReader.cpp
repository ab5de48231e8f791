#include "archive/ArchiveReader.h"

#include "archive/OutputName.h"
#include "base/ByteReader.h"
#include "base/Error.h"
#include "text/Cp932.h"

#include <algorithm>
#include <array>
#include <cstdio>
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

// A slot value: `width` little-endian bytes, the missing ones zero.
std::uint32_t slot_value(std::span<const std::uint8_t> bytes) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        v |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    return v;
}

std::string made_name(TAldKind kind, std::int32_t k) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, kind == akCgDat ? "CG%04d.VSP" : "DISK%04d.SCO", k);
    return buffer;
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
    Open(file_name);
}

void TUnAld::Reopen(const std::filesystem::path& file_name) {
    Close();
    Open(file_name);
}

void TUnAld::Close() {
    file_.close();
    file_name_.clear();
    kind_.reset();
    slot_width_ = 0;
    table_end_ = 0;
    count_ = 0;
    count_limited_ = false;
    index_ = 0;
    entry_name_.clear();
    entry_ext_.clear();
    data_offset_ = 0;
    data_size_ = 0;
}

void TUnAld::Open(const std::filesystem::path& file_name) {
    ReadOnlyFile file(file_name); // a failure leaves this object closed
    file_ = std::move(file);
    file_name_ = file_name;
    kind_ = AldKindOf(file_name);
    if (!kind_)
        return; // open, but no archive: no entries
    slot_width_ = *kind_ == akAld ? 3 : 2;
    table_end_ = SlotOffset(0);
    CountEntries();
    try {
        SelectEntry(1);
    } catch (const Error&) {
        // A damaged first header: the archive still opens, with no entry current; selecting
        // that entry again reports the damage.
    }
}

void TUnAld::CountEntries() {
    // Slots 1 .. 3001 at most, read in one go; each step is one slot of the scan. The scan
    // stops at a zero slot, at the end of the file, at `TableEnd`, or after 3001 slots.
    constexpr std::int32_t kMaxSlots = kMaxCount + 2;
    const std::size_t width = slot_width_;
    std::vector<std::uint8_t> table(width * kMaxSlots);
    const std::size_t got = file_.read_at(static_cast<std::int64_t>(width), table);
    ByteReader reader(std::span<const std::uint8_t>(table.data(), got));

    std::int32_t n = 0;
    for (;;) {
        std::span<const std::uint8_t> slot;
        const std::size_t start = reader.position();
        const bool whole = reader.try_bytes(width, slot);
        if (!whole)
            slot = reader.data().subspan(start);
        ++n;
        if (slot_value(slot) == 0 || !whole)
            break;
        const std::int64_t position_after =
            static_cast<std::int64_t>(width) + static_cast<std::int64_t>(reader.position());
        if (position_after >= table_end_)
            break;
        if (n > kMaxCount + 1) {
            count_limited_ = true;
            break;
        }
    }
    count_ = std::max<std::int32_t>(n - 2, 0);
}

std::int64_t TUnAld::SlotOffset(std::int64_t k) const {
    if (!file_.is_open() || !kind_ || k < 0)
        return 0;
    std::array<std::uint8_t, 3> bytes{};
    const std::size_t got =
        file_.read_at(k * slot_width_, std::span<std::uint8_t>(bytes.data(), slot_width_));
    const std::uint32_t v = slot_value(std::span<const std::uint8_t>(bytes.data(), got));
    if (*kind_ == akAld)
        return static_cast<std::int64_t>(v) * 256;
    if (v == 0)
        return file_.size();
    return (static_cast<std::int64_t>(v) - 1) * 256;
}

void TUnAld::SelectEntry(std::int32_t k) {
    if (!file_.is_open() || !kind_ || k < 1 || k > count_)
        return;
    const std::int64_t start = SlotOffset(k);
    std::string name;
    std::int64_t offset = 0;
    std::int64_t size = 0;
    if (*kind_ == akAld) {
        // The 16-byte header, then the name field: bytes 16 .. H - 1, at most 257 of them.
        std::array<std::uint8_t, 16 + kMaxNameField> header{};
        const std::size_t got = file_.read_at(start, header);
        if (got < 16)
            throw Error(file_name_.string() + ": entry " + std::to_string(k) +
                        ": the header at byte " + std::to_string(start) +
                        " is cut short by the end of the file");
        ByteReader reader(std::span<const std::uint8_t>(header.data(), got));
        const std::uint32_t header_length = reader.u32();
        size = reader.u32();
        offset = start + header_length;
        const std::size_t field =
            header_length > 16 ? std::min<std::size_t>(header_length - 16, kMaxNameField) : 0;
        const std::size_t available = std::min(field, got - 16);
        const auto* first = reinterpret_cast<const char*>(header.data() + 16);
        name.assign(first, std::find(first, first + available, '\0'));
    } else {
        offset = start;
        size = SlotOffset(static_cast<std::int64_t>(k) + 1) - start;
        name = made_name(*kind_, k);
    }
    index_ = k;
    entry_ext_ = ExtensionOf(name);
    entry_name_ = std::move(name);
    data_offset_ = offset;
    data_size_ = size;
}

std::string TUnAld::EntryLabel() const {
    return file_name_.string() + ": entry " + std::to_string(index_) + " (" +
           Cp932ToEscapedUtf8(entry_name_) + ")";
}

} // namespace tessaly
