// TComboBox: a non-editable QComboBox with the VCL's item list and index.
#include "ui/vcl/TComboBox.h"

#include <QStyledItemDelegate>

namespace wexal {

namespace {

// Draws the drop-down rows as plain list rows of a fixed height.
class FixedHeightDelegate : public QStyledItemDelegate {
  public:
    FixedHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent), height_(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height_);
    }

  private:
    int height_;
};

}  // namespace

// The combo box's items. QComboBox selects the first item that is added to
// an empty list; the VCL's list does not, so Add keeps the index it had.
class TComboBox::ComboItems : public TStrings {
  public:
    explicit ComboItems(TComboBox* combo) : combo_(combo) {}

    int Count() const override { return combo_->count(); }
    QString Strings(int index) const override { return combo_->itemText(index); }

    void Add(const QString& text) override {
        int index = combo_->currentIndex();
        combo_->addItem(text);
        combo_->setCurrentIndex(index);
    }

    void Clear() override { combo_->clear(); }

  private:
    TComboBox* combo_;
};

TComboBox::TComboBox(QWidget* parent)
    : QComboBox(parent), items_(std::make_unique<ComboItems>(this)), Items(items_.get()) {}

TComboBox::~TComboBox() = default;

void TComboBox::SetItemHeight(int height) {
    itemHeight_ = height;
    setItemDelegate(new FixedHeightDelegate(height, this));
}

}  // namespace wexal
