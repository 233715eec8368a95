// MainWindow: the window's commands and its side of the compute run.
#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <cmath>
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

// The form's measures, in Qt's device-independent pixels (which are the
// screen's at 96 dots per inch, 1.5 of them at 144, 2 at 192). The form's area (the window without its status
// bar) and its place on the screen:
constexpr int kFormWidth = 554;
constexpr int kFormHeight = 590;
constexpr QPoint kFormPosition(225, 122);
// Its margins, the label's indent over the selector, the room between the
// label and the selector, between the commands, and from them to the text
// area.
constexpr int kMarginLeft = 24;
constexpr int kMarginTop = 8;
constexpr int kMarginRight = 25;
constexpr int kMarginBottom = 21;
constexpr int kLabelIndent = 8;
constexpr int kLabelSpacing = 3;
constexpr int kCommandSpacing = 27;
constexpr int kTextAreaSpacing = 7;
// The selector's and the buttons' sizes; a button narrows to its caption
// when the window does.
constexpr int kSelectorWidth = 97;
constexpr int kSelectorHeight = 20;
constexpr int kButtonWidth = 73;
constexpr int kButtonHeight = 33;
// The form's fonts, in points: 12 and 16 pixels at 96 dots per inch.
constexpr double kFormPoints = 9.0;
constexpr double kTextAreaPoints = 12.0;
// Rows of the selector's drop-down list are 12 pixels high.
constexpr int kSelectorRowHeight = 12;
// The least text area shows this many lines.
constexpr int kTextAreaLeastLines = 6;
// Room kept on the screen for the window manager's frame around the window.
constexpr int kFrameAllowanceWidth = 16;
constexpr int kFrameAllowanceHeight = 48;

// The commands' keys with Alt: Compute (and Stop during a run), Records,
// Explanation, Exit.
constexpr char kComputeKey = 'C';
constexpr char kStopKey = 'S';
constexpr char kRecordsKey = 'R';
constexpr char kExplainKey = 'E';
constexpr char kExitKey = 'X';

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

void SetFontPointSize(QWidget* widget, double points) {
    QFont font = widget->font();
    font.setPointSizeF(points);
    widget->setFont(font);
}

// The caption of a button with its key: the key's letter underlined where
// the caption holds it (the English captions), otherwise the key alone (the
// Japanese captions, kept as the form has them).
void SetCaption(QPushButton* button, const QString& caption, char key) {
    const qsizetype at = caption.indexOf(QChar(key), 0, Qt::CaseInsensitive);
    if (at >= 0 && !caption.contains(QChar('&'))) {
        button->setText(QString(caption).insert(at, QChar('&')));
    } else {
        button->setText(caption);
        button->setShortcut(QKeySequence(Qt::ALT | Qt::Key(key)));
    }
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

    computeCaption = computeButton->text();
    adjustForm(folder);
    createStatusBar();
    sizeWindow();
    connectCommands();
    startWorker();
}

void MainWindow::adjustForm(const QString& folder) {
    setWindowTitle(windowTitle() + QStringLiteral(" — ") + QDir::toNativeSeparators(folder));
    // The Japanese texts keep the form's faces (IPA PGothic and IPA Mincho
    // for ＭＳ Ｐゴシック and ＭＳ 明朝) at its sizes, 12 and 16 pixels at 96
    // dots per inch; other languages take the system's fonts, in the text
    // area its fixed-width one (IPA Mincho's 1 reads as l).
    const bool japanese = TextsAreJapanese();
    if (japanese) {
        SetFontPointSize(this, kFormPoints);
        SetFontPointSize(progressView, kTextAreaPoints);
    } else {
        for (QWidget* control : std::initializer_list<QWidget*>{
                 this, digitSelector, computeButton, recordsButton, explainButton, exitButton})
            control->setFont(QFont());
        progressView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }
    progressView->setTightLines(japanese);

    ui->formLayout->setContentsMargins(kMarginLeft, kMarginTop, kMarginRight, kMarginBottom);
    ui->formLayout->setSpacing(kTextAreaSpacing);
    ui->formLayout->setStretch(1, 1);
    ui->commandRow->setVerticalSpacing(kLabelSpacing);
    ui->commandRow->setHorizontalSpacing(kCommandSpacing);
    ui->Label1->setIndent(kLabelIndent);

    // The form's list rows are as high as its font; another font may be higher.
    const int rowHeight = japanese ? kSelectorRowHeight
                                   : std::max(kSelectorRowHeight, digitSelector->fontMetrics().height());
    digitSelector->setItemDelegate(new FixedHeightDelegate(rowHeight, digitSelector));
    digitSelector->setFixedSize(
        std::max(kSelectorWidth, digitSelector->sizeHint().width()),
        std::max(kSelectorHeight, digitSelector->fontMetrics().height() + 4));

    SetCaption(computeButton, computeCaption, kComputeKey);
    SetCaption(recordsButton, recordsButton->text(), kRecordsKey);
    SetCaption(explainButton, explainButton->text(), kExplainKey);
    SetCaption(exitButton, exitButton->text(), kExitKey);
    for (QPushButton* button : {computeButton, recordsButton, explainButton, exitButton}) {
        // Wide enough for its captions, the Compute button's Stop included,
        // with a few pixels on each side.
        QString widest = button->text().remove(QChar('&'));
        if (button == computeButton && button->fontMetrics().horizontalAdvance(QTr(kStopCaption)) >
                                           button->fontMetrics().horizontalAdvance(widest))
            widest = QTr(kStopCaption);
        const int least = button->fontMetrics().horizontalAdvance(widest) + 12;
        button->setMinimumWidth(least);
        button->setMaximumWidth(std::max(kButtonWidth, least));
        // Expanding up to the form's width, the rest of the row left to the
        // spacer after Exit.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFixedHeight(std::max(kButtonHeight, button->fontMetrics().height() + 8));
    }
    ui->commandRow->setAlignment(digitSelector, Qt::AlignVCenter);

    progressView->setMinimumHeight(
        kTextAreaLeastLines * progressView->lineStep() + 2 * progressView->frameWidth() +
        static_cast<int>(std::ceil(2 * progressView->document()->documentMargin())));
    // The form's text "Memo1" is not shown: the window opens empty.
    progressView->clear();
}

