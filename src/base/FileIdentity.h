#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tessaly {

// What tells one file from another whatever it is called: its device and inode. Every name of
// a file, its hard links and the symbolic links that lead to it, gives the same identity.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at `path`, symbolic links followed; no value when no file is there
// (nothing, a dangling link, a folder that cannot be searched).
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

} // namespace tessaly
