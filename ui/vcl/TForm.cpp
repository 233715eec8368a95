// TForm: a plain top-level widget; the form resource gives it its controls.
#include "ui/vcl/TForm.h"

namespace wexal {

TForm::TForm(QWidget* parent) : QWidget(parent) {}

}  // namespace wexal
