// ComputeWorker: ComputePi with signals as its ProgressSink.
#include "ui/ComputeWorker.h"

#include "core/ResultLine.h"
#include "ui/Application.h"

namespace wexal {

void ComputeWorker::compute(int setting, StopFlag stop) {
    QString error;
    ComputeReport report;
    try {
        report = ComputePi({.setting = setting, .stop = stop}, *this);
    } catch (...) {
        error = CurrentExceptionText();
    }
    const bool stopped = error.isEmpty() && report.failedCheck == Check::kStopped;
    const qint64 milliseconds = report.ok && report.milliseconds ? *report.milliseconds : -1;
    // The line to share, as the terminal prints it: of a run that succeeded,
    // and of one whose digits were wrong.
    QString resultLine;
    if (error.isEmpty() && report.milliseconds &&
        (report.ok || report.failedCheck == Check::kDigits))
        resultLine = QString::fromStdString(ResultLine(ComputeResultFacts(WEXAL_VERSION, report)));
    emit finished(error, stopped, milliseconds, resultLine);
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

void ComputeWorker::Advance(int done, int steps) {
    emit advanced(done, steps);
}

void ComputeWorker::FilePhaseBegins() {
    emit filePhaseBegan();
}

}  // namespace wexal
