// ProgressView: the read-only text area in which every command writes its
// output, one line at a time.
#pragma once

#include <QTextEdit>

namespace wexal {

// A QTextEdit rather than a QPlainTextEdit: only QTextEdit's layout honours a
// block's fixed line height, which keeps the lines one character height apart.
class ProgressView : public QTextEdit {
    Q_OBJECT

  public:
    explicit ProgressView(QWidget* parent = nullptr);

    // Appends text as the last line and brings it into view.
    void appendLine(const QString& text);
};

}  // namespace wexal