void MainWindow::sizeWindow() {
    // The form's size, the status bar below it, within the screen; the window
    // may shrink to what its layout needs.
    const QRect screen = this->screen()->availableGeometry();
    QSize size(kFormWidth, kFormHeight + statusBar()->sizeHint().height());
    size = size.boundedTo(screen.size() - QSize(kFrameAllowanceWidth, kFrameAllowanceHeight));
    size = size.expandedTo(minimumSizeHint());
    resize(size);
    // The form's place, or as near to it as lets the window lie on the screen.
    QPoint at = kFormPosition;
    at.setX(std::max(screen.left(),
                     std::min(at.x(), screen.right() + 1 - size.width() - kFrameAllowanceWidth)));
    at.setY(std::max(screen.top(),
                     std::min(at.y(), screen.bottom() + 1 - size.height() - kFrameAllowanceHeight)));
    move(at);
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
    // A hidden bar keeps its room, so that the form does not move when a run
    // shows it.
    QSizePolicy policy = runProgress->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    runProgress->setSizePolicy(policy);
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
    // Before the run writes a file, Stop goes: it could no longer keep the
    // files as they were.
    connect(worker, &ComputeWorker::filePhaseBegan, this, &MainWindow::enterFilePhase,
            Qt::BlockingQueuedConnection);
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
    SetCaption(computeButton, QTr(kStopCaption), kStopKey);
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
    if (computing && !inFilePhase) stopRequested = 1;
}

void MainWindow::enterFilePhase() {
    if (tearingDown) return;
    inFilePhase = true;
    computeButton->setEnabled(false);
    // Nothing is left to stop: a question whether to is closed unanswered.
    if (closeQuestion) closeQuestion->done(QMessageBox::No);
}

void MainWindow::showRecords() {
    RecordFileLoad load = ReadRecordFile();
    // A record file that exists but cannot be read (a FIFO, a directory, an
    // unreadable file) is not shown as 13 settings never computed.
    if (!load.readable) {
        showWarning(QTr(kRecordsUnreadableWarning));
        return;
    }
    replaceText();
    // The millisecond bests where kiroku.json knows them, what it knows of
    // their runs on a line below each (the text area is narrow); without
    // it, the whole seconds alone.
    const MillisecondBests bests = ReadMillisecondFile().bests;
    for (const std::string& line : RecordLines(load.table, bests, RecordDetails::kBelow))
        progressView->appendLine(QString::fromStdString(line));
    if (load.reset) progressView->appendLine(QString::fromStdString(RecordBackupText(true)));
    progressView->showFromTop();
}

void MainWindow::showExplanation() {
    replaceText();
    for (const std::string& line : ExplanationLines())
        progressView->appendLine(QString::fromStdString(line));
    progressView->showFromTop();
}

void MainWindow::replaceText() {
    progressView->clear();
    // The bar of the last run's steps goes with the run's lines.
    runProgress->reset();
    runProgress->hide();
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
    // A run that writes its files cannot be stopped: nothing to ask.
    if (inFilePhase) return;
    QMessageBox question(QMessageBox::Question, QTr("円周率"), QTr(kCloseQuestion),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setDefaultButton(QMessageBox::No);
    closeQuestion = &question;
    const int answer = question.exec();
    closeQuestion = nullptr;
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

void MainWindow::computeEnded(const QString& error, bool stopped, qint64 milliseconds,
                              const QString& resultLine) {
    if (tearingDown) return;
    computing = false;
    inFilePhase = false;
    // A question whether to stop the run is closed with the run.
    if (closeQuestion) closeQuestion->done(QMessageBox::No);
    remainingTick.stop();
    runRemaining->clear();
    SetCaption(computeButton, computeCaption, kComputeKey);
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
    // Then the line to share, which the text area's menu copies.
    if (!resultLine.isEmpty()) {
        progressView->appendLine(resultLine);
        progressView->markResultLine();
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
