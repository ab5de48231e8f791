#pragma once

#include "components/ModalForm.h"

namespace tessaly {

// The version dialog. Created hidden at start-up and shown modally.
class TAboutBox : public TModalForm {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;
};

// The version dialog while the program runs (set by the program entry), else null.
extern TAboutBox* AboutBox;

} // namespace tessaly
