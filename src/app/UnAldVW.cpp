#include "app/UnAldVW.h"

#include "components/Fonts.h"

namespace tessaly {

TViewerForm* ViewerForm = nullptr;

TViewerForm::TViewerForm(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("ViewerForm"));
    setFixedSize(606, 495);
    setFont(ProportionalFont(12));
}

TViewerForm::~TViewerForm() = default;

} // namespace tessaly
