#include "base/OutputFile.h"

#include "base/Error.h"
#include "base/TemporaryFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <string>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tessaly {
namespace {

// Linking an unnamed file in goes through its /proc/self/fd entry.
bool CanLinkUnnamedFiles() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

std::string SelfLink(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

bool IsTaken(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

} // namespace

OutputFile::OutputFile(std::filesystem::path target, OutputOptions options)
    : target_(std::move(target)), folder_(target_.parent_path()), options_(options) {
    if (folder_.empty())
        folder_ = ".";
    if (options_.mode == OutputMode::NeverReplace && IsTaken(target_))
        fail_taken();
    RemoveStaleTemporaryFilesOnce(folder_);
    if (options_.in_place_if_free && create_in_place())
        return;
    // An unnamed file first: nothing is left behind whatever happens before it is linked in,
    // even a signal that runs no clean-up. File systems without it get a named one.
    if (!options_.named_temporary && CanLinkUnnamedFiles()) {
        fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            return;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail("cannot create", errno);
    }
    for (int attempt = 0; fd_ < 0; ++attempt) {
        name_temporary();
        // 0666 less the umask: the permissions an ordinary new file gets.
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            const int error = errno;
            temp_.clear();
            ReleaseTemporaryFile(temp_slot_);
            if (error != EEXIST || attempt == 100)
                fail("cannot create", error);
        }
    }
}

// Makes the file at the target when nothing has the name (an existing link, dangling or not,
// counts as taken: O_EXCL never follows one). Once made it is registered as a temporary until
// committed, so a signal takes it away as it takes any temporary; registered only then, since
// before it the name may be another's file.
bool OutputFile::create_in_place() {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        if (errno != EEXIST)
            fail("cannot create", errno);
        return false;
    }
    in_place_ = true;
    temp_ = target_;
    temp_slot_ = RegisterTemporaryFile(temp_);
    return true;
}

// A file made at the target has only to be closed to be in place.
void OutputFile::finish_in_place() {
    if (options_.durable && ::fsync(fd_) != 0)
        fail("cannot write", errno);
    if (close_fd() != 0)
        fail("cannot write", errno);
    in_place_ = false;
    temp_.clear();
    ReleaseTemporaryFile(temp_slot_);
}

// Picks a temporary name and registers it before anything has it, so that a signal arriving
// at any moment from here on removes the file.
void OutputFile::name_temporary() {
    temp_ = folder_ / TemporaryFileName();
    temp_slot_ = RegisterTemporaryFile(temp_);
}

OutputFile::~OutputFile() {
    discard();
}

int OutputFile::open_fd() const {
    if (fd_ < 0)
        throw Error(ErrorKind::CannotWrite, "cannot write: the file is already closed", target_);
    return fd_;
}

void OutputFile::write(std::span<const std::uint8_t> bytes) {
    const int fd = open_fd();
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write", errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
}

void OutputFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    const int fd = open_fd();
    while (!bytes.empty()) {
        const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write", errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(put));
        offset += static_cast<std::uint64_t>(put);
    }
}

std::uint64_t OutputFile::copy_from(int descriptor, std::uint64_t offset, std::uint64_t length,
                                    const std::filesystem::path& source) {
    const int fd = open_fd();
    // Each kernel copy is capped so that offsets stay far from the type's limits.
    constexpr std::uint64_t kKernelStep = std::uint64_t{1} << 30;
    std::uint64_t done = 0;
    // The kernel copies file to file: within one file system by copy_file_range, across them by
    // sendfile. Any failure there leaves the rest to the plain reads and writes below, which
    // tell a read failure from a write failure.
    bool kernel = true;
    while (kernel && done < length) {
        loff_t from = static_cast<loff_t>(offset + done);
        const auto step = static_cast<std::size_t>(std::min(length - done, kKernelStep));
        const ssize_t got = ::copy_file_range(descriptor, &from, fd, nullptr, step, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            kernel = false;
        else if (got == 0)
            return done; // the end of the source
        else
            done += static_cast<std::uint64_t>(got);
    }
    for (kernel = true; kernel && done < length;) {
        off_t from = static_cast<off_t>(offset + done);
        const auto step = static_cast<std::size_t>(std::min(length - done, kKernelStep));
        const ssize_t got = ::sendfile(fd, descriptor, &from, step);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            kernel = false;
        else if (got == 0)
            return done;
        else
            done += static_cast<std::uint64_t>(got);
    }
    if (done == length)
        return done;
    constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(length - done, kChunk)));
    while (done < length) {
        const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, kChunk));
        const ssize_t got =
            ::pread(descriptor, chunk.data(), step, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            throw Error(ErrorKind::CannotRead, fmt::format("cannot read: {}", std::strerror(error)),
                        source)
                .WithSystemError(error);
        }
        if (got == 0)
            break;
        write(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(got)));
        done += static_cast<std::uint64_t>(got);
    }
    return done;
}

