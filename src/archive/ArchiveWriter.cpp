#include "archive/ArchiveWriter.h"

#include "decode/ByteReader.h"
#include "decode/Cp932.h"
#include "decode/Error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kFileTimeEpochOffset = 11644473600;
constexpr std::uint64_t kFileTimeTicksPerSecond = 10'000'000;
constexpr std::array<std::uint8_t, 4> kAldFooterMagic = {0x4E, 0x4C, 0x01, 0x00};
constexpr std::uint8_t kDatLinkEnd = 0x1A;

constexpr std::uint64_t RoundUp(std::uint64_t value, std::uint64_t unit) {
    return (value + unit - 1) / unit * unit;
}

// The header length of an ALD entry: 16 bytes of fields, then the name and its terminating
// zero in whole 16-byte rows.
constexpr std::uint64_t AldHeaderLength(std::size_t name_bytes) {
    return 16 + RoundUp(name_bytes + 1, 16);
}

std::string Quoted(std::string_view cp932_name) {
    return "\"" + Cp932ToEscapedUtf8(cp932_name) + "\"";
}

std::string LayoutName(ArchiveLayout layout) {
    return layout == ArchiveLayout::Ald ? "ALD" : "DAT";
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool PwriteAll(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// Moves the finished file to its name without ever replacing a file that is there.
// Returns 0, or the errno of the failure (EEXIST when the name is taken).
int MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // File systems without the no-replace rename: a hard link fails just as atomically when
    // the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::uint64_t FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds) {
    if (seconds < -kFileTimeEpochOffset)
        return 0;
    const auto since_1601 = static_cast<std::uint64_t>(seconds + kFileTimeEpochOffset);
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    if (since_1601 > (kMax - kFileTimeTicksPerSecond) / kFileTimeTicksPerSecond)
        return kMax;
    return since_1601 * kFileTimeTicksPerSecond +
           std::min<std::uint32_t>(nanoseconds, 999'999'999) / 100;
}

std::string AldEntryName(std::string_view utf8_name) {
    if (utf8_name.empty())
        throw Error("an ALD entry cannot have an empty name");
    const auto cp932 = Utf8ToCp932(utf8_name);
    if (!cp932)
        throw Error(
            fmt::format("\"{}\": the name has no code-page-932 (Shift-JIS) form", utf8_name));
    if (cp932->size() > kMaxAldNameBytes)
        throw Error(fmt::format("\"{}\": the name is {} bytes long in code page 932; an ALD "
                                "entry holds at most {}",
                                utf8_name, cp932->size(), kMaxAldNameBytes));
    return *cp932;
}

ArchiveWriter::ArchiveWriter(std::filesystem::path target, ArchiveLayout layout, int volume,
                             std::size_t entry_count)
    : target_(std::move(target)), layout_(layout), volume_(volume), entry_count_(entry_count) {
    if (volume < 1 || volume > 255)
        Fail(fmt::format("volume {} is out of range; a volume number is 1 to 255", volume));
    const std::size_t limit = layout == ArchiveLayout::Ald ? kMaxAldEntries : kMaxDatEntries;
    if (entry_count > limit)
        Fail(fmt::format("{} entries are too many; a {} volume holds at most {}", entry_count,
                         LayoutName(layout), limit));

    std::error_code ec;
    const auto status = std::filesystem::symlink_status(target_, ec);
    if (std::filesystem::exists(status))
        Fail("the file already exists; it is not replaced");

    // Slots 0 ... n + 1 and the zero slot that ends the list; one link record per entry.
    const std::uint64_t n = entry_count;
    if (layout == ArchiveLayout::Ald) {
        table_bytes_ = RoundUp(3 * (n + 3), kSectorSize);
        link_bytes_ = std::max<std::uint64_t>(RoundUp(3 * n, kSectorSize), kSectorSize);
    } else {
        table_bytes_ = RoundUp(2 * (n + 3), kSectorSize);
        link_bytes_ = RoundUp(2 * n + 1, kSectorSize);
    }
    sectors_.reserve(entry_count + 1);
    buffer_.reserve(kBufferSize);

    auto folder = target_.parent_path();
    if (folder.empty())
        folder = ".";
    // An unnamed file where the file system has them: an archive interrupted in the middle
    // (even by a signal that runs no clean-up) leaves nothing behind. Otherwise a hidden
    // temporary name, removed on every way out that runs clean-up.
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            FailIo("cannot create a file in " + folder.string(), errno);
    }
    std::random_device random;
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temp_ = folder / fmt::format(".{}.{:08x}.tmp", target_.filename().string(), random());
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt > 100)) {
            const int error = errno;
            temp_.clear();
            FailIo("cannot create a file in " + folder.string(), error);
        }
    }

    try {
        WriteZeros(table_bytes_);
        std::vector<std::uint8_t> link(link_bytes_, 0);
        for (std::size_t k = 1; k <= entry_count; ++k) {
            if (layout == ArchiveLayout::Ald) {
                link[3 * (k - 1)] = static_cast<std::uint8_t>(volume);
                put_u16(&link[3 * (k - 1) + 1], static_cast<std::uint16_t>(k));
            } else {
                link[2 * (k - 1)] = static_cast<std::uint8_t>(volume);
                link[2 * (k - 1) + 1] = static_cast<std::uint8_t>(k);
            }
        }
        if (layout == ArchiveLayout::Dat)
            link[2 * entry_count] = kDatLinkEnd;
        Write(link.data(), link.size());
    } catch (...) {
        Discard();
        throw;
    }
}

