#pragma once

#include "archive/ExtractManifest.h"
#include "base/Error.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace tessaly {

// What `PackManifest` did.
struct PackSummary {
    std::size_t entries = 0;    // entries written, over all volumes
    std::size_t original = 0;   // of them, converted ones stored with their original bytes
    std::size_t re_encoded = 0; // edited pictures encoded back to their kind
    std::size_t as_files = 0;   // raw files (and added ones) stored as they stand
    std::vector<std::filesystem::path> volumes; // the volume files written
};

// Rebuilds the set a manifest describes into `output_folder`, each volume under its original
// file name, entries in link order. Every entry is checked first: an unchanged extracted file
// (the recorded hash) is stored with the original entry's bytes, read from the original
// volume; a changed raw file as it stands; a changed picture encoded back to its recorded kind
// with its recorded header fields; a changed scenario text is refused. Each refused entry is
// passed to `on_refused`; when there is any, nothing is written and the result is empty. Write
// failures and a set the writers cannot lay out raise `Error`.
PackSummary PackManifest(const ExtractManifest& manifest,
                         const std::filesystem::path& manifest_path,
                         const std::filesystem::path& output_folder,
                         const std::function<void(const Error&)>& on_refused);

} // namespace tessaly
