#pragma once

#include "components/ModalForm.h"

namespace tessaly {

// The viewer window: one inner file at a time, in a window sized to the picture. Created
// hidden at start-up and shown modally.
class TViewerForm : public TModalForm {
    Q_OBJECT

public:
    explicit TViewerForm(QWidget* parent = nullptr);
    ~TViewerForm() override;
};

// The viewer window while the program runs (set by the program entry), else null.
extern TViewerForm* ViewerForm;

} // namespace tessaly
