// TButton: turns Qt's clicked into the VCL's OnClick with the button as sender.
#include "ui/vcl/TButton.h"

#include "ui/vcl/TApplication.h"

namespace wexal {

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    // An exception from the handler is shown here and goes no further, as in
    // the VCL's window procedure: Qt's widget code that called this handler
    // is not built to be unwound.
    connect(this, &QPushButton::clicked, this, [this] {
        try {
            emit OnClick(this);
        } catch (...) {
            if (!Application) throw;
            Application->HandleException(this);
        }
    });
}

}  // namespace wexal
