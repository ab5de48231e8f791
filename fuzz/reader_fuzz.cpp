// The program's own PMS decoder, the QNT decoder, the scenario text decoder and the loose-file
// readers (BMP, PNG) over arbitrary bytes: none may read or write outside its buffers, hang, or
// let anything but tessaly::Error escape. The plug-in decoders have picture_fuzz.
#include "base/Error.h"
#include "picture/dib/BmpReader.h"
#include "picture/pms/Pms8ToBmp.h"
#include "picture/png/PngFile.h"
#include "picture/qnt/QntDecoder.h"
#include "text/ScenarioText.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    tessaly::Bitmap bitmap;
    tessaly::PmsToBitmap(bytes, bitmap);
    std::vector<std::uint8_t> bmp;
    tessaly::PmsToBmpStream(bytes, bmp);
    std::vector<std::string> lines;
    tessaly::ScoToText(lines, bytes);
    try {
        tessaly::ReadBmp(bytes);
    } catch (const tessaly::Error&) {
    }
    try {
        tessaly::ReadPng(bytes);
    } catch (const tessaly::Error&) {
    }
    try {
        // Whole, and at 24 bits into rows of its own, bottom-up.
        tessaly::QntInfo info;
        tessaly::DecodeQnt(bytes, bitmap, &info);
        const std::size_t stride = static_cast<std::size_t>(info.width) * 3;
        std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(info.height));
        tessaly::DecodeQntRows(bytes, info, 24, rows.data() + rows.size() - stride,
                               -static_cast<std::ptrdiff_t>(stride));
    } catch (const tessaly::Error&) {
    }
    return 0;
}
