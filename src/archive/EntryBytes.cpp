// The entry operations of TUnAld that need no decoder: reading the current entry's bytes and
// writing them unchanged.
#include "archive/ArchiveReader.h"
#include "archive/OutputName.h"
#include "base/AtomicFileWriter.h"
#include "base/Error.h"
#include "text/Cp932.h"

#include <system_error>

namespace tessaly {

std::vector<std::uint8_t> TUnAld::ReadEntry() const {
    if (!file_.is_open() || index_ == 0)
        throw Error(file_name_.string() + ": no entry is selected");
    if (data_size_ < 0)
        throw Error(EntryLabel() + ": the data size " + std::to_string(data_size_) +
                    " is negative; the archive is damaged");
    if (data_size_ > file_.size())
        throw Error(EntryLabel() + ": the data size " + std::to_string(data_size_) +
                    " is larger than the archive file (" + std::to_string(file_.size()) +
                    " bytes); the archive is damaged");
    std::vector<std::uint8_t> data(static_cast<std::size_t>(data_size_), 0);
    file_.read_at(data_offset_, data); // past the end of the file the zeros stay
    return data;
}

std::optional<std::filesystem::path> TUnAld::OutputPath(const std::filesystem::path& folder,
                                                        const std::string& cp932_name) const {
    const std::optional<std::string> name = SafeOutputName(cp932_name);
    if (!name)
        return std::nullopt;
    return folder / *name;
}

std::filesystem::path TUnAld::CheckedOutputPath(const std::filesystem::path& folder,
                                                const std::string& cp932_name) const {
    std::optional<std::filesystem::path> path = OutputPath(folder, cp932_name);
    if (!path)
        throw Error(EntryLabel() + ": the name \"" + Cp932ToEscapedUtf8(cp932_name) +
                    "\" is refused as an output file name");
    return *path;
}

bool TUnAld::ExtractRaw(const std::filesystem::path& folder) const {
    const std::filesystem::path path = CheckedOutputPath(folder, entry_name_);
    WriteFileAtomically(path, ReadEntry());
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
    return answer == OverwriteAnswer::NoFile ? OverwriteAnswer::Cancel : answer;
}

} // namespace tessaly
