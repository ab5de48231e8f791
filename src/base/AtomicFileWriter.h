#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace tessaly {

// Writes `bytes` to `path` as a whole or not at all: the data goes to a new temporary file in
// the same folder, which is put in place at `path` only when every byte is written. A failure
// removes the temporary file, leaves any file already at `path` as it was, and raises `Error`
// naming the path and the system's reason. An existing file at `path` (or a symbolic link
// there) is replaced, never written through. The data is not flushed to disk: an `OutputFile`
// in replace mode, for the many small files of an extraction.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace tessaly
