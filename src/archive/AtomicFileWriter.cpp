#include "archive/AtomicFileWriter.h"

#include "decode/Error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

namespace tessaly {
namespace {

[[noreturn]] void throw_system(const std::filesystem::path& path, const char* what, int err) {
    throw Error(path.string() + ": " + what + ": " + std::strerror(err));
}

// The temporary file: removed on the way out unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target) : target_(target) {
        thread_local std::mt19937_64 random{std::random_device{}()};
        const std::filesystem::path folder = target.parent_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            char tag[32];
            std::snprintf(tag, sizeof tag, ".tessaly-%012llx.tmp",
                          static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
            std::filesystem::path candidate = folder / tag;
            // 0666 less the umask: the permissions an ordinary new file gets.
            fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                path_ = std::move(candidate);
                return;
            }
            if (errno != EEXIST)
                throw_system(target, "cannot create", errno);
        }
        throw_system(target, "cannot create", EEXIST);
    }
    ~TemporaryFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void write_all(std::span<const std::uint8_t> bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                throw_system(target_, "cannot write", errno);
            }
            done += static_cast<std::size_t>(put);
        }
    }

    void commit() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throw_system(target_, "cannot write", errno);
        if (::rename(path_.c_str(), target_.c_str()) != 0)
            throw_system(target_, "cannot create", errno);
        path_.clear();
    }

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    int fd_ = -1;
};

} // namespace

void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    TemporaryFile file(path);
    file.write_all(bytes);
    file.commit();
}

} // namespace tessaly
