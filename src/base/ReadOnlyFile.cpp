/*
 * Opens a regular file, notes its size and identity from one look at the open descriptor, and
 * reads it with `pread`, which leaves the descriptor's own position alone. The descriptor has one
 * owner at a time: moves hand it on and leave -1 behind, and `close` acts only on a descriptor
 * that is not negative. `ReadWholeFile` relies on the size noted at opening both to limit the read
 * and to notice a file cut short.
 */
#include "base/ReadOnlyFile.h"

#include "base/Error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tessaly {
namespace {

[[noreturn]] void throw_system(const std::filesystem::path& path, ErrorKind kind, const char* what,
                               int err) {
    throw Error(kind, fmt::format("{}: {}", what, std::strerror(err)), path).WithSystemError(err);
}

} // namespace

// The members are set only once every check has passed. A constructor that throws runs no
// destructor, so each refusal after the open closes the local `fd` itself.
ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path) : path_(path) {
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer; it is refused below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw_system(path, ErrorKind::CannotOpen, "cannot open", errno);
    // Asked of the descriptor, not the path, so the answer is about the file opened even if the
    // name has since passed to another.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, since `close` may change `errno`.
        const int err = errno;
        ::close(fd);
        throw_system(path, ErrorKind::CannotRead, "cannot read", err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Error(ErrorKind::CannotOpen,
                    fmt::format("cannot open: {}", S_ISDIR(st.st_mode)
                                                       ? "it is a folder"
                                                       : "it is not a regular file"),
                    path)
            .WithSystemError(S_ISDIR(st.st_mode) ? EISDIR : 0);
    }
    fd_ = fd;
    size_ = static_cast<std::int64_t>(st.st_size);
    identity_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

ReadOnlyFile::~ReadOnlyFile() {
    close();
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)),
      identity_(std::exchange(other.identity_, {})), path_(std::move(other.path_)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    // Without this test, moving a file onto itself would close it.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
        identity_ = std::exchange(other.identity_, {});
        path_ = std::move(other.path_);
    }
    return *this;
}

// May be called again: the second call finds -1. `path_` stays, so a later `read_at` can still
// name the file in its error.
void ReadOnlyFile::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = 0;
    identity_ = {};
}

std::size_t ReadOnlyFile::read_at(std::int64_t offset, std::span<std::uint8_t> out) const {
    if (fd_ < 0)
        throw Error(ErrorKind::CannotRead, "cannot read: the file is not open", path_);
    if (offset < 0)
        return 0;
    std::size_t done = 0;
    while (done < out.size()) {
        // One call may give less than asked: for 10 bytes at offset 100, after a first 4 the next
        // asks for 6 at 104.
        const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done,
                                    static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw_system(path_, ErrorKind::CannotRead, "cannot read", errno);
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::int64_t max_size) {
    const ReadOnlyFile file(path);
    if (file.size() > max_size)
        throw Error(
            ErrorKind::CannotRead,
            fmt::format("cannot read: the file is {} bytes long, more than the {} bytes allowed",
                        file.size(), max_size),
            path);
    // An empty file gives an empty vector, and `read_at` then makes no system call. Bytes added
    // after the opening are left out.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(file.size()));
    if (file.read_at(0, data) != data.size())
        throw Error(ErrorKind::CannotRead, "cannot read: the file became shorter while it was read",
                    path);
    return data;
}

} // namespace tessaly
