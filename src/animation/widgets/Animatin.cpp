#include "animation/widgets/Animatin.h"

#include "components/Fonts.h"

namespace tessaly {

TAnimationForm* AnimationForm = nullptr;

TAnimationForm::TAnimationForm(QWidget* parent) : QDialog(parent) {
    // No border icons: no system menu and no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("AnimationForm"));
    resize(302, 460);
    setFont(ProportionalFont(12));
}

TAnimationForm::~TAnimationForm() = default;

} // namespace tessaly
