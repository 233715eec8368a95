// Linked into a copy of the window program for the tests of its start and end:
// once the event loop runs, it reports that the main window is shown and its
// title, then does what WEXAL_PROBE says: clicks Exit ("exit"), closes the
// window ("close"), or clicks Records and closes the window ("records"). Close
// events that reach the window are reported on standard output.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

class CloseReporter : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) std::printf("close event\n");
        return QObject::eventFilter(watched, event);
    }
};

QWidget* MainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "Form1" && widget->isVisible()) return widget;
    return nullptr;
}

void StartProbe() {
    // The program reads its command line under a plain QCoreApplication
    // first; the probe waits for the window's application.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QTimer::singleShot(0, [] {
        QWidget* window = MainWindow();
        if (!window) return;
        std::printf("window shown\ntitle: %s\n", window->windowTitle().toUtf8().constData());
        std::fflush(stdout);
        window->installEventFilter(new CloseReporter(window));
        QByteArray action = qgetenv("WEXAL_PROBE");
        auto click = [window](const char* name) {
            QTest::mouseClick(window->findChild<QPushButton*>(name), Qt::LeftButton);
        };
        if (action == "exit") click("Button2");
        if (action == "records") click("Button4");
        if (action == "close" || action == "records") window->close();
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
