// TForm: a top-level window of the application.
#pragma once

#include <QWidget>

#include "ui/vcl/Controls.h"

namespace wexal {

class TForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int FontHeight READ FontHeight WRITE SetFontHeight)

  public:
    explicit TForm(QWidget* parent = nullptr);

    int FontHeight() const { return FontHeightOf(this); }
    void SetFontHeight(int height) { SetFontHeightOf(this, height); }
};

}  // namespace wexal
