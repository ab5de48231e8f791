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

// The temporary file: unnamed where the file system allows, otherwise named; either way gone on
// the way out unless it was put in place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target) : target_(target) {
        const std::filesystem::path folder = target.parent_path();
        // An unnamed file first: it costs one directory entry instead of a name and a rename,
        // and nothing is left behind whatever happens before it is linked in. File systems
        // without it get a named temporary file.
        if (CanLinkUnnamedFiles()) {
            fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                         0666);
            if (fd_ >= 0)
                return;
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                throw_system(target, "cannot create", errno);
        }
        fd_ = CreateNamed(folder, path_);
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
        if (path_.empty()) {
            // Unnamed: link it in under the target name, which fails when a file is there;
            // then it is replaced through a named temporary file. The file systems that have
            // unnamed files report no write errors at close.
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                close_fd();
                return;
            }
            if (errno != EEXIST)
                throw_system(target_, "cannot create", errno);
            LinkNamed(self);
        }
        if (fd_ >= 0 && close_fd() != 0)
            throw_system(target_, "cannot write", errno);
        if (::rename(path_.c_str(), target_.c_str()) != 0)
            throw_system(target_, "cannot create", errno);
        path_.clear();
    }

private:
    static bool CanLinkUnnamedFiles() {
        static const bool can = ::access("/proc/self/fd", X_OK) == 0;
        return can;
    }

    static std::string RandomName() {
        thread_local std::mt19937_64 random{std::random_device{}()};
        char tag[32];
        std::snprintf(tag, sizeof tag, ".tessaly-%012llx.tmp",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
        return tag;
    }

    int CreateNamed(const std::filesystem::path& folder, std::filesystem::path& path) const {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::filesystem::path candidate = folder / RandomName();
            // 0666 less the umask: the permissions an ordinary new file gets.
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                path = std::move(candidate);
                return fd;
            }
            if (errno != EEXIST)
                throw_system(target_, "cannot create", errno);
        }
        throw_system(target_, "cannot create", EEXIST);
    }

    // Gives the unnamed file a temporary name in the target's folder.
    void LinkNamed(const std::string& self) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::filesystem::path candidate = target_.parent_path() / RandomName();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                path_ = std::move(candidate);
                return;
            }
            if (errno != EEXIST)
                throw_system(target_, "cannot create", errno);
        }
        throw_system(target_, "cannot create", EEXIST);
    }

    int close_fd() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd);
    }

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
