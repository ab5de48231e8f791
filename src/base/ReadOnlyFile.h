#pragma once

#include "base/FileIdentity.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace tessaly {

// A regular file opened for reading only. Every read names its own offset, so reads never
// depend on an earlier one. System failures raise `Error` naming the file and the reason.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    // Opens the file; anything but a regular file (a folder, a pipe, a device) is refused.
    explicit ReadOnlyFile(const std::filesystem::path& path);
    ~ReadOnlyFile();
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    const std::filesystem::path& path() const { return path_; }
    // The size in bytes when the file was opened.
    std::int64_t size() const { return size_; }
    // The open descriptor, -1 when closed; it stays owned by this object.
    int descriptor() const { return fd_; }
    // The file's device and inode, as found when it was opened.
    const FileIdentity& identity() const { return identity_; }

    // Reads up to `out.size()` bytes from `offset`; returns the count, which is short only at
    // the end of the file. A negative offset reads nothing.
    std::size_t read_at(std::int64_t offset, std::span<std::uint8_t> out) const;

    void close();

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
    FileIdentity identity_;
    std::filesystem::path path_;
};

// The whole of a regular file, read through `ReadOnlyFile` (so a folder, a pipe or a device is
// refused rather than waited on). A file larger than `max_size` bytes, or one that becomes
// shorter while it is read, raises `Error` naming it.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::int64_t max_size);

} // namespace tessaly
