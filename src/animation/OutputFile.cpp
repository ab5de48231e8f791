/*
 * Bytes go to a dot-named temporary file beside the target through one descriptor, and the target
 * name is touched only by the rename in Commit. A failed open, write or commit throws through
 * Fail, and the destructor then removes the temporary file as long as committed_ is unset. Writes
 * have to come before Commit, which gives up the descriptor.
 */
#include "animation/OutputFile.h"

#include "decode/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {
namespace {

std::string RandomSuffix() {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    std::string suffix;
    for (int i = 0; i < 8; ++i)
        suffix += kDigits[device() % (sizeof(kDigits) - 1)];
    return suffix;
}

} // namespace

OutputFile::OutputFile(std::filesystem::path final_path) : final_path_(std::move(final_path)) {
    if (final_path_.filename().empty())
        throw Error(final_path_.string() + ": no file name");
    // A name of our own in the same folder, so the final rename stays on one file system; 0666
    // lets the user's umask decide the permissions, as for any other new file.
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        temp_path_ = final_path_.parent_path() /
                     ("." + final_path_.filename().string() + "." + RandomSuffix() + ".part");
        // O_EXCL refuses a name that already exists, so another writer's file is not reused; only
        // that error earns a new suffix.
        fd_ = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0)
        Fail("cannot create the file", errno);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(temp_path_.c_str());
}

void OutputFile::Write(std::span<const std::uint8_t> bytes) {
    WriteAt(size_, bytes);
}

void OutputFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, so it is reported as a full disk instead of looping
        // forever.
        if (n <= 0)
            Fail("cannot write", n < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    // Overwriting 8 bytes at offset 4 of a 100-byte file leaves size_ at 100, so the next Write
    // still appends there.
    size_ = std::max<std::uint64_t>(size_, offset + bytes.size());
}

void OutputFile::Commit() {
    if (::fsync(fd_) != 0)
        Fail("cannot write", errno);
    const int fd = fd_;
    // Cleared before the close, so that the destructor does not close the same number again if
    // this close fails and throws.
    fd_ = -1;
    if (::close(fd) != 0)
        Fail("cannot write", errno);
    if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0)
        Fail("cannot save the file", errno);
    committed_ = true;
}

void OutputFile::Fail(const char* what, int error) const {
    throw Error(final_path_.string() + ": " + what + " (" + std::strerror(error) + ")");
}

} // namespace tessaly
