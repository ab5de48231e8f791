#include "widgets/BitmapImage.h"

#include <bit>
#include <cstring>

namespace tessaly {

static_assert(std::endian::native == std::endian::little,
              "32-bit pixels are read as 0xAARRGGBB words");

QImage ToQImage(const Bitmap& bitmap) {
    if (bitmap.empty() ||
        bitmap.pixels.size() < bitmap.stride() * static_cast<std::size_t>(bitmap.height))
        return {};
    QImage::Format format = QImage::Format_Invalid;
    switch (bitmap.bits) {
    case 8:
        format = QImage::Format_Indexed8;
        break;
    case 24:
        format = QImage::Format_BGR888;
        break;
    case 32:
        // B, G, R, A bytes are one 0xAARRGGBB word on a little-endian machine.
        format = QImage::Format_ARGB32;
        break;
    default:
        return {};
    }
    QImage image(bitmap.width, bitmap.height, format);
    if (image.isNull())
        return {};
    if (bitmap.bits == 8) {
        QList<QRgb> table;
        table.reserve(256);
        for (const PaletteEntry& e : bitmap.palette)
            table.push_back(qRgb(e.r, e.g, e.b));
        image.setColorTable(table);
    }
    // QImage rows are padded to 32-bit words; the bitmap's are not.
    for (int y = 0; y < bitmap.height; ++y)
        std::memcpy(image.scanLine(y), bitmap.row(y), bitmap.stride());
    return image;
}

} // namespace tessaly
