// Application: exceptions from event handlers end in a message box.
#include "ui/Application.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <clocale>
#include <exception>

// The resources live in a static library, so they are registered by hand;
// Q_INIT_RESOURCE must stand outside any namespace.
static void LoadEmbeddedResources() {
    Q_INIT_RESOURCE(wexal);
}

namespace wexal {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    LoadEmbeddedResources();
    // QApplication takes every category of the locale from the environment;
    // the program's own numbers keep the decimal point of the C locale.
    std::setlocale(LC_NUMERIC, "C");
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowExceptionBox(activeWindow(), CurrentExceptionText());
    }
    return false;
}

QString CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& exception) {
        return QString::fromUtf8(exception.what());
    } catch (...) {
        return QStringLiteral("Exception of unknown type");
    }
}

void ShowExceptionBox(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QApplication::applicationName(), text);
}

void ConnectCommand(QAbstractButton* button, QWidget* window, std::function<void()> command) {
    QObject::connect(button, &QAbstractButton::clicked, window,
                     [window, command = std::move(command)] {
                         try {
                             command();
                         } catch (...) {
                             ShowExceptionBox(window, CurrentExceptionText());
                         }
                     });
}

}  // namespace wexal
