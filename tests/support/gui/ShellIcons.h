#pragma once

#include "widgets/FolderIcons.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRect>

namespace tessaly::test {

// Icons of one solid colour each, a normal and an open one, so that a drawing shows which of
// the two went where.
class SolidShellIcons : public ShellIconProvider {
public:
    SolidShellIcons(const QColor& normal, const QColor& open);

    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& item) const override;
    QIcon OpenIcon(const QFileInfo& item) const override;
    QIcon OpenFolderIcon() const override;

private:
    QIcon normal_;
    QIcon open_;
};

// How many pixels of the area are clearly of the colour (red, green or blue dominant by more
// than 100), also when a style tints the icon of a selected line with its highlight.
int CountColoured(const QImage& image, const QRect& area, const QColor& colour);

// Whether the picture appears in the image's area: at some place every fully opaque pixel of
// the picture matches the image's pixel there.
bool ContainsPicture(const QImage& image, const QRect& area, const QImage& picture);

} // namespace tessaly::test
