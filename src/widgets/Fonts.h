#pragma once

#include <QFont>

namespace tessaly {

// The two fonts of the windows' designs. Sizes are in pixels (a .ui file can only hold points,
// so windows set them in code).
//   fixed pitch ("ＭＳ ゴシック"):    IPAGothic, else the system's fixed font
//   proportional ("ＭＳ Ｐゴシック"): IPAPGothic, else the system's general font
// In the fixed-pitch font a full-width character is two columns wide, so lines aligned with
// spaces line up.
QFont FixedPitchFont(int pixel_size);
QFont ProportionalFont(int pixel_size);

// Sets the pixel size of a widget-style font, keeping family and weight.
QFont WithPixelSize(QFont font, int pixel_size);

} // namespace tessaly
