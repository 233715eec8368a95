// TMemo: a QTextEdit holding plain text whose lines are its text blocks.
#include "ui/vcl/TMemo.h"

#include <QFontInfo>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace wexal {

// The blocks of the memo's document as lines. An empty document is no line
// at all, unless a single empty line was added to it: the document cannot
// tell these apart, so that one case is remembered.
class TMemo::MemoLines : public TStrings {
  public:
    explicit MemoLines(TMemo* memo) : memo_(memo) {}

    int Count() const override {
        const QTextDocument* document = memo_->document();
        if (document->isEmpty()) return holdsOneEmptyLine_ ? 1 : 0;
        return document->blockCount();
    }

    QString Strings(int index) const override {
        if (index < 0 || index >= Count()) return QString();
        return memo_->document()->findBlockByNumber(index).text();
    }

    void Add(const QString& text) override {
        // Lines lie one character height apart, as in the VCL's memo; the
        // IPA fonts' own line spacing is larger (18 pixels at 16) and would
        // let fewer lines fit than the window was laid out for.
        QTextBlockFormat format;
        format.setLineHeight(QFontInfo(memo_->font()).pixelSize(), QTextBlockFormat::FixedHeight);
        QTextCursor cursor(memo_->document());
        cursor.movePosition(QTextCursor::End);
        if (Count() > 0) {
            cursor.insertBlock(format);
        } else {
            cursor.setBlockFormat(format);
        }
        cursor.insertText(text);
        holdsOneEmptyLine_ = memo_->document()->isEmpty();
        // Like the VCL's memo, the caret follows the new line into view.
        memo_->setTextCursor(cursor);
        memo_->ensureCursorVisible();
    }

    void Clear() override {
        memo_->clear();
        holdsOneEmptyLine_ = false;
    }

  private:
    TMemo* memo_;
    bool holdsOneEmptyLine_ = false;
};

TMemo::TMemo(QWidget* parent)
    : QTextEdit(parent), lines_(std::make_unique<MemoLines>(this)), Lines(lines_.get()) {
    setAcceptRichText(false);
    // The VCL's memo leaves the Tab key to move the focus.
    setTabChangesFocus(true);
}

TMemo::~TMemo() = default;

void TMemo::Clear() {
    Lines->Clear();
}

}  // namespace wexal
