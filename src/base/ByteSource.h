#pragma once

#include "base/FileIdentity.h"
#include "base/ReadOnlyFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tessaly {

// Bytes read at an offset, from a file or from memory. Every read names its own offset; what
// lies past the end reads as zeros and shortens the count. System failures raise `Error`.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // The size in bytes (a file's when it was opened).
    virtual std::int64_t size() const = 0;

    // Fills `out` from `offset` on and returns how many bytes came from the source: fewer than
    // `out.size()` only at the end, the rest of `out` then set to zero. A negative offset reads
    // nothing and gives zeros.
    virtual std::size_t read_at(std::int64_t offset, std::span<std::uint8_t> out) const = 0;

    // The descriptor of the open file the bytes come from, for copies the kernel makes; -1 when
    // they come from no file.
    virtual int descriptor() const { return -1; }

    // The identity of the file the bytes come from; no value when they come from no file.
    virtual std::optional<FileIdentity> identity() const { return std::nullopt; }
};

// The bytes of a regular file, through `ReadOnlyFile`.
class FileByteSource final : public ByteSource {
public:
    // Opens the file; anything but a regular file is refused with an `Error` naming it.
    explicit FileByteSource(const std::filesystem::path& path);
    explicit FileByteSource(ReadOnlyFile file);

    const std::filesystem::path& path() const { return file_.path(); }
    std::int64_t size() const override { return file_.size(); }
    std::size_t read_at(std::int64_t offset, std::span<std::uint8_t> out) const override;
    int descriptor() const override { return file_.descriptor(); }
    std::optional<FileIdentity> identity() const override { return file_.identity(); }

private:
    ReadOnlyFile file_;
};

// Bytes held in memory, for the fuzzers and the tests.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::size_t read_at(std::int64_t offset, std::span<std::uint8_t> out) const override;

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace tessaly
