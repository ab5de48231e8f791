#pragma once

#include "base/Error.h"
#include "picture/PictureInfo.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tessaly {

// The most pixels that `bytes` bytes of stored data can give in a format's coding: its longest
// run or copy for the fewest bytes.
struct Expansion {
    std::uint64_t pixels = 1;
    std::uint64_t bytes = 1;
};

// 8-bit PMS coding (8-bit `PM`, legacy PMS, the 16-bit alpha plane): 0xFE/0xFF n copy up to 258
// pixels for 2 bytes, 0xFC n a b writes up to 516 for 4.
constexpr Expansion kPms8Expansion{129, 1};
// 16-bit PMS pixels: 0xFE/0xFF n copy up to 257 pixels for 2 bytes (0xFC gives 514 for 6).
constexpr Expansion kPms16Expansion{257, 2};
// VSP: 0x00/0x03–0x05 n give 256 plane bytes for 2 bytes, 0x02 n a b 512 for 4; a plane byte
// is 8 pixels of one of the 4 planes, so 128 plane bytes are 256 pixels.
constexpr Expansion kVspExpansion{256, 1};
// A deflate stream: its longest match (258 bytes) in its shortest code, a quarter byte, gives
// 1032 bytes per byte.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// The one bound of every picture reader, applied before anything is allocated for the picture:
// a picture that declares more pixels than its stored data could give at the coding's largest
// expansion, one row allowed over for the stream's own few bytes, is refused. The reason is
// "too large for its data: declared W × H, N bytes of data"; nullopt when the size fits.
std::optional<std::string> DeclaredSizeProblem(std::uint64_t width, std::uint64_t height,
                                               std::uint64_t data_bytes, Expansion most);
// The error of a picture refused by the bound: an Error of its own kind, so that a reader that
// turns its other refusals into "not this format" can let this one through.
class PictureTooLarge : public Error {
public:
    PictureTooLarge(const std::string& reason, std::uint64_t width, std::uint64_t height)
        : Error(Error(ErrorKind::PictureTooLarge, reason)
                    .WithNumbers(static_cast<std::int64_t>(width),
                                 static_cast<std::int64_t>(height))) {}
};

// The same, throwing PictureTooLarge with the reason, for the readers that refuse by throwing.
void CheckDeclaredSize(std::uint64_t width, std::uint64_t height, std::uint64_t data_bytes,
                       Expansion most);

// The bound for a game picture whose header ReadPmsHeader, ReadLegacyPmsHeader or ReadVspHeader
// gave: its pixel data (and a 16-bit picture's alpha plane) runs from its offset to the other
// block of a `PM` file (palette or alpha plane) when that follows it, else to the end.
// The decoders refuse such a picture by their result; the table's header readers, and so the
// command line and the plug-ins, throw the reason (CheckPictureSize).
std::optional<std::string> PictureSizeProblem(std::span<const std::uint8_t> data,
                                              const PictureInfo& header);
void CheckPictureSize(std::span<const std::uint8_t> data, const PictureInfo& header);

} // namespace tessaly
