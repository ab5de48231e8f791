/*
 * Sets up the version dialog, whose title bar offers just a close button.
 */
#include "app/VerInfo.h"

#include "components/Fonts.h"
#include "components/WindowGeometry.h"

namespace tessaly {

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* parent) : TModalForm(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    // The size must be set first, as the centred position follows from it.
    SetDesignSize(this, 301, 156, true);
    CenterOnScreen(this);
    setFont(ProportionalFont(12));
}

TAboutBox::~TAboutBox() = default;

} // namespace tessaly
