// The entry operations of TUnAld that need no decoder: reading the current entry's bytes and
// writing them unchanged.
#include "archive/ArchiveReader.h"
#include "archive/OutputName.h"
#include "base/Error.h"
#include "base/OutputFile.h"
#include "base/Sha256.h"
#include "text/Cp932.h"

#include <algorithm>
#include <fmt/format.h>
#include <system_error>

namespace tessaly {

// Reads an entry's bytes out of the open archive, either into memory or straight into an output
// file, and settles under which path and with whose consent a file may be written. Both ways of
// reading first pass the entry through the same size check, so a damaged directory is refused
// before memory is allocated or bytes are copied. Output names go through one filter, which either
// yields a path or refuses. Extracting the raw entry strings these together: name, selection,
// copy, then the commit that puts the file in place.
std::vector<std::uint8_t> TUnAld::ReadEntry() const {
    if (!source_ || index_ == 0)
        throw Error("no entry is selected", file_name_);
    return ReadEntry(Current());
}

// Bounds what the readers allocate: a size that passes is between 0 and the archive's own size.
// The offset is not looked at, so an entry may still run past the end; with an archive of 1000
// bytes, 100 bytes at offset 950 pass, and the last 50 become zeros.
void TUnAld::CheckDataSize(const ArchiveEntry& entry) const {
    if (entry.error)
        throw *entry.error;
    if (!source_)
        throw Error("no archive is open");
    if (entry.data_size < 0)
        throw Error(
            ErrorKind::ArchiveDamaged,
            fmt::format("the data size {} is negative; the archive is damaged", entry.data_size),
            file_name_, entry.Label());
    if (entry.data_size > source_->size())
        throw Error(ErrorKind::ArchiveDamaged,
                    fmt::format("the data size {} is larger than the archive file ({} bytes); the "
                                "archive is damaged",
                                entry.data_size, source_->size()),
                    file_name_, entry.Label());
}

std::vector<std::uint8_t> TUnAld::ReadEntry(const ArchiveEntry& entry) const {
    CheckDataSize(entry);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(entry.data_size));
    source_->read_at(entry.data_offset, data); // past the end of the archive: zeros
    return data;
}

void TUnAld::CopyEntry(const ArchiveEntry& entry, OutputFile& file, Sha256* digest) const {
    CheckDataSize(entry);
    const auto size = static_cast<std::uint64_t>(entry.data_size);
    std::uint64_t copied = 0;
    constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
    const int descriptor = source_->descriptor();
    // The direct copy keeps the bytes out of this method's hands, so it serves only when no digest
    // is wanted. A negative offset cannot be cast to the unsigned argument and takes the other
    // branch.
    if (digest == nullptr && descriptor >= 0 && entry.data_offset >= 0) {
        copied = file.copy_from(descriptor, static_cast<std::uint64_t>(entry.data_offset), size,
                                file_name_);
    } else {
        std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(size, kChunk)));
        while (copied < size) {
            // An entry of 2,500,000 bytes goes in parts of 1,048,576, 1,048,576 and 402,848.
            const std::span<std::uint8_t> part(
                chunk.data(), static_cast<std::size_t>(std::min(size - copied, kChunk)));
            const std::size_t got =
                source_->read_at(entry.data_offset + static_cast<std::int64_t>(copied), part);
            if (got == 0)
                break;
            file.write(part.first(got));
            if (digest != nullptr)
                digest->Add(part.first(got));
            copied += got;
        }
        // The zeros past the end of the archive are in the digest too.
        if (digest != nullptr && copied < size) {
            // The buffer is large enough for each part: the zeros still due are at most the
            // entry's size, and the buffer holds the smaller of that size and one chunk.
            std::fill(chunk.begin(), chunk.end(), 0);
            for (std::uint64_t zeros = size - copied; zeros > 0;) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(zeros, kChunk));
                digest->Add(std::span(chunk).first(n));
                zeros -= n;
            }
        }
    }
    // What lies past the end of the archive reads as zeros.
    if (copied < size)
        file.extend_to(size);
}

std::optional<std::filesystem::path> TUnAld::OutputPath(const std::filesystem::path& folder,
                                                        const std::string& cp932_name) const {
    const std::optional<std::string> name = SafeOutputName(cp932_name);
    if (!name)
        return std::nullopt;
    return folder / *name;
}

// For the methods that work on the current entry, whose label goes into the error. PrepareEntry
// calls OutputPath instead, to turn a refused name into an outcome rather than an exception.
std::filesystem::path TUnAld::CheckedOutputPath(const std::filesystem::path& folder,
                                                const std::string& cp932_name) const {
    std::optional<std::filesystem::path> path = OutputPath(folder, cp932_name);
    if (!path)
        throw Error(ErrorKind::UnsafeName,
                    fmt::format("the name \"{}\" is refused as an output file name",
                                Cp932ToEscapedUtf8(cp932_name)),
                    file_name_, Current().Label());
    return *path;
}

bool TUnAld::ExtractRaw(const std::filesystem::path& folder) const {
    const std::filesystem::path path = CheckedOutputPath(folder, EntryName());
    if (!source_ || index_ == 0)
        throw Error("no entry is selected", file_name_);
    OutputFile file(path);
    CopyEntry(Current(), file);
    // Reached only once the whole entry is copied; an exception before this leaves the file
    // uncommitted.
    file.commit();
    return true;
}

OverwriteAnswer TUnAld::ConfirmOverwrite(const std::filesystem::path& path) const {
    std::error_code ec;
    // A dangling symbolic link is something at the path too: replacing it is asked first.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        return OverwriteAnswer::NoFile;
    if (!OnConfirmOverwrite)
        return OverwriteAnswer::No;
    const OverwriteAnswer answer = OnConfirmOverwrite(path);
    // The path was just seen to be taken, so NoFile is no valid answer from the callback and
    // counts as Cancel.
    return answer == OverwriteAnswer::NoFile ? OverwriteAnswer::Cancel : answer;
}

} // namespace tessaly
