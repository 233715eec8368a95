// MainWindow: the window's commands and its side of the compute run.
#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFont>
#include <QMessageBox>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <cstdio>
#include <cstdlib>

#include "core/core.h"
#include "ui/Application.h"
#include "ui/ComputeWorker.h"
#include "ui/ProgressView.h"
#include "ui/QTr.h"
#include "ui_MainWindow.h"

namespace wexal {

namespace {


// Rows of the selector's drop-down list are 12 pixels high.
constexpr int kSelectorRowHeight = 12;

// How long a run goes before the busy indicator appears.
constexpr int kRunProgressDelayMs = 2000;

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

    // The busy indicator sits in the status bar below the form, so that
    // showing it moves no control.
    runProgress = new QProgressBar(this);
    runProgress->setObjectName(QStringLiteral("runProgress"));
    runProgress->setRange(0, 0);
    runProgress->setMaximumWidth(160);
    runProgress->hide();
    statusBar()->addPermanentWidget(runProgress);
    runProgressDelay.setSingleShot(true);
    runProgressDelay.setInterval(kRunProgressDelayMs);
    connect(&runProgressDelay, &QTimer::timeout, runProgress, &QWidget::show);

    ConnectCommand(computeButton, this, [this] { compute(); });
    ConnectCommand(recordsButton, this, [this] { showRecords(); });
    ConnectCommand(explainButton, this, [this] { showExplanation(); });
    ConnectCommand(exitButton, this, [this] { exitNow(); });

    worker = new ComputeWorker;
    worker->moveToThread(&workerThread);
    connect(&workerThread, &QThread::finished, worker, &QObject::deleteLater);
    // Each report of the run is shown on this thread while the run waits.
    connect(worker, &ComputeWorker::linesReset, progressView, &QTextEdit::clear,
            Qt::BlockingQueuedConnection);
    connect(worker, &ComputeWorker::lineAdded, progressView, &ProgressView::appendLine,
            Qt::BlockingQueuedConnection);
    connect(worker, &ComputeWorker::warned, this, &MainWindow::showWarning,
            Qt::BlockingQueuedConnection);
    connect(worker, &ComputeWorker::notified, this, &MainWindow::showNotice,
            Qt::BlockingQueuedConnection);
    connect(worker, &ComputeWorker::finished, this, &MainWindow::computeEnded);
    workerThread.start();
}

MainWindow::~MainWindow() {
    workerThread.quit();
    workerThread.wait();
}

void MainWindow::compute() {
    if (computing) return;
    computing = true;
    setCommandsEnabled(false);
    runProgressDelay.start();
    const int setting = digitSelector->currentIndex();
    QMetaObject::invokeMethod(
        worker, [run = worker, setting] { run->compute(setting); }, Qt::QueuedConnection);
}

void MainWindow::showRecords() {
    RecordFileLoad load = ReadRecordFile();
    // A record file that exists but cannot be read (a FIFO, a directory, an
    // unreadable file) is not shown as 13 settings never computed.
    if (!load.readable) {
        showWarning(QTr("kiroku.datを読み込めませんでした。"));
        return;
    }
    progressView->clear();
    for (const std::string& line : RecordLines(load.table))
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
    if (computing) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::showWarning(const QString& text) {
    ShowMessage(this, QMessageBox::Warning, text);
}

void MainWindow::showNotice(const QString& text) {
    ShowMessage(this, QMessageBox::NoIcon, text);
}

void MainWindow::computeEnded(const QString& error) {
    computing = false;
    runProgressDelay.stop();
    runProgress->hide();
    setCommandsEnabled(true);
    if (!error.isEmpty()) ShowExceptionBox(this, error);
    emit computeFinished();
}

void MainWindow::setCommandsEnabled(bool enabled) {
    const QList<QWidget*> commands = {digitSelector, computeButton, recordsButton, explainButton,
                                      exitButton};
    for (QWidget* command : commands)
        command->setEnabled(enabled);
}

}  // namespace wexal
