// Linked into a copy of the window program for the tests of its start and end:
// once the event loop runs, it reports that the main window is shown and its
// title, then does what WEXAL_PROBE says: clicks Exit ("exit"), closes the
// window ("close"), clicks Records and closes the window ("records"), or
// ("stop") computes setting 5, clicks the Compute button again once loop 1
// has ended, and closes the window when the run has stopped, printing the
// button's caption during the run and the text area. Close events that reach
// the window are reported on standard output.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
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

void StopARun(QWidget* window) {
    auto* view = window->findChild<QTextEdit*>("Memo1");
    auto* button = window->findChild<QPushButton*>("Button1");
    QObject::connect(view, &QTextEdit::textChanged, window, [window, view, button] {
        static bool stopped = false;
        const QString text = view->toPlainText();
        if (!stopped && text.contains(QStringLiteral("1回目のル－プ"))) {
            stopped = true;
            std::printf("caption during the run: %s\n", button->text().toUtf8().constData());
            QTest::mouseClick(button, Qt::LeftButton);
        }
        if (text.endsWith(QStringLiteral("計算を中止しました。"))) {
            std::printf("text:\n%s\ncaption after the run: %s\n", text.toUtf8().constData(),
                        button->text().toUtf8().constData());
            std::fflush(stdout);
            QTimer::singleShot(0, window, &QWidget::close);
        }
    });
    window->findChild<QComboBox*>("ComboBox1")->setCurrentIndex(5);
    QTest::mouseClick(button, Qt::LeftButton);
}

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
        if (action == "stop") StopARun(window);
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