ArchiveWriter::~ArchiveWriter() {
    Discard();
}

void ArchiveWriter::CheckOpen() const {
    if (committed_)
        Fail("the archive is already complete");
    if (abandoned_ || fd_ < 0)
        Fail("the archive was abandoned after an earlier failure");
}

void ArchiveWriter::Abandon() noexcept {
    abandoned_ = true;
    Discard();
}

void ArchiveWriter::Discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!committed_ && !temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

ArchiveWriter::Placement ArchiveWriter::Place(std::string_view name, std::uint64_t size) const {
    CheckOpen();
    if (sectors_.size() >= entry_count_)
        FailEntry(name, fmt::format("more entries than the {} announced", entry_count_));

    Placement place;
    place.start = position_;
    if (layout_ == ArchiveLayout::Ald) {
        if (name.find('\0') != std::string_view::npos)
            FailEntry(name, "the name holds a zero byte");
        if (name.size() > kMaxAldNameBytes)
            FailEntry(name, fmt::format("the name is {} bytes long; an ALD entry holds at most {}",
                                        name.size(), kMaxAldNameBytes));
        if (size > std::numeric_limits<std::uint32_t>::max())
            FailEntry(name, fmt::format("{} bytes are too many; an ALD entry holds at most {}",
                                        size, std::numeric_limits<std::uint32_t>::max()));
        place.end = place.start + RoundUp(AldHeaderLength(name.size()) + size, kSectorSize);
        // The footer sits in the sector after the last entry, and needs a pointer too.
        if (place.end / kSectorSize > kMaxAldSector)
            FailEntry(name, fmt::format("the archive would grow past {} bytes, the most that an "
                                        "ALD's 24-bit sector numbers reach",
                                        kMaxAldSector * kSectorSize));
    } else {
        place.end = place.start + RoundUp(size, kSectorSize);
        if (place.end / kSectorSize + 1 > kMaxDatSectorValue)
            FailEntry(name, fmt::format("the archive would grow past {} bytes, the most that a "
                                        "DAT's 16-bit sector numbers reach",
                                        (kMaxDatSectorValue - 1) * kSectorSize));
    }
    return place;
}

