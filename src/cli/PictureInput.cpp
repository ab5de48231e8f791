/*
 * Reads a picture file whole, with kMaxPictureFileSize as the limit, and turns paths into text for
 * messages.
 */
#include "cli/PictureInput.h"

#include "base/ReadOnlyFile.h"
#include "picture/PictureDecoder.h"

namespace tessaly::cli {

std::vector<std::uint8_t> ReadPictureInput(const std::filesystem::path& path) {
    return ReadWholeFile(path, kMaxPictureFileSize);
}

std::string ShownPath(const std::filesystem::path& path) {
    return path.string();
}

} // namespace tessaly::cli
