#include "base/AtomicFileWriter.h"

#include "base/OutputFile.h"

namespace tessaly {

void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // No flush to disk: extracting thousands of entries must not wait for the disk per file.
    OutputFile file(path);
    file.write(bytes);
    file.commit();
}

} // namespace tessaly