void OutputFile::extend_to(std::uint64_t size) {
    if (::ftruncate(open_fd(), static_cast<off_t>(size)) != 0)
        fail("cannot write", errno);
}

bool OutputFile::commit_if_free() {
    open_fd();
    try {
        if (in_place_) {
            finish_in_place();
            if (options_.durable)
                sync_folder();
            return true;
        }
        if (options_.durable && ::fsync(fd_) != 0)
            fail("cannot write", errno);
        if (temp_.empty()) {
            const std::string self = SelfLink(fd_);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) !=
                0) {
                if (errno == EEXIST)
                    return false;
                fail("cannot create", errno);
            }
            close_fd();
        } else {
            if (close_fd() != 0)
                fail("cannot write", errno);
            closed_named_ = true;
            if (!move_if_free())
                return false;
            closed_named_ = false;
            temp_.clear();
            ReleaseTemporaryFile(temp_slot_);
        }
    } catch (...) {
        discard();
        throw;
    }
    if (options_.durable)
        sync_folder();
    return true;
}

void OutputFile::commit() {
    if (!closed_named_)
        open_fd();
    try {
        put_in_place();
    } catch (...) {
        discard();
        throw;
    }
    if (options_.durable)
        sync_folder();
}

void OutputFile::put_in_place() {
    if (in_place_) {
        finish_in_place();
        return;
    }
    bool taken = closed_named_; // known to have something at the name
    if (!closed_named_ && options_.durable && ::fsync(fd_) != 0)
        fail("cannot write", errno);
    // A file that `commit_if_free` closed and named already has only the name to take.
    if (!closed_named_ && temp_.empty()) {
        // Linking the unnamed file in fails when the name is taken. The file systems that have
        // unnamed files report no write errors at close.
        const std::string self = SelfLink(fd_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            close_fd();
            return;
        }
        if (errno != EEXIST)
            fail("cannot create", errno);
        if (options_.mode == OutputMode::NeverReplace)
            fail_taken();
        taken = true;
        // To replace what is there it needs a name of its own to rename.
        for (int attempt = 0;; ++attempt) {
            name_temporary();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0)
                break;
            const int error = errno;
            temp_.clear();
            ReleaseTemporaryFile(temp_slot_);
            if (error != EEXIST || attempt == 100)
                fail("cannot create", error);
        }
    }
    if (!closed_named_ && close_fd() != 0)
        fail("cannot write", errno);
    closed_named_ = false;
    if (options_.mode == OutputMode::NeverReplace)
        move_without_replacing();
    else
        replace_keeping_mode(taken);
    temp_.clear();
    ReleaseTemporaryFile(temp_slot_);
}

void OutputFile::replace_keeping_mode(bool taken) {
    // Most names are free: then the one rename that refuses to replace is all it takes.
    if (!taken) {
        if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0)
            return;
        if (errno != EEXIST && errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            fail("cannot create", errno);
    }
    // A regular file that has the name passes its permission bits on (a read-only file stays
    // read-only); a link or anything else leaves the new file's own.
    struct stat old {};
    if (::lstat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::chmod(temp_.c_str(), old.st_mode & 0777);
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        fail("cannot create", errno);
}

void OutputFile::move_without_replacing() {
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST)
        fail_taken();
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        fail("cannot create", errno);
    // File systems without the no-replace rename: a hard link fails just as atomically when
    // the name is taken.
    if (::link(temp_.c_str(), target_.c_str()) != 0) {
        if (errno == EEXIST)
            fail_taken();
        fail("cannot create", errno);
    }
    ::unlink(temp_.c_str());
}

bool OutputFile::move_if_free() {
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        fail("cannot create", errno);
    if (::link(temp_.c_str(), target_.c_str()) != 0) {
        if (errno == EEXIST)
            return false;
        fail("cannot create", errno);
    }
    ::unlink(temp_.c_str());
    return true;
}

// The name is in place by now, so a folder that cannot be flushed leaves nothing to undo.
void OutputFile::sync_folder() const {
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

int OutputFile::close_fd() {
    return ::close(std::exchange(fd_, -1));
}

void OutputFile::discard() noexcept {
    closed_named_ = false;
    in_place_ = false;
    if (fd_ >= 0)
        close_fd();
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    ReleaseTemporaryFile(temp_slot_);
}

void OutputFile::fail(const char* what, int error) const {
    throw Error(ErrorKind::CannotWrite, fmt::format("{}: {}", what, std::strerror(error)), target_)
        .WithSystemError(error);
}

void OutputFile::fail_taken() const {
    throw Error(ErrorKind::OutputExists, "the file already exists; it is not replaced", target_)
        .WithSystemError(EEXIST);
}

} // namespace tessaly
