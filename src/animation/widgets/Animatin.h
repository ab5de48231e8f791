#pragma once

#include "components/ModalForm.h"

namespace tessaly {

// The animation window. Created hidden at start-up, after the main and the viewer window, and
// shown modally for every animation.
class TAnimationForm : public TModalForm {
    Q_OBJECT

public:
    explicit TAnimationForm(QWidget* parent = nullptr);
    ~TAnimationForm() override;
};

// The animation window while the program runs (set by the program entry), else null.
extern TAnimationForm* AnimationForm;

} // namespace tessaly
