#include "cli/PictureInput.h"

#include "archive/ReadOnlyFile.h"
#include "decode/Error.h"

namespace tessaly::cli {

std::vector<std::uint8_t> ReadPictureInput(const std::filesystem::path& path) {
    // Far above any picture these formats hold (16384 x 16384 at 32 bits is 1 GiB unpacked).
    constexpr std::int64_t kMaxSize = std::int64_t{1} << 30;
    const ReadOnlyFile file(path);
    if (file.size() > kMaxSize)
        throw Error(ShownPath(path) + ": too large for a picture file");
    std::vector<std::uint8_t> data(static_cast<std::size_t>(file.size()));
    if (file.read_at(0, data) != data.size())
        throw Error(ShownPath(path) + ": the file became shorter while it was read");
    return data;
}

std::string ShownPath(const std::filesystem::path& path) {
    return path.string();
}

} // namespace tessaly::cli
