#include "picture/PictureSizeBound.h"

#include "base/Error.h"

#include <fmt/format.h>

namespace tessaly {

std::optional<std::string> DeclaredSizeProblem(std::uint64_t width, std::uint64_t height,
                                               std::uint64_t data_bytes, Expansion most) {
    // Compared in the coding's own units, wide enough that no product of 64-bit values
    // overflows.
    using Wide = unsigned __int128;
    const Wide declared = Wide{width} * height * most.bytes;
    const Wide reach = Wide{data_bytes} * most.pixels + Wide{width} * most.bytes;
    if (declared <= reach)
        return std::nullopt;
    return fmt::format("too large for its data: declared {} × {}, {} bytes of data", width, height,
                       data_bytes);
}

void CheckDeclaredSize(std::uint64_t width, std::uint64_t height, std::uint64_t data_bytes,
                       Expansion most) {
    if (std::optional<std::string> problem = DeclaredSizeProblem(width, height, data_bytes, most))
        throw PictureTooLarge(*problem, width, height);
}

std::optional<std::string> PictureSizeProblem(std::span<const std::uint8_t> data,
                                              const PictureInfo& header) {
    // A stream runs from its offset to the other block of the `PM` file (the palette or the
    // alpha plane) when that follows it, else to the end of the data.
    const auto stream = [&](std::uint32_t start, std::uint32_t other) -> std::uint64_t {
        const std::size_t end = other > start && other < data.size() ? other : data.size();
        return start < end ? end - start : 0;
    };
    const auto width = static_cast<std::uint64_t>(header.width);
    const auto height = static_cast<std::uint64_t>(header.height);
    switch (header.format) {
    case PictureFormat::Pms:
    case PictureFormat::LegacyPms:
        return DeclaredSizeProblem(width, height, stream(header.data_offset, header.aux_offset),
                                   kPms8Expansion);
    case PictureFormat::Pms16:
        if (auto problem = DeclaredSizeProblem(
                width, height, stream(header.data_offset, header.aux_offset), kPms16Expansion))
            return problem;
        if (header.has_alpha)
            return DeclaredSizeProblem(width, height, stream(header.aux_offset, header.data_offset),
                                       kPms8Expansion);
        return std::nullopt;
    case PictureFormat::Vsp:
        return DeclaredSizeProblem(width, height, stream(header.data_offset, 0), kVspExpansion);
    case PictureFormat::Png:
    case PictureFormat::Bmp:
    case PictureFormat::Qnt:
        break; // their readers check their own data
    }
    return std::nullopt;
}

void CheckPictureSize(std::span<const std::uint8_t> data, const PictureInfo& header) {
    if (std::optional<std::string> problem = PictureSizeProblem(data, header))
        throw PictureTooLarge(*problem, static_cast<std::uint64_t>(header.width),
                              static_cast<std::uint64_t>(header.height));
}

} // namespace tessaly
