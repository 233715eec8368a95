// ComputeWorker: ComputePi with signals as its ProgressSink.
#include "ui/ComputeWorker.h"

#include "ui/Application.h"

namespace wexal {

void ComputeWorker::compute(int setting) {
    QString error;
    try {
        ComputePi(setting, *this);
    } catch (...) {
        error = CurrentExceptionText();
    }
    emit finished(error);
}

void ComputeWorker::ResetLines() {
    emit linesReset();
}

void ComputeWorker::AddLine(const std::string& text) {
    emit lineAdded(QString::fromStdString(text));
}

void ComputeWorker::Warn(const std::string& text) {
    emit warned(QString::fromStdString(text));
}

void ComputeWorker::Notify(const std::string& text) {
    emit notified(QString::fromStdString(text));
}

}  // namespace wexal
