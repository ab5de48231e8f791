#include "animation/AnimationFile.h"

#include <algorithm>
#include <fmt/format.h>

namespace tessaly {

std::optional<AnimationFileType> AnimationFileTypeOf(const std::filesystem::path& file_name) {
    std::string extension = file_name.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    if (extension == ".avi")
        return AnimationFileType::Avi;
    if (extension == ".gif")
        return AnimationFileType::Gif;
    if (extension == ".apng")
        return AnimationFileType::Apng;
    if (extension == ".png")
        return AnimationFileType::PngSeries;
    return std::nullopt;
}

std::vector<std::filesystem::path> PngSeriesNames(const std::filesystem::path& file_name,
                                                  int count) {
    const std::string stem = file_name.stem().string();
    const std::string extension = file_name.extension().string();
    const std::size_t digits = std::max<std::size_t>(4, std::to_string(std::max(count, 0)).size());
    std::vector<std::filesystem::path> names;
    names.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int n = 1; n <= count; ++n)
        names.push_back(file_name.parent_path() /
                        fmt::format("{}{:0{}}{}", stem, n, digits, extension));
    return names;
}

} // namespace tessaly
