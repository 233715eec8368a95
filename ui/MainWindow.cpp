// MainWindow: the window's commands and its side of the compute run.
#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/MillisecondRecords.h"
#include "core/core.h"
#include "ui/Application.h"
#include "ui/ComputeWorker.h"
#include "ui/ProgressView.h"
#include "ui/QTr.h"
#include "core/RemainingTime.h"
#include "ui_MainWindow.h"

namespace wexal {

namespace {

// The window's texts besides the form's, translated where they are shown:
// the Compute button's caption during a run, the line of a stopped run, the
// question of a close during a run, and the time left.
constexpr const char* kStopCaption = TrId("中止");
constexpr const char* kStoppedLine = TrId("計算を中止しました。");
constexpr const char* kCloseQuestion = TrId("計算中です。計算を中止して終了しますか？");
constexpr const char* kRemainingText = TrId("残り時間 %1時間 %2分 %3秒");

// Rows of the selector's drop-down list are 12 pixels high.
constexpr int kSelectorRowHeight = 12;

// The time left counts down once a second between the run's steps.
constexpr int kRemainingTickMs = 1000;

class FixedHeightDelegate : public QStyledItemDelegate {
  public:
    FixedHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent), height_(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height_);
    }

  private:
    int height_;
};

void SetFontPixelSize(QWidget* widget, int pixels) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    // The title of the run's message boxes.
    QMessageBox box(icon, QTr("円周率"), text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace

MainWindow::MainWindow(const QString& folder, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>()) {
    ui->setupUi(this);
    digitSelector = ui->ComboBox1;
    computeButton = ui->Button1;
    exitButton = ui->Button2;
    explainButton = ui->Button3;
    recordsButton = ui->Button4;
    progressView = ui->Memo1;

    adjustForm(folder);
    computeCaption = computeButton->text();
    createStatusBar();
    connectCommands();
    startWorker();
}

void MainWindow::adjustForm(const QString& folder) {
    // uic gives a top-level form its size only; the position is set here.
    move(225, 122);
    setWindowTitle(windowTitle() + QStringLiteral(" — ") + QDir::toNativeSeparators(folder));
    // The form is laid out in pixels, so its fonts are sized in pixels too
    // (Designer's are in points, which follow the screen's resolution): 12
    // for the form and the controls that take their size from it, 16 for the
    // text area.
    SetFontPixelSize(this, 12);
    SetFontPixelSize(progressView, 16);
    digitSelector->setItemDelegate(new FixedHeightDelegate(kSelectorRowHeight, digitSelector));
    // The form's text "Memo1" is not shown: the window opens empty.
    progressView->clear();
}

void MainWindow::createStatusBar() {
    // The run's progress sits in the status bar below the form, so that
    // showing it moves no control: the time left, then the bar of its steps.
    runRemaining = new QLabel(this);
    runRemaining->setObjectName(QStringLiteral("runRemaining"));
    statusBar()->addPermanentWidget(runRemaining);
    runProgress = new QProgressBar(this);
    runProgress->setObjectName(QStringLiteral("runProgress"));
    runProgress->setMaximumWidth(160);
    runProgress->hide();
    statusBar()->addPermanentWidget(runProgress);
    remainingTick.setInterval(kRemainingTickMs);
    connect(&remainingTick, &QTimer::timeout, this, &MainWindow::showRemainingTime);
}

void MainWindow::connectCommands() {
    ConnectCommand(computeButton, this, [this] { compute(); });
    ConnectCommand(recordsButton, this, [this] { showRecords(); });
    ConnectCommand(explainButton, this, [this] { showExplanation(); });
    ConnectCommand(exitButton, this, [this] { exitNow(); });
}

void MainWindow::startWorker() {
    worker = new ComputeWorker;
    worker->moveToThread(&workerThread);
    connect(&workerThread, &QThread::finished, worker, &QObject::deleteLater);
    // Each report of the run is shown on this thread while the run waits.
    // Every report is addressed to this window (the destructor relies on it).
    connect(
        worker, &ComputeWorker::linesReset, this, [this] { progressView->clear(); },
        Qt::BlockingQueuedConnection);
    connect(
        worker, &ComputeWorker::lineAdded, this,
        [this](const QString& text) { progressView->appendLine(text); },
        Qt::BlockingQueuedConnection);
    connect(worker, &ComputeWorker::warned, this, &MainWindow::showWarning,
            Qt::BlockingQueuedConnection);
    connect(worker, &ComputeWorker::notified, this, &MainWindow::showNotice,
            Qt::BlockingQueuedConnection);
    connect(worker, &ComputeWorker::advanced, this, &MainWindow::showProgress);
    connect(worker, &ComputeWorker::finished, this, &MainWindow::computeEnded);
    workerThread.start();
}

MainWindow::~MainWindow() {
    // The run may be waiting in a blocking report to this thread, which will
    // not return to its event loop. No new report is sent once the worker is
    // disconnected (Qt posts a blocking call under the lock that disconnect
    // takes); those already posted are taken here, not shown, which lets the
    // run go on to the stop and end.
    tearingDown = true;
    stopRequested = 1;
    disconnect(worker, nullptr, this, nullptr);
    workerThread.quit();
    while (!workerThread.wait(QDeadlineTimer(20)))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void MainWindow::compute() {
    if (computing) {
        stop();
        return;
    }
    computing = true;
    stopRequested = 0;
    setCommandsEnabled(false);
    // The Compute button becomes the Stop button for the run.
    computeButton->setText(QTr(kStopCaption));
    computeButton->setEnabled(true);
    runProgress->hide();
    runRemaining->clear();
    remainingAtStepMs = -1;
    const int setting = digitSelector->currentIndex();
    // The setting's best so far estimates the time left; a side file that is
    // missing or cannot be read leaves the loops' own pace.
    const MillisecondBests bests = ReadMillisecondFile().bests;
    const MillisecondBest* best = FindMillisecondBest(bests, setting);
    runBestMs = best != nullptr ? best->milliseconds : -1;
    QMetaObject::invokeMethod(
        worker, [run = worker, setting, stop = &stopRequested] { run->compute(setting, stop); },
        Qt::QueuedConnection);
}

void MainWindow::stop() {
    if (computing) stopRequested = 1;
}

void MainWindow::showRecords() {
    RecordFileLoad load = ReadRecordFile();
    // A record file that exists but cannot be read (a FIFO, a directory, an
    // unreadable file) is not shown as 13 settings never computed.
    if (!load.readable) {
        showWarning(QTr(kRecordsUnreadableWarning));
        return;
    }
    progressView->clear();
    // The millisecond bests where kiroku.json knows them, what it knows of
    // their runs on a line below each (the text area is narrow); without
    // it, the whole seconds alone.
    const MillisecondBests bests = ReadMillisecondFile().bests;
    for (const std::string& line : RecordLines(load.table, bests, RecordDetails::kBelow))
        progressView->appendLine(QString::fromStdString(line));
    if (load.reset) progressView->appendLine(QString::fromStdString(RecordBackupText(true)));
}

void MainWindow::showExplanation() {
    progressView->clear();
    for (const std::string& line : ExplanationLines())
        progressView->appendLine(QString::fromStdString(line));
}

void MainWindow::exitNow() {
    // At once: no window is closed and no destructor runs.
    std::fflush(nullptr);
    std::_Exit(1);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!computing) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (closeWhenEnded) return;
    const auto answer = QMessageBox::question(this, QTr("円周率"), QTr(kCloseQuestion),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    // The run may have ended while the question was open.
    if (!computing) {
        event->accept();
        return;
    }
    closeWhenEnded = true;
    stop();
}

void MainWindow::showWarning(const QString& text) {
    if (!tearingDown) ShowMessage(this, QMessageBox::Warning, text);
}

void MainWindow::showNotice(const QString& text) {
    if (!tearingDown) ShowMessage(this, QMessageBox::NoIcon, text);
}

void MainWindow::showProgress(int done, int steps) {
    const qint64 now = done == 0 ? 0 : runClock.elapsed();
    if (done == 0) {
        runClock.start();
        runProgress->setRange(0, steps);
        runProgress->show();
    }
    runProgress->setValue(done);
    // The initial step's end is the origin of the loops' mean time.
    if (done == 1) initialStepMs = now;
    stepAtMs = now;
    // At the last step nothing is left to estimate: the label goes.
    const std::optional<int64_t> left =
        RemainingMilliseconds(done, steps, now, initialStepMs,
                              runBestMs >= 0 ? std::optional<int64_t>(runBestMs) : std::nullopt);
    remainingAtStepMs = left && done < steps ? *left : -1;
    showRemainingTime();
    if (done < steps) {
        remainingTick.start();
    } else {
        remainingTick.stop();
    }
}

void MainWindow::showRemainingTime() {
    if (remainingAtStepMs < 0) {
        runRemaining->clear();
        return;
    }
    const qint64 left = std::max<qint64>(0, remainingAtStepMs - (runClock.elapsed() - stepAtMs));
    // Whole seconds, rounded up, so that a run never shows 0 while it works.
    const ElapsedTime t = ElapsedText(static_cast<int>((left + 999) / 1000));
    runRemaining->setText(QTr(kRemainingText)
                              .arg(t.hours)
                              .arg(QString::fromStdString(t.minutesText))
                              .arg(QString::fromStdString(t.secondsText)));
}

void MainWindow::computeEnded(const QString& error, bool stopped, qint64 milliseconds) {
    if (tearingDown) return;
    computing = false;
    remainingTick.stop();
    runRemaining->clear();
    computeButton->setText(computeCaption);
    setCommandsEnabled(true);
    // A run that ended early takes its bar with it; a finished one leaves it
    // full until the next run.
    if (runProgress->value() != runProgress->maximum() || stopped || !error.isEmpty())
        runProgress->hide();
    if (stopped) progressView->appendLine(QTr(kStoppedLine));
    // The exact computing time, as the last line of a run that succeeded.
    if (milliseconds >= 0) {
        progressView->appendLine(QString::fromStdString(ComputingTimeLine(milliseconds)));
    }
    if (!error.isEmpty()) ShowExceptionBox(this, error);
    emit computeFinished();
    if (closeWhenEnded) {
        closeWhenEnded = false;
        close();
    }
}

void MainWindow::setCommandsEnabled(bool enabled) {
    const QList<QWidget*> commands = {digitSelector, computeButton, recordsButton, explainButton,
                                      exitButton};
    for (QWidget* command : commands)
        command->setEnabled(enabled);
}

}  // namespace wexal
