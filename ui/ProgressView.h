// ProgressView: the read-only text area in which every command writes its
// output, one line at a time.
#pragma once

#include <QTextEdit>

class QAction;

namespace wexal {

// A QTextEdit rather than a QPlainTextEdit: only QTextEdit's layout honours a
// block's fixed line height, which keeps the lines one character height apart.
class ProgressView : public QTextEdit {
    Q_OBJECT

  public:
    explicit ProgressView(QWidget* parent = nullptr);

    // Appends text as the last line and brings it into view.
    void appendLine(const QString& text);

    // Brings the first line into view, the caret before it: a text that is
    // read from the top (the records, the explanation) in a text area too
    // small for it.
    void showFromTop();

    // Tight lines lie one character height apart, as the form's Japanese
    // face is laid out (its own line spacing is larger); otherwise the
    // font's line spacing. Applies to the lines appended from now on.
    void setTightLines(bool tight) { tightLines = tight; }
    // The distance in pixels from one line to the next.
    int lineStep() const;

    // Marks the last line as the result line of a run, the one a person
    // pastes elsewhere; clearing the text removes the mark with the line.
    void markResultLine();
    // The marked line, empty when there is none.
    QString resultLine() const;
    // Selects the result line, so that it shows what is copied, and puts it
    // on the clipboard (and X11's selection). The context menu's command
    // "結果の行をコピー" and Ctrl+Shift+C do it.
    void copyResultLine();

  protected:
    // The standard menu (Copy, Select All), then the command that copies the
    // result line, enabled when there is one.
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    bool tightLines = true;
    QAction* copyResultAction;
};

}  // namespace wexal
