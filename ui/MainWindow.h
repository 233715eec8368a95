// MainWindow: the program's window. A digit selector, four commands (Compute,
// Records, Explanation, Exit) and a read-only text area that shows every
// command's output. The window's title names the folder the files go to.
#pragma once

#include <QMainWindow>
#include <QThread>
#include <QTimer>
#include <memory>

class QComboBox;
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
    // Waits for a run that still works.
    ~MainWindow() override;

    // Whether a Compute run is working.
    bool isComputing() const { return computing; }

  public slots:
    // Compute: runs ComputePi for the chosen digit setting on the worker
    // thread; the commands are disabled and the window cannot be closed until
    // the run has ended.
    void compute();
    // Records: the best time of each digit setting, 13 lines.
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
    // A close request is refused while a run works.
    void closeEvent(QCloseEvent* event) override;

  private slots:
    // The run's reports, shown on the window's thread while the run waits.
    void showWarning(const QString& text);
    void showNotice(const QString& text);
    void computeEnded(const QString& error);

  private:
    void setCommandsEnabled(bool enabled);

    std::unique_ptr<Ui::MainWindow> ui;
    QComboBox* digitSelector;
    QPushButton* computeButton;
    QPushButton* recordsButton;
    QPushButton* explainButton;
    QPushButton* exitButton;
    ProgressView* progressView;
    // A busy indicator in the status bar, shown once a run has lasted a while.
    QProgressBar* runProgress;
    QTimer runProgressDelay;

    QThread workerThread;
    ComputeWorker* worker;
    bool computing = false;
};

}  // namespace wexal
