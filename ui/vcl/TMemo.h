// TMemo: a multi-line plain-text area addressed line by line.
#pragma once

#include <QTextEdit>
#include <memory>

#include "ui/vcl/Controls.h"
#include "ui/vcl/TStrings.h"

namespace wexal {

class TMemo : public QTextEdit {
    Q_OBJECT
    Q_PROPERTY(int FontHeight READ FontHeight WRITE SetFontHeight)

  public:
    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    // Empties the text area.
    void Clear();
    // Whether the user is kept from editing the text.
    bool ReadOnly() const { return isReadOnly(); }

    int FontHeight() const { return FontHeightOf(this); }
    void SetFontHeight(int height) { SetFontHeightOf(this, height); }

  private:
    class MemoLines;
    std::unique_ptr<MemoLines> lines_;

  public:
    // The text as lines; Add appends a line and brings it into view.
    TStrings* const Lines;
};

}  // namespace wexal
