/*
 * Serves reads at an offset from a file or from memory, with the same outcome for both: the count
 * says how many bytes are real, and the rest of the buffer is zeroed.
 */
#include "base/ByteSource.h"

#include <algorithm>
#include <utility>

namespace tessaly {

FileByteSource::FileByteSource(const std::filesystem::path& path) : file_(path) {}

FileByteSource::FileByteSource(ReadOnlyFile file) : file_(std::move(file)) {}

std::size_t FileByteSource::read_at(std::int64_t offset, std::span<std::uint8_t> out) const {
    const std::size_t got = file_.read_at(offset, out);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), std::uint8_t{0});
    return got;
}

std::size_t MemoryByteSource::read_at(std::int64_t offset, std::span<std::uint8_t> out) const {
    std::size_t got = 0;
    if (offset >= 0 && static_cast<std::uint64_t>(offset) < bytes_.size()) {
        const auto start = static_cast<std::size_t>(offset);
        // With 10 bytes held, a read of 4 at offset 8 gets 2 and leaves two zeros behind them.
        got = std::min(out.size(), bytes_.size() - start);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(start), got, out.begin());
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), std::uint8_t{0});
    return got;
}

} // namespace tessaly
