#include "animation/widgets/Animatin.h"

#include "components/Fonts.h"
#include "components/WindowGeometry.h"

namespace tessaly {

TAnimationForm* AnimationForm = nullptr;

TAnimationForm::TAnimationForm(QWidget* parent) : TModalForm(parent) {
    // No border icons: no system menu and no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("AnimationForm"));
    SetDesignSize(this, 302, 460, false);
    CenterOnScreen(this);
    setFont(ProportionalFont(12));
}

TAnimationForm::~TAnimationForm() = default;

} // namespace tessaly
