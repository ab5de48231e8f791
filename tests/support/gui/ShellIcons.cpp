/*
 * Supplies single-colour icons and searches screenshots for them, by counting pixels of a colour
 * or by finding a whole picture. Both searches clip the area to the image first, so an area partly
 * or wholly outside is allowed.
 */
#include "support/gui/ShellIcons.h"

#include <QPixmap>
#include <algorithm>

namespace tessaly::test {

namespace {

QIcon Solid(const QColor& colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// The colour's strongest channel beats the other two by this much.
constexpr int kDominance = 100;

// Compares channel distances instead of exact values, so tinted pixels still count. For pure red,
// (230, 60, 40) passes with leads of 170 and 190, while (200, 110, 20) fails with a lead of 90.
// The wanted colour needs one clearly strongest channel; on a tie the first is taken.
bool IsOf(QRgb pixel, const QColor& colour) {
    const int channels[] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
    const int wanted[] = {colour.red(), colour.green(), colour.blue()};
    const int strongest = static_cast<int>(std::max_element(wanted, wanted + 3) - wanted);
    for (int c = 0; c < 3; ++c) {
        if (c != strongest && channels[strongest] - channels[c] <= kDominance) {
            return false;
        }
    }
    return true;
}

} // namespace

SolidShellIcons::SolidShellIcons(const QColor& normal, const QColor& open)
    : normal_(Solid(normal)), open_(Solid(open)) {}

QIcon SolidShellIcons::icon(IconType) const {
    return normal_;
}

QIcon SolidShellIcons::icon(const QFileInfo&) const {
    return normal_;
}

QIcon SolidShellIcons::OpenIcon(const QFileInfo&) const {
    return open_;
}

QIcon SolidShellIcons::OpenFolderIcon() const {
    return open_;
}

int CountColoured(const QImage& image, const QRect& area, const QColor& colour) {
    const QRect inside = area & image.rect();
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            count += IsOf(image.pixel(x, y), colour) ? 1 : 0;
        }
    }
    return count;
}

bool ContainsPicture(const QImage& image, const QRect& area, const QImage& picture) {
    // One common format makes the pixel values directly comparable.
    const QImage shot = image.convertToFormat(QImage::Format_ARGB32);
    const QImage wanted = picture.convertToFormat(QImage::Format_ARGB32);
    const QRect inside = area & shot.rect();
    bool any_opaque = false;
    // Only places where the whole picture fits are tried: a picture 16 high in rows 0 to 19 gets
    // tops 0 to 4.
    for (int top = inside.top(); top + wanted.height() - 1 <= inside.bottom(); ++top) {
        for (int left = inside.left(); left + wanted.width() - 1 <= inside.right(); ++left) {
            bool matches = true;
            for (int y = 0; y < wanted.height() && matches; ++y) {
                for (int x = 0; x < wanted.width() && matches; ++x) {
                    const QRgb pixel = wanted.pixel(x, y);
                    // Pixels that are not fully opaque blend with the background, so they are left
                    // out.
                    if (qAlpha(pixel) != 255) {
                        continue;
                    }
                    any_opaque = true;
                    matches = shot.pixel(left + x, top + y) == pixel;
                }
            }
            // Without any_opaque, a wholly transparent or empty picture would match anywhere.
            if (matches && any_opaque) {
                return true;
            }
        }
    }
    return false;
}

} // namespace tessaly::test
