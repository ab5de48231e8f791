#pragma once

// Copies of one byte string spread over more memory than the processor's caches hold, handed
// out in turn. Reading the next copy reads bytes that no cache holds, as when a program decodes
// pictures one after another out of an archive: each picture's bytes come from memory once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace tessaly::bench {

class ColdCopies {
public:
    // Several times the largest last-level caches of today's processors.
    static constexpr std::size_t kDefaultTotal = std::size_t{256} << 20;

    // Copies filling `total` bytes; a total of 0 (or one copy's size) keeps one copy, which
    // stays hot.
    explicit ColdCopies(std::span<const std::uint8_t> bytes, std::size_t total = kDefaultTotal)
        : size_(bytes.size()), stride_((bytes.size() + 63) / 64 * 64),
          count_(stride_ == 0 ? 1 : std::max<std::size_t>(1, total / stride_)),
          pool_(count_ * stride_) {
        for (std::size_t i = 0; i < count_; ++i)
            std::memcpy(pool_.data() + i * stride_, bytes.data(), size_);
    }

    std::size_t size() const { return size_; }

    // The next copy, the oldest one touched.
    std::span<const std::uint8_t> next() {
        const std::uint8_t* copy = pool_.data() + next_ * stride_;
        next_ = next_ + 1 == count_ ? 0 : next_ + 1;
        return {copy, size_};
    }

private:
    std::size_t size_;
    std::size_t stride_;
    std::size_t count_;
    std::vector<std::uint8_t> pool_;
    std::size_t next_ = 0;
};

} // namespace tessaly::bench
