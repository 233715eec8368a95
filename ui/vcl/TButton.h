// TButton: a push button whose click reaches its OnClick handler.
#pragma once

#include <QPushButton>

#include "ui/vcl/Controls.h"

namespace wexal {

class TButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(int FontHeight READ FontHeight WRITE SetFontHeight)

  public:
    explicit TButton(QWidget* parent = nullptr);

    int FontHeight() const { return FontHeightOf(this); }
    void SetFontHeight(int height) { SetFontHeightOf(this, height); }

  signals:
    // The button was clicked; Sender is the button. The form resource
    // connects it to the form's handler.
    void OnClick(TObject* Sender);
};

}  // namespace wexal