void ArchiveWriter::BeginEntry(std::string_view name, std::uint64_t filetime, std::uint64_t size,
                               const Placement& place) {
    sectors_.push_back(static_cast<std::uint32_t>(place.start / kSectorSize));
    if (layout_ != ArchiveLayout::Ald)
        return;
    const std::uint64_t header_length = AldHeaderLength(name.size());
    std::array<std::uint8_t, 16 + kMaxAldNameBytes + 1> header{};
    put_u32(&header[0], static_cast<std::uint32_t>(header_length));
    put_u32(&header[4], static_cast<std::uint32_t>(size));
    put_u32(&header[8], static_cast<std::uint32_t>(filetime));
    put_u32(&header[12], static_cast<std::uint32_t>(filetime >> 32));
    std::copy(name.begin(), name.end(), header.begin() + 16);
    Write(header.data(), 16 + name.size());
    WriteZeros(header_length - 16 - name.size());
}

void ArchiveWriter::EndEntry(const Placement& place) {
    WriteZeros(place.end - position_);
}

void ArchiveWriter::AddEntry(std::string_view name, std::uint64_t filetime,
                             std::span<const std::uint8_t> data) {
    const Placement place = Place(name, data.size());
    try {
        BeginEntry(name, filetime, data.size(), place);
        Write(data.data(), data.size());
        EndEntry(place);
    } catch (...) {
        Abandon();
        throw;
    }
}

void ArchiveWriter::AddEntryFromFile(std::string_view name, std::uint64_t filetime,
                                     const std::filesystem::path& source) {
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer; it is refused below,
    // and reads of a regular file ignore it.
    const FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0)
        throw Error(fmt::format("{}: cannot open: {}", source.string(), std::strerror(errno)));
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        throw Error(fmt::format("{}: cannot read: {}", source.string(), std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        throw Error(fmt::format("{}: not a regular file", source.string()));
    const auto size = static_cast<std::uint64_t>(st.st_size);

    const Placement place = Place(name, size);
    try {
        CopyEntry(name, filetime, size, place, in.get(), source);
    } catch (...) {
        Abandon();
        throw;
    }
}

void ArchiveWriter::CopyEntry(std::string_view name, std::uint64_t filetime, std::uint64_t size,
                              const Placement& place, int in, const std::filesystem::path& source) {
    BeginEntry(name, filetime, size, place);
    std::uint64_t left = size;
    while (left > 0) {
        if (buffer_.size() == kBufferSize)
            Flush();
        const std::size_t room = kBufferSize - buffer_.size();
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room, left));
        const std::size_t used = buffer_.size();
        buffer_.resize(used + want);
        const ssize_t got = ::read(in, buffer_.data() + used, want);
        if (got <= 0) {
            buffer_.resize(used);
            if (got < 0 && errno == EINTR)
                continue;
            const std::string reason =
                got < 0 ? std::strerror(errno) : "the file became shorter while it was read";
            throw Error(fmt::format("{}: cannot read: {}", source.string(), reason));
        }
        buffer_.resize(used + static_cast<std::size_t>(got));
        position_ += static_cast<std::uint64_t>(got);
        left -= static_cast<std::uint64_t>(got);
    }
    std::uint8_t extra = 0;
    if (::read(in, &extra, 1) > 0)
        throw Error(
            fmt::format("{}: cannot read: the file grew while it was read", source.string()));
    EndEntry(place);
}

void ArchiveWriter::Commit() {
    CheckOpen();
    if (sectors_.size() != entry_count_)
        Fail(
            fmt::format("{} entries were announced but {} written", entry_count_, sectors_.size()));
    try {
        Finish();
    } catch (...) {
        Abandon();
        throw;
    }
}

