// Font heights in the VCL's terms for the VCL-named controls.
#include "ui/vcl/Controls.h"

#include <QFont>
#include <QFontInfo>
#include <QWidget>
#include <cstdlib>

namespace wexal {

int FontHeightOf(const QWidget* widget) {
    return -QFontInfo(widget->font()).pixelSize();
}

void SetFontHeightOf(QWidget* widget, int height) {
    QFont font = widget->font();
    font.setPixelSize(std::abs(height));
    widget->setFont(font);
}

}  // namespace wexal
