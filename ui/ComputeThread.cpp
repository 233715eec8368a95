// ComputeThread: ComputePi on a worker thread, reporting by signals.
#include "ui/ComputeThread.h"

namespace wexal {

ComputeThread::ComputeThread(QObject* parent) : QThread(parent) {}

ComputeThread::~ComputeThread() {
    wait();
}

void ComputeThread::Compute(int index) {
    index_ = index;
    error_ = nullptr;
    start();
}

void ComputeThread::run() {
    // An exception must not leave the thread, where it would end the
    // process; it is kept for the window to show once the run has ended.
    try {
        ComputePi(index_, *this);
    } catch (...) {
        error_ = std::current_exception();
    }
}

void ComputeThread::ResetLines() {
    emit LinesReset();
}

void ComputeThread::AddLine(const std::string& text) {
    emit LineAdded(QString::fromStdString(text));
}

void ComputeThread::Warn(const std::string& text) {
    emit Warned(QString::fromStdString(text));
}

void ComputeThread::Notify(const std::string& text) {
    emit Notified(QString::fromStdString(text));
}

}  // namespace wexal
