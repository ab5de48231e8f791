#include "app/VerInfo.h"

#include "components/Fonts.h"

namespace tessaly {

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    setFixedSize(301, 156);
    setFont(ProportionalFont(12));
}

TAboutBox::~TAboutBox() = default;

} // namespace tessaly
