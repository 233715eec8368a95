// Linked into a copy of the window program for the exit-status tests: once the
// message loop runs, it reports that the main window is shown and then, as
// WEXAL_PROBE says, clicks Exit ("exit") or closes the window ("close"). Close
// events that reach the window are reported on standard output.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "ui/Unit1.h"

namespace {

class CloseReporter : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) std::printf("close event\n");
        return QObject::eventFilter(watched, event);
    }
};

void StartProbe() {
    QTimer::singleShot(0, [] {
        wexal::TForm1* form = wexal::Form1;
        if (!form || !form->isVisible()) return;
        std::printf("window shown\n");
        form->installEventFilter(new CloseReporter(form));
        QByteArray action = qgetenv("WEXAL_PROBE");
        if (action == "exit") QTest::mouseClick(form->Button2, Qt::LeftButton);
        if (action == "close") form->close();
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
