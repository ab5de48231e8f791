#pragma once

#include <QIcon>
#include <QPixmap>

namespace tessaly {

// The pictures of the windows' designs, from the program's resources.

// "ABOUTBMP": the preview pane's start picture, 245 x 237 in 16 colours.
QPixmap AboutPicture();
// The program icon.
QIcon ProgramIcon();
// The stepping buttons' pictures, each with its greyed form for the disabled button.
QIcon PreviousPicture();
QIcon NextPicture();

} // namespace tessaly
