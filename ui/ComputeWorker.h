// ComputeWorker: runs the Compute command on a thread of its own, so that the
// window keeps painting, and reports each step of the run by a signal.
#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "core/core.h"

namespace wexal {

class ComputeWorker : public QObject, private ProgressSink {
    Q_OBJECT

  public:
    using QObject::QObject;

  public slots:
    // Runs ComputePi for digit setting (0..17, -1 when none is chosen) in the
    // current directory, then emits finished. A nonzero *stop, set from any
    // thread, ends the run at its next product, touching no file.
    void compute(int setting, wexal::StopFlag stop = nullptr);

  signals:
    // One signal per ProgressSink operation of the run. The window connects
    // the texts with Qt::BlockingQueuedConnection: the run goes on only after
    // the window has shown the line or its message box was closed.
    void linesReset();
    void lineAdded(const QString& text);
    void warned(const QString& text);
    void notified(const QString& text);
    // The run has done done of its steps steps (ProgressSink::Advance).
    void advanced(int done, int steps);
    // The run writes its files and can no longer be stopped.
    void filePhaseBegan();
    // The run has ended. An exception must not leave the worker's thread,
    // where it would end the process: error holds the text of one that ended
    // the run early, and is empty otherwise. stopped: the run ended at a stop
    // request. milliseconds: the computing time of a run that succeeded, -1
    // otherwise. resultLine: the line to share of a run that succeeded or
    // whose digits were wrong (ResultLine), empty otherwise.
    void finished(const QString& error, bool stopped = false, qint64 milliseconds = -1,
                  const QString& resultLine = QString());

  private:
    void ResetLines() override;
    void AddLine(const std::string& text) override;
    void Warn(const std::string& text) override;
    void Notify(const std::string& text) override;
    void Advance(int done, int steps) override;
    void FilePhaseBegins() override;
};

}  // namespace wexal
