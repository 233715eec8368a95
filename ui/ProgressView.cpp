// ProgressView: plain-text lines at a fixed step.
#include "ui/ProgressView.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

#include "ui/QTr.h"

namespace wexal {

namespace {

// Marks a block that holds an appended line, so that an empty first line is
// told apart from the single empty block of an empty document; and the
// block of the result line.
constexpr int kLineBlock = 1;
constexpr int kResultBlock = 2;

constexpr const char* kCopyResultCommand = TrId("結果の行をコピー");

}  // namespace

ProgressView::ProgressView(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    // The Tab key moves the focus on to the next control.
    setTabChangesFocus(true);
    copyResultAction = new QAction(QTr(kCopyResultCommand), this);
    copyResultAction->setObjectName(QStringLiteral("copyResultLine"));
    copyResultAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copyResultAction->setShortcutContext(Qt::WindowShortcut);
    connect(copyResultAction, &QAction::triggered, this, &ProgressView::copyResultLine);
    addAction(copyResultAction);
}

void ProgressView::markResultLine() {
    QTextBlock last = document()->lastBlock();
    if (last.userState() == kLineBlock) last.setUserState(kResultBlock);
}

QString ProgressView::resultLine() const {
    for (QTextBlock block = document()->lastBlock(); block.isValid(); block = block.previous())
        if (block.userState() == kResultBlock) return block.text();
    return QString();
}

void ProgressView::copyResultLine() {
    for (QTextBlock block = document()->lastBlock(); block.isValid(); block = block.previous()) {
        if (block.userState() != kResultBlock) continue;
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(block.text());
        if (clipboard->supportsSelection()) clipboard->setText(block.text(), QClipboard::Selection);
        return;
    }
}

void ProgressView::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    menu->addSeparator();
    copyResultAction->setEnabled(!resultLine().isEmpty());
    menu->addAction(copyResultAction);
    menu->exec(event->globalPos());
}

void ProgressView::showFromTop() {
    moveCursor(QTextCursor::Start);
    // The caret in view leaves the document's margin above it hidden.
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

int ProgressView::lineStep() const {
    return tightLines ? QFontInfo(font()).pixelSize() : fontMetrics().lineSpacing();
}

void ProgressView::appendLine(const QString& text) {
    // Lines lie one character height apart; the IPA fonts' own line spacing
    // is larger (18 pixels at 16) and would let fewer lines fit than the
    // window was laid out for (30 lines of the explanation).
    QTextBlockFormat format;
    format.setLineHeight(lineStep(), QTextBlockFormat::FixedHeight);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (document()->isEmpty() && document()->firstBlock().userState() < kLineBlock) {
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
