// Application: the program's QApplication. An exception that escapes an event
// handler is shown in a message box and the program goes on; Qt's own code
// between the event loop and the handler is not unwound any further.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>

class QAbstractButton;

namespace wexal {

class Application : public QApplication {
    Q_OBJECT

  public:
    // Also loads the embedded resources (the window's icon).
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The text of the exception being handled: its what(), or a fixed text for
// one of unknown type. Call it inside a catch block only.
QString CurrentExceptionText();

// Shows text in the program's modal box for an exception: the title is the
// application's name, with a stop icon and an OK button.
void ShowExceptionBox(QWidget* parent, const QString& text);

// Runs command whenever button is clicked. An exception that command throws
// is shown in the exception box (parent window) right there: Qt's widget code
// that delivered the click is not built to be unwound.
void ConnectCommand(QAbstractButton* button, QWidget* window, std::function<void()> command);

}  // namespace wexal
