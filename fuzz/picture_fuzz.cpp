// Random bytes into the picture decoders, the project's own plug-ins' decoding in-process, and the
// conversion of plug-in picture blocks.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTESSALY_FUZZ=ON -DTESSALY_GUI=OFF
//     -DTESSALY_TESTS=OFF
//   cmake --build build-fuzz --target picture_fuzz
//   build-fuzz/bin/picture_fuzz -rss_limit_mb=4096 -max_len=8192 CORPUS

#include "base/Error.h"
#include "picture/PictureDecoder.h"
#include "pluginhost/InProcessPlugIn.h"
#include "pluginhost/PluginHost.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    tessaly::Bitmap bitmap;
    tessaly::DecodePicture(bytes, bitmap);
    tessaly::DecodePicture(bytes, bitmap, nullptr, {.truecolour_bits = 24});
    for (const tessaly::OwnPlugIn& plugin : tessaly::OwnPlugIns()) {
        try {
            tessaly::DecodeAsOwnPlugIn(plugin, bytes, bitmap);
        } catch (const tessaly::Error&) {
            // A picture too large for its data: refused with the reason.
        }
    }

    // The first byte splits the rest into a picture header block and a pixel block.
    if (size >= 1) {
        const std::span<const std::uint8_t> rest = bytes.subspan(1);
        const std::size_t cut = rest.empty() ? 0 : data[0] % (rest.size() + 1);
        tessaly::PaletteFromHeader(rest.first(cut));
        try {
            tessaly::BitmapFromSusie(rest.first(cut), rest.subspan(cut), bitmap, (cut & 1) != 0);
        } catch (const tessaly::Error&) {
            // A header that declares more than its blocks hold: refused with the reason.
        }
    }
    return 0;
}
