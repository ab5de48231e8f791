/*
 * Sets up the viewer as a titled dialog with a close button but no minimize or maximize button.
 */
#include "app/UnAldVW.h"

#include "components/Fonts.h"
#include "components/WindowGeometry.h"

namespace tessaly {

TViewerForm* ViewerForm = nullptr;

TViewerForm::TViewerForm(QWidget* parent) : TModalForm(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("ViewerForm"));
    // Sized before it is centred, because the centred position depends on the size.
    SetDesignSize(this, 606, 495, true);
    CenterOnScreen(this);
    setFont(ProportionalFont(12));
}

TViewerForm::~TViewerForm() = default;

} // namespace tessaly