void ArchiveWriter::Finish() {
    const auto end_sector = static_cast<std::uint32_t>(position_ / kSectorSize);
    sectors_.push_back(end_sector);

    if (layout_ == ArchiveLayout::Ald) {
        std::array<std::uint8_t, 16> footer{};
        std::copy(kAldFooterMagic.begin(), kAldFooterMagic.end(), footer.begin());
        put_u32(&footer[4], 16);
        footer[8] = static_cast<std::uint8_t>(volume_);
        put_u16(&footer[9], static_cast<std::uint16_t>(entry_count_));
        Write(footer.data(), footer.size());
    }
    Flush();

    std::vector<std::uint8_t> table(table_bytes_, 0);
    if (layout_ == ArchiveLayout::Ald) {
        auto put_u24 = [&](std::size_t slot, std::uint32_t v) {
            table[3 * slot] = static_cast<std::uint8_t>(v);
            table[3 * slot + 1] = static_cast<std::uint8_t>(v >> 8);
            table[3 * slot + 2] = static_cast<std::uint8_t>(v >> 16);
        };
        put_u24(0, static_cast<std::uint32_t>(table_bytes_ / kSectorSize));
        for (std::size_t k = 0; k < sectors_.size(); ++k)
            put_u24(k + 1, sectors_[k]);
    } else {
        put_u16(&table[0], static_cast<std::uint16_t>(table_bytes_ / kSectorSize + 1));
        for (std::size_t k = 0; k < sectors_.size(); ++k)
            put_u16(&table[2 * (k + 1)], static_cast<std::uint16_t>(sectors_[k] + 1));
    }
    if (!PwriteAll(fd_, table.data(), table.size(), 0))
        FailIo("cannot write", errno);
    if (::fsync(fd_) != 0)
        FailIo("cannot write", errno);
    if (temp_.empty()) {
        // Unnamed: linking it in fails when the name is taken, so nothing is replaced.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                Fail("the file already exists; it is not replaced");
            FailIo("cannot move the finished archive into place", errno);
        }
        const int fd = fd_;
        fd_ = -1;
        ::close(fd); // the data is on disk already (fsync above)
    } else {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            FailIo("cannot write", errno);
        if (const int error = MoveIntoPlace(temp_, target_); error != 0) {
            if (error == EEXIST)
                Fail("the file already exists; it is not replaced");
            FailIo("cannot move the finished archive into place", error);
        }
    }
    committed_ = true;
    temp_.clear();
    auto folder = target_.parent_path();
    SyncFolder(folder.empty() ? std::filesystem::path(".") : folder);
}

void ArchiveWriter::Write(const std::uint8_t* data, std::size_t size) {
    position_ += size;
    if (buffer_.size() + size > kBufferSize)
        Flush();
    if (size >= kBufferSize) {
        if (!WriteAll(fd_, data, size))
            FailIo("cannot write", errno);
        return;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

void ArchiveWriter::WriteZeros(std::uint64_t count) {
    while (count > 0) {
        if (buffer_.size() == kBufferSize)
            Flush();
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, kBufferSize - buffer_.size()));
        buffer_.resize(buffer_.size() + n, 0);
        position_ += n;
        count -= n;
    }
}

void ArchiveWriter::Flush() {
    if (buffer_.empty())
        return;
    if (!WriteAll(fd_, buffer_.data(), buffer_.size()))
        FailIo("cannot write", errno);
    buffer_.clear();
}

void ArchiveWriter::Fail(const std::string& reason) const {
    throw Error(fmt::format("{}: {}", target_.string(), reason));
}

void ArchiveWriter::FailEntry(std::string_view name, const std::string& reason) const {
    const std::size_t number = sectors_.size() + 1;
    if (layout_ == ArchiveLayout::Ald)
        Fail(fmt::format("entry {} {}: {}", number, Quoted(name), reason));
    Fail(fmt::format("entry {}: {}", number, reason));
}

void ArchiveWriter::FailIo(const std::string& what, int error) const {
    Fail(fmt::format("{}: {}", what, std::strerror(error)));
}

void WriteArchive(const std::filesystem::path& target, ArchiveLayout layout, int volume,
                  std::span<const ArchiveEntry> entries) {
    ArchiveWriter writer(target, layout, volume, entries.size());
    for (const ArchiveEntry& entry : entries)
        writer.AddEntry(entry.name, entry.filetime, entry.data);
    writer.Commit();
}

} // namespace tessaly
