// What the VCL-named controls share: the sender type of their events and the
// VCL's way of giving a font's size.
#pragma once

#include <QObject>

class QWidget;

namespace wexal {

// The sender of an event, as the VCL's handlers receive it.
using TObject = QObject;

// The VCL font height of widget: minus its character height in pixels.
int FontHeightOf(const QWidget* widget);

// Sets widget's font to a VCL font height. A negative height is the
// character height in pixels; Qt has no cell height, so a positive height
// is taken as the pixel size as well.
void SetFontHeightOf(QWidget* widget, int height);

}  // namespace wexal
