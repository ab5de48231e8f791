#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaly {

// A bounds-checked little-endian reader over a byte span. Reads past the end never touch
// memory outside the span: they fail (the `try_` forms) or give zero and set `overrun()`.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data, std::size_t position = 0)
        : data_(data), pos_(position <= data.size() ? position : data.size()) {}

    std::size_t position() const { return pos_; }
    std::size_t size() const { return data_.size(); }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool at_end() const { return pos_ >= data_.size(); }
    bool overrun() const { return overrun_; }
    std::span<const std::uint8_t> data() const { return data_; }

    // Moves to an absolute position; false (and the position unchanged) when it is past the end.
    bool seek(std::size_t position) {
        if (position > data_.size())
            return false;
        pos_ = position;
        return true;
    }

    bool try_u8(std::uint8_t& out) {
        if (pos_ >= data_.size())
            return fail();
        out = data_[pos_++];
        return true;
    }
    bool try_u16(std::uint16_t& out) {
        if (remaining() < 2)
            return fail();
        out = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    bool try_u24(std::uint32_t& out) {
        if (remaining() < 3)
            return fail();
        out = static_cast<std::uint32_t>(data_[pos_]) |
              (static_cast<std::uint32_t>(data_[pos_ + 1]) << 8) |
              (static_cast<std::uint32_t>(data_[pos_ + 2]) << 16);
        pos_ += 3;
        return true;
    }
    bool try_u32(std::uint32_t& out) {
        if (remaining() < 4)
            return fail();
        out = static_cast<std::uint32_t>(data_[pos_]) |
              (static_cast<std::uint32_t>(data_[pos_ + 1]) << 8) |
              (static_cast<std::uint32_t>(data_[pos_ + 2]) << 16) |
              (static_cast<std::uint32_t>(data_[pos_ + 3]) << 24);
        pos_ += 4;
        return true;
    }
    bool try_u64(std::uint64_t& out) {
        std::uint32_t lo = 0, hi = 0;
        if (remaining() < 8)
            return fail();
        try_u32(lo);
        try_u32(hi);
        out = (static_cast<std::uint64_t>(hi) << 32) | lo;
        return true;
    }
    // The next `count` bytes as a span; fails when fewer remain.
    bool try_bytes(std::size_t count, std::span<const std::uint8_t>& out) {
        if (remaining() < count)
            return fail();
        out = data_.subspan(pos_, count);
        pos_ += count;
        return true;
    }

    // Forms that give 0 past the end (and set `overrun()`), for decoders that stop on it.
    std::uint8_t u8() {
        std::uint8_t v = 0;
        try_u8(v);
        return v;
    }
    std::uint16_t u16() {
        std::uint16_t v = 0;
        try_u16(v);
        return v;
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        try_u32(v);
        return v;
    }

private:
    bool fail() {
        overrun_ = true;
        return false;
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool overrun_ = false;
};

// Little-endian stores into a byte buffer, for the writers.
inline void put_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_u32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

} // namespace tessaly
