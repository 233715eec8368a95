// TLabel: a line of static text.
#pragma once

#include <QLabel>

#include "ui/vcl/Controls.h"

namespace wexal {

class TLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(int FontHeight READ FontHeight WRITE SetFontHeight)

  public:
    explicit TLabel(QWidget* parent = nullptr);

    int FontHeight() const { return FontHeightOf(this); }
    void SetFontHeight(int height) { SetFontHeightOf(this, height); }
};

}  // namespace wexal
