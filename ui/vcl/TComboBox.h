// TComboBox: a drop-down list whose item index is -1 until an item is chosen.
#pragma once

#include <QComboBox>
#include <memory>

#include "ui/vcl/Controls.h"
#include "ui/vcl/TStrings.h"

namespace wexal {

class TComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(int FontHeight READ FontHeight WRITE SetFontHeight)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)

  public:
    explicit TComboBox(QWidget* parent = nullptr);
    ~TComboBox() override;

    // Index of the chosen item; -1 while none is chosen.
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index) { setCurrentIndex(index); }

    // Height in pixels of each row of the drop-down list.
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);

    int FontHeight() const { return FontHeightOf(this); }
    void SetFontHeight(int height) { SetFontHeightOf(this, height); }

  private:
    class ComboItems;
    std::unique_ptr<ComboItems> items_;
    int itemHeight_ = 0;

  public:
    // The list's items; adding one leaves the item index as it was.
    TStrings* const Items;
};

}  // namespace wexal
