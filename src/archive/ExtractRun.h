#pragma once

#include "base/FileIdentity.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

namespace tessaly {

// The record of one extraction run: the entries that one command or one click extracts
// together keep one, so that a later entry whose output lands on a file the run has already
// written (the same name, or another name of the same file) never replaces it.
class ExtractRun {
public:
    // Notes that `entry` wrote the file at `path`. It costs no system call: the files' identities
    // are looked up only when a later output finds a file at its name.
    void Wrote(std::int32_t entry, std::filesystem::path path);

    // The entry of this run that wrote the file with this identity; 0 when none did.
    std::int32_t WrittenBy(const FileIdentity& identity);

private:
    std::vector<std::pair<std::int32_t, std::filesystem::path>> unresolved_;
    std::map<FileIdentity, std::int32_t> written_;
};

} // namespace tessaly
