// MainWindow: the program's window. A digit selector, four commands (Compute,
// Records, Explanation, Exit) and a read-only text area that shows every
// command's output. The window's title names the folder the files go to.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace Ui {
class MainWindow;
}

namespace wexal {

class ComputeWorker;
class ProgressView;

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // folder: the directory the commands work in (the current directory),
    // shown in the title.
    explicit MainWindow(const QString& folder, QWidget* parent = nullptr);
    // Stops a run that still works and waits for it; a report that the run
    // has already sent is taken without being shown, so the run never waits
    // for this window while the window waits for it.
    ~MainWindow() override;

    // Whether a Compute run is working.
    bool isComputing() const { return computing; }

  public slots:
    // Compute: runs ComputePi for the chosen digit setting on the worker
    // thread. Meanwhile the other commands are disabled, and the Compute
    // button reads Stop: pressed again, it calls stop().
    void compute();
    // Asks a working run to stop: it ends at its next product, leaves every
    // file as it was, and the text area says that it was stopped. Once the
    // run writes its files it is not stopped (Stop is disabled then).
    void stop();
    // Records: the best time of each digit setting, 13 lines, then one for
    // each of settings 13..17 whose best kiroku.json knows.
    void showRecords();
    // Explanation: the 30 lines about the program.
    void showExplanation();
    // Exit: ends the process at once with exit status 1, without closing the
    // window first.
    void exitNow();

  signals:
    // A Compute run has ended and the commands are enabled again.
    void computeFinished();

  protected:
    // While a run works, asks whether to stop it: Yes stops it and closes the
    // window once it has ended, No lets it go on. While it writes its files
    // (and shows its last box) the window stays and nothing is asked.
    void closeEvent(QCloseEvent* event) override;

  private slots:
    // The run's reports, shown on the window's thread while the run waits.
    void showWarning(const QString& text);
    void showNotice(const QString& text);
    void showProgress(int done, int steps);
    void computeEnded(const QString& error, bool stopped, qint64 milliseconds,
                      const QString& resultLine);
    // The run writes its files: Stop is disabled and an open question
    // whether to stop is closed.
    void enterFilePhase();

  private:
    // The constructor's steps after setupUi, called in this order.

    // The title with the folder; the fonts of the texts' language; the
    // layout's margins and spacings and the controls' sizes; the commands'
    // keys; and the text area empty.
    void adjustForm(const QString& folder);
    // The time left and the bar of the run's steps in the status bar.
    void createStatusBar();
    // The four buttons' commands.
    void connectCommands();
    // The worker on its thread, its reports connected to this window.
    void startWorker();
    // The form's size and place, within the screen.
    void sizeWindow();

    void setCommandsEnabled(bool enabled);
    // Clears the text area for the Records or Explanation text, and the bar
    // of the last run with it.
    void replaceText();
    // Shows the estimate of the time left, less what has passed since it was made.
    void showRemainingTime();

    std::unique_ptr<Ui::MainWindow> ui;
    QComboBox* digitSelector;
    QPushButton* computeButton;
    QPushButton* recordsButton;
    QPushButton* explainButton;
    QPushButton* exitButton;
    ProgressView* progressView;
    // The run's steps in the status bar, with the time left beside them.
    QProgressBar* runProgress;
    QLabel* runRemaining;
    QString computeCaption;

    // The start of the run's computation and of its latest step, and the
    // estimate of the time left made at that step (-1: none yet).
    QElapsedTimer runClock;
    qint64 initialStepMs = 0;
    qint64 stepAtMs = 0;
    qint64 remainingAtStepMs = -1;
    // The millisecond best of the running setting (kiroku.json); -1 when
    // none is known.
    qint64 runBestMs = -1;
    QTimer remainingTick;

    QThread workerThread;
    ComputeWorker* worker;
    std::atomic<int> stopRequested{0};
    bool computing = false;
    // The run writes its files: it can no longer be stopped.
    bool inFilePhase = false;
    // The question whether to stop the run and close, while it is open.
    QPointer<QMessageBox> closeQuestion;
    // The window closes once the stopped run has ended.
    bool closeWhenEnded = false;
    // Set by the destructor: reports that still arrive are not shown.
    bool tearingDown = false;
};

}  // namespace wexal
