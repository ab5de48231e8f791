#pragma once

#include "base/FileIdentity.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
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

    // A run over the volumes of a set: entries noted from now on are of the archive `archive`
    // (a number the caller gives each; 0 at the start).
    void SetArchive(std::int32_t archive) { archive_ = archive; }
    // Who wrote the file with this identity in this run: the archive and its entry.
    struct Writer {
        std::int32_t archive = 0;
        std::int32_t entry = 0;
    };
    std::optional<Writer> FindWriter(const FileIdentity& identity);

private:
    struct Unresolved {
        Writer writer;
        std::filesystem::path path;
    };
    std::vector<Unresolved> unresolved_;
    std::map<FileIdentity, Writer> written_;
    std::int32_t archive_ = 0;
};

} // namespace tessaly
