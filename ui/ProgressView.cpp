// ProgressView: plain-text lines at a fixed step.
#include "ui/ProgressView.h"

#include <QFontInfo>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace wexal {

namespace {

// Marks a block that holds an appended line, so that an empty first line is
// told apart from the single empty block of an empty document.
constexpr int kLineBlock = 1;

}  // namespace

ProgressView::ProgressView(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    // The Tab key moves the focus on to the next control.
    setTabChangesFocus(true);
}

void ProgressView::appendLine(const QString& text) {
    // Lines lie one character height apart; the IPA fonts' own line spacing
    // is larger (18 pixels at 16) and would let fewer lines fit than the
    // window was laid out for (30 lines of the explanation).
    QTextBlockFormat format;
    format.setLineHeight(QFontInfo(font()).pixelSize(), QTextBlockFormat::FixedHeight);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (document()->isEmpty() && document()->firstBlock().userState() != kLineBlock) {
        cursor.setBlockFormat(format);
    } else {
        cursor.insertBlock(format);
    }
    cursor.block().setUserState(kLineBlock);
    cursor.insertText(text);
    // The caret follows the new line into view.
    setTextCursor(cursor);
    ensureCursorVisible();
}

}  // namespace wexal
