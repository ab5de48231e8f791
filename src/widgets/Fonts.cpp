/*
 * Builds fonts sized in pixels from a wanted family where it is installed, backed by a system
 * font.
 */
#include "widgets/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace tessaly {
namespace {

QFont Pick(const QString& wanted, QFontDatabase::SystemFont fallback, int pixel_size) {
    QFont font = QFontDatabase::systemFont(fallback);
    if (QFontDatabase::hasFamily(wanted)) {
        // The system font's family stays second, so that characters missing from the wanted font
        // can be drawn with it.
        font.setFamilies(QStringList{wanted, font.family()});
    }
    font.setPixelSize(pixel_size);
    return font;
}

} // namespace

QFont FixedPitchFont(int pixel_size) {
    QFont font = Pick(QStringLiteral("IPAGothic"), QFontDatabase::FixedFont, pixel_size);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Monospace);
    return font;
}

QFont ProportionalFont(int pixel_size) {
    return Pick(QStringLiteral("IPAPGothic"), QFontDatabase::GeneralFont, pixel_size);
}

// The font is taken by value, so the caller's own stays unchanged.
QFont WithPixelSize(QFont font, int pixel_size) {
    font.setPixelSize(pixel_size);
    return font;
}

} // namespace tessaly
