// ComputeThread: runs one Compute command on a thread of its own, so that the
// window keeps painting, and hands each report of the run to the window.
#pragma once

#include <QString>
#include <QThread>
#include <exception>

#include "core/core.h"

namespace wexal {

class ComputeThread : public QThread, private ProgressSink {
    Q_OBJECT

  public:
    explicit ComputeThread(QObject* parent = nullptr);
    // Waits for a run that still works.
    ~ComputeThread() override;

    // Starts ComputePi for digit setting index; the thread must be idle.
    void Compute(int index);

    // The exception that ended the last run early, if one did.
    std::exception_ptr Error() const { return error_; }

  signals:
    // One signal per ProgressSink operation of the run. The window connects
    // them with Qt::BlockingQueuedConnection: the run goes on only after the
    // window has shown the line or its message box was closed.
    void LinesReset();
    void LineAdded(const QString& text);
    void Warned(const QString& text);
    void Notified(const QString& text);

  protected:
    void run() override;

  private:
    void ResetLines() override;
    void AddLine(const std::string& text) override;
    void Warn(const std::string& text) override;
    void Notify(const std::string& text) override;

    int index_ = -1;
    std::exception_ptr error_;
};

}  // namespace wexal
