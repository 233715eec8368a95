// TLabel: a QLabel with the VCL's font height.
#include "ui/vcl/TLabel.h"

namespace wexal {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {}

}  // namespace wexal
