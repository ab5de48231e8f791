// The two outputs of the animation box: the playing range as an AVI file, the frame shown as
// a BMP file.
#include "animation/AnimationModel.h"
#include "animation/AviWriter.h"
#include "animation/ColourMap.h"
#include "animation/DIBitmap.h"
#include "base/AtomicFileWriter.h"
#include "base/Error.h"
#include "picture/dib/Dib.h"

#include <fmt/format.h>
#include <vector>

namespace tessaly {
namespace {

constexpr int kAviColours = 256;

} // namespace

void AnimationModel::SaveToAVI(const std::filesystem::path& file_name) const {
    const int count = FrameCount();
    if (count == 0)
        throw Error("there are no frames to save", file_name);

    // Frame 0 decides the colours of the whole stream: its palette when it has one, else the
    // fixed table. Later frames are mapped onto that table.
    const Bitmap& first = images_.Frame(0);
    const DIBSize sizes = DIBSizes(first, kAviColours);
    std::vector<std::uint8_t> header(sizes.header_size, 0);
    std::vector<std::uint8_t> pixels(sizes.pixel_size, 0);
    ColourMap table = DIBColours(first, kAviColours);
    if (!ReadDIB(first, &table, header, kAviColours, pixels))
        throw Error("frame 0 cannot be converted to 256 colours", file_name);

    AviStreamInfo info;
    info.rate = static_cast<std::uint32_t>(FrameRate());
    info.scale = 1;
    info.suggested_buffer_size = sizes.pixel_size;
    info.frame_right = first.width;
    info.frame_bottom = first.height;

    // The range in playback order, wrapping past the last frame.
    const int top = ClampIndex(top_index_);
    const int end = ClampIndex(end_index_);
    const int samples = top <= end ? end - top + 1 : count - top + end + 1;
    AviWriter writer(file_name, info, header, static_cast<std::size_t>(samples));
    int i = top;
    for (int n = 0; n < samples; ++n) {
        if (!ReadDIB(images_.Frame(i), &table, header, kAviColours, pixels))
            throw Error(fmt::format("Could not add frame ({}: frame {} cannot be converted)",
                                    file_name.string(), i));
        writer.AddFrame(pixels);
        i = i == count - 1 ? 0 : i + 1;
    }
    writer.Finish();
}

void AnimationModel::SaveFrameToBMP(const std::filesystem::path& file_name) const {
    if (FrameCount() == 0)
        throw Error("there is no frame to save", file_name);
    const Bitmap& frame = images_.Frame(ClampIndex(frame_index_));
    const DIBSize sizes = DIBSizes(frame, 0);
    const std::uint64_t file_size =
        std::uint64_t{kBmpFileHeaderSize} + sizes.header_size + sizes.pixel_size;
    if (file_size > 0xFFFFFFFFu)
        throw Error("the picture is too large for a BMP file", file_name);

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file_size), 0);
    std::span<std::uint8_t> all(bytes);
    StoreBmpFileHeader({static_cast<std::uint32_t>(file_size),
                        static_cast<std::uint32_t>(kBmpFileHeaderSize + sizes.header_size)},
                       all);
    if (!ReadDIB(frame, nullptr, all.subspan(kBmpFileHeaderSize, sizes.header_size), 0,
                 all.subspan(kBmpFileHeaderSize + sizes.header_size)))
        throw Error("the frame cannot be converted", file_name);

    WriteFileAtomically(file_name, bytes);
}

} // namespace tessaly
