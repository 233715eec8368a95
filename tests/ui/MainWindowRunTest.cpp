// A Compute run in the window: the lines it shows, the progress bar and the
// time left, the boxes at its end, its stop by the button, by closing the
// window and by destroying it, and a failure on the worker's thread.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <unistd.h>

#include "tests/ui/WindowTest.h"
#include "ui/ComputeWorker.h"
#include "ui/MainWindow.h"
#include "ui/ProgressView.h"
#include "core/RemainingTime.h"

namespace wexal {

using uitest::AllUnsetRecordFile;
using uitest::Box;
using uitest::DirectoryContents;
using uitest::kControls;
using uitest::ReadFile;
using uitest::WriteEarlierFiles;
using uitest::WriteFile;

namespace {

// Ends the process when a step of a test has not returned within a minute:
// a deadlock would otherwise hold the whole test program until its timeout.
class Watchdog {
  public:
    explicit Watchdog(const char* what)
        : thread_([this, what] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::minutes(1), [this] { return released_; })) {
                  std::fprintf(stderr, "FAIL: %s did not return within a minute\n", what);
                  std::fflush(stderr);
                  ::_exit(3);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool released_ = false;
    std::thread thread_;
};

}  // namespace

class MainWindowRunTest : public uitest::WindowTest {
    Q_OBJECT

  private slots:
    void computeWithoutSelectionOnlyWarns();
    void computeSetting0ShowsEveryLine();
    void progressBarCountsTheSteps();
    void remainingTimeFromTheBest();
    void remainingTime_data();
    void remainingTime();
    void stopEndsTheRunAndKeepsTheFiles();
    void closeDuringARunAsks_data();
    void closeDuringARunAsks();
    void openQuestionClosesWithTheRun();
    void destroyedDuringARunWaitsForNothing();
    void exceptionInRunIsKeptForTheWindow();
    void textReplacedResetsTheBar_data();
    void textReplacedResetsTheBar();
    void copyResultLine_data();
    void copyResultLine();

  private:
    // Starts a run of setting and calls atLine on this thread while the run
    // waits for the window to show its line that contains lineText.
    void ComputeUntilLine(MainWindow& window, int setting, const QString& lineText,
                          const std::function<void()>& atLine);
};

void MainWindowRunTest::ComputeUntilLine(MainWindow& window, int setting, const QString& lineText,
                                         const std::function<void()>& atLine) {
    auto* view = window.findChild<ProgressView*>("Memo1");
    bool reached = false;
    // The run waits in its report while the line is being shown, so what
    // atLine does happens before the run goes on.
    QMetaObject::Connection watch = connect(view, &QTextEdit::textChanged, this, [&] {
        if (reached || !view->toPlainText().contains(lineText)) return;
        reached = true;
        atLine();
    });
    window.findChild<QComboBox*>("ComboBox1")->setCurrentIndex(setting);
    ComputeAndWait(window);
    disconnect(watch);
    QVERIFY2(reached, qPrintable(lineText));
}

void MainWindowRunTest::computeWithoutSelectionOnlyWarns() {
    auto window = OpenWindow();
    Find<ProgressView>("Memo1")->appendLine("前の出力");
    QVERIFY(!QFile::exists("kiroku.dat"));
    ComputeAndWait(*window);

    const std::vector<Box> expected = {
        {"桁数を設定してください。", "円周率", QMessageBox::Warning, QMessageBox::Ok}};
    QVERIFY(boxes_ == expected);
    // The box was shown while the run still worked, with every command off
    // but Stop, and the window not closing (its question answered No).
    QVERIFY(statesAtBox_[0].computing);
    QVERIFY(!statesAtBox_[0].anyCommandEnabled);
    QVERIFY(statesAtBox_[0].stopOffered);
    QVERIFY(!statesAtBox_[0].closeAccepted);

    QCOMPARE(Find<ProgressView>("Memo1")->toPlainText(), QString("前の出力"));
    QCOMPARE(ReadFile("kiroku.dat"), AllUnsetRecordFile());
    QVERIFY(!QFile::exists("pi.dat"));
    QVERIFY(window->isVisible());
    for (const char* name : {"ComboBox1", "Button1", "Button2", "Button3", "Button4"})
        QVERIFY2(Find<QWidget>(name)->isEnabled(), name);
}

void MainWindowRunTest::computeSetting0ShowsEveryLine() {
    auto window = OpenWindow();
    auto* view = Find<ProgressView>("Memo1");
    // Notes, when the run's last progress line is shown, whether the run had
    // already gone on to append its pi.log line.
    bool logExistedAtLastLine = true;
    bool lastLineSeen = false;
    connect(view, &QTextEdit::textChanged, this, [&] {
        if (lastLineSeen || !view->toPlainText().contains("pi.dat")) return;
        lastLineSeen = true;
        logExistedAtLastLine = QFile::exists("pi.log");
    });
    Find<QComboBox>("ComboBox1")->setCurrentIndex(0);
    ComputeAndWait(*window);

    const std::vector<Box> expected = {
        {"計算が終了しました。", "円周率", QMessageBox::NoIcon, QMessageBox::Ok}};
    QVERIFY(boxes_ == expected);
    QVERIFY(statesAtBox_[0].computing);
    QVERIFY(!statesAtBox_[0].anyCommandEnabled);
    // The run has written its files: Stop is gone, and a close is refused
    // without a question.
    QVERIFY(!statesAtBox_[0].stopOffered);
    QVERIFY(!statesAtBox_[0].closeAccepted);
    QVERIFY(questions_.empty());
    // Every progress line was on the screen before the run went on to its
    // last box, and the run waited while its last line was being shown. The
    // computing time to the millisecond follows once the run has ended, then
    // the line to share, whose figures are the run's: the same computing
    // time, and the start of the SHA-256 of the pi.dat it wrote.
    QStringList lines = view->toPlainText().split('\n');
    QCOMPARE(lines.size(), 19);
    QCOMPARE(statesAtBox_[0].text, lines.mid(0, 17).join('\n'));
    const QRegularExpressionMatch timeLine =
        QRegularExpression("^計算時間 (\\d+\\.\\d{3})秒$").match(lines[17]);
    QVERIFY2(timeLine.hasMatch(), qPrintable(lines[17]));
    const QRegularExpressionMatch resultLine =
        QRegularExpression("^wexal [0-9.]+: 16,384桁 (\\d+\\.\\d{3})秒 \\(実時間 \\d+\\.\\d{3}秒\\)、"
                           "検証済み \\(sha256 ([0-9a-f]{16})\\)、\\d+スレッド、(scalar|avx2|avx512)、"
                           ".+ \\(\\d+ CPU、[0-9.]+ GiB\\)$")
            .match(lines[18]);
    QVERIFY2(resultLine.hasMatch(), qPrintable(lines[18]));
    QCOMPARE(resultLine.captured(1), timeLine.captured(1));
    QCOMPARE(resultLine.captured(2),
             QString(QCryptographicHash::hash(ReadFile("pi.dat"), QCryptographicHash::Sha256)
                         .toHex()
                         .left(16)));
    QCOMPARE(view->resultLine(), lines[18]);
    QVERIFY(!logExistedAtLastLine);
    QVERIFY(QFile::exists("pi.log"));

    QCOMPARE(lines[0], QString("円周率を16384桁まで計算します。11回のル－プとなります。"));
    QVERIFY2(QRegularExpression("^物理メモリ=\\d+MB 空きメモリ=\\d+MB 使用メモリ=165kB$")
                 .match(lines[1])
                 .hasMatch(),
             qPrintable(lines[1]));
    QVERIFY2(QRegularExpression("^計算開始日時：\\w{3} \\w{3} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4} $")
                 .match(lines[2])
                 .hasMatch(),
             qPrintable(lines[2]));
    const QString time = "^   0時間 \\d\\d分 \\d\\d秒  ";
    QVERIFY2(QRegularExpression(time + "初期値の計算を終了しました。$").match(lines[3]).hasMatch(),
             qPrintable(lines[3]));
    for (int r = 1; r <= 11; ++r) {
        QString pattern = time + QString("%1回目のル－プを終了しました。$").arg(r, 2);
        QVERIFY2(QRegularExpression(pattern).match(lines[3 + r]).hasMatch(),
                 qPrintable(lines[3 + r]));
    }
    QVERIFY2(
        QRegularExpression(time + "計算結果をpi.datに出力しました。$").match(lines[15]).hasMatch(),
        qPrintable(lines[15]));
    QVERIFY2(QRegularExpression(time + "計算結果が正しいことを確認しました。$")
                 .match(lines[16])
                 .hasMatch(),
             qPrintable(lines[16]));

    QVERIFY(ReadFile("pi.dat").startsWith("3.\r\n\r\n1415926535 8979323846"));
    QVERIFY(Find<QWidget>("Button1")->isEnabled() && Find<QWidget>("ComboBox1")->isEnabled());
    QCOMPARE(Find<QComboBox>("ComboBox1")->currentIndex(), 0);
}

void MainWindowRunTest::progressBarCountsTheSteps() {
    auto window = OpenWindow();
    QRect formArea = window->centralWidget()->geometry();
    QList<QRect> controls;
    for (const QString& name : kControls)
        controls << Find<QWidget>(name.toLatin1().constData())->geometry();
    auto* bar = Find<QProgressBar>("runProgress");
    auto* remaining = Find<QLabel>("runRemaining");
    QVERIFY(window->statusBar()->isAncestorOf(bar));
    QVERIFY(window->statusBar()->isAncestorOf(remaining));
    // Each value the bar takes, with the range and the time left shown then
    // (the estimate of the step before).
    QList<int> values;
    QList<int> maxima;
    QStringList remainingTexts;
    connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
        values << value;
        maxima << bar->maximum();
        remainingTexts << remaining->text();
    });
    Find<QComboBox>("ComboBox1")->setCurrentIndex(0);
    ComputeAndWait(*window);

    // Setting 0: 0 at the start, the initial step, 11 loops, and the end.
    QList<int> expected;
    for (int step = 0; step <= 13; ++step)
        expected << step;
    QCOMPARE(values, expected);
    QCOMPARE(maxima, QList<int>(14, 13));
    // The time left is known once a loop has ended.
    const QRegularExpression left("^残り時間 0時間 00分 \\d\\d秒$");
    for (int step = 0; step <= 13; ++step)
        QVERIFY2(
            step < 3 ? remainingTexts[step].isEmpty() : left.match(remainingTexts[step]).hasMatch(),
            qPrintable(QString("%1: %2").arg(step).arg(remainingTexts[step])));
    // The final box is shown over a full bar, which moves nothing in the form.
    QCOMPARE(boxes_.size(), size_t{1});
    QVERIFY(statesAtBox_[0].progressShown);
    QVERIFY(statesAtBox_[0].remaining.isEmpty());
    QCOMPARE(statesAtBox_[0].progressValue, 13);
    QCOMPARE(statesAtBox_[0].progressMaximum, 13);
    QCOMPARE(statesAtBox_[0].formArea, formArea);
    QCOMPARE(statesAtBox_[0].controls, controls);
    // The full bar stays until the next run (or until Records or the
    // Explanation replaces the run's lines); the time left goes.
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), 13);
    QCOMPARE(remaining->text(), QString());
}

// With a best time of the setting in kiroku.json, the time left is known
// from the start: an hour's best leaves an hour at the first step.
void MainWindowRunTest::remainingTimeFromTheBest() {
    WriteFile(
        "kiroku.json",
        R"({"schema": 1, "records": [{"setting": 0, "digits": 16384, "milliseconds": 3600000}]})");
    auto window = OpenWindow();
    auto* bar = Find<QProgressBar>("runProgress");
    auto* remaining = Find<QLabel>("runRemaining");
    QStringList remainingTexts;
    connect(bar, &QProgressBar::valueChanged, this,
            [&](int) { remainingTexts << remaining->text(); });
    Find<QComboBox>("ComboBox1")->setCurrentIndex(0);
    ComputeAndWait(*window);
    // The text at each value is the estimate made at the step before.
    QVERIFY(remainingTexts.size() >= 2);
    QVERIFY2(QRegularExpression("^残り時間 (1時間 00分 00|0時間 59分 \\d\\d)秒$")
                 .match(remainingTexts[1])
                 .hasMatch(),
             qPrintable(remainingTexts[1]));
}

void MainWindowRunTest::remainingTime_data() {
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("steps");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<qint64>("initialStep");
    QTest::addColumn<qint64>("best");  // -1: none known
    QTest::addColumn<qint64>("left");  // -1: no estimate
    // Setting 0 has 13 steps: the initial step, 11 loops, the end.
    QTest::addRow("start, no best")
        << 0 << 13 << qint64(0) << qint64(0) << qint64(-1) << qint64(-1);
    QTest::addRow("initial step, no best")
        << 1 << 13 << qint64(400) << qint64(400) << qint64(-1) << qint64(-1);
    // After loop 1 (100 ms): 10 loops and the end to come.
    QTest::addRow("loop 1") << 2 << 13 << qint64(500) << qint64(400) << qint64(-1) << qint64(1100);
    // After loop 4 (mean 150 ms): 7 loops and the end.
    QTest::addRow("loop 4") << 5 << 13 << qint64(1000) << qint64(400) << qint64(-1) << qint64(1200);
    QTest::addRow("last loop") << 12 << 13 << qint64(2600) << qint64(400) << qint64(-1)
                               << qint64(200);
    QTest::addRow("end") << 13 << 13 << qint64(2800) << qint64(400) << qint64(-1) << qint64(0);
    // A best time known: what remains of it, from the start on.
    QTest::addRow("best, start") << 0 << 13 << qint64(0) << qint64(0) << qint64(2500)
                                 << qint64(2500);
    QTest::addRow("best, loop 4") << 5 << 13 << qint64(1000) << qint64(400) << qint64(2500)
                                  << qint64(1500);
    // A run slower than its best goes by its own loops.
    QTest::addRow("behind the best")
        << 5 << 13 << qint64(3000) << qint64(400) << qint64(2500) << qint64(5200);
    QTest::addRow("behind the best, no loop yet")
        << 1 << 13 << qint64(3000) << qint64(3000) << qint64(2500) << qint64(-1);
}

void MainWindowRunTest::remainingTime() {
    QFETCH(int, done);
    QFETCH(int, steps);
    QFETCH(qint64, elapsed);
    QFETCH(qint64, initialStep);
    QFETCH(qint64, best);
    QFETCH(qint64, left);
    const std::optional<int64_t> bestMs = best < 0 ? std::nullopt : std::optional<int64_t>(best);
    const std::optional<int64_t> estimate =
        RemainingMilliseconds(done, steps, elapsed, initialStep, bestMs);
    QCOMPARE(estimate.value_or(-1), left);
}

void MainWindowRunTest::stopEndsTheRunAndKeepsTheFiles() {
    WriteEarlierFiles();
    const auto before = DirectoryContents();
    auto window = OpenWindow();
    auto* computeButton = Find<QPushButton>("Button1");
    const QStringList others = {"ComboBox1", "Button2", "Button3", "Button4"};
    QString captionDuringRun;
    bool buttonEnabledDuringRun = false;
    bool anyOtherEnabled = true;
    QList<int> valuesAtStop;
    ComputeUntilLine(*window, 5, "1回目のル－プ", [&] {
        captionDuringRun = computeButton->text();
        buttonEnabledDuringRun = computeButton->isEnabled();
        anyOtherEnabled = false;
        for (const QString& name : others)
            anyOtherEnabled |= Find<QWidget>(name.toLatin1().constData())->isEnabled();
        QTest::mouseClick(computeButton, Qt::LeftButton);
        // A second press while the run ends changes nothing.
        QTest::mouseClick(computeButton, Qt::LeftButton);
    });
    QCOMPARE(captionDuringRun, QString("中止"));
    QVERIFY(buttonEnabledDuringRun);
    QVERIFY(!anyOtherEnabled);

    // The run ended in loop 2: its lines up to loop 1, then the stop.
    const QStringList lines = Find<ProgressView>("Memo1")->toPlainText().split('\n');
    QCOMPARE(lines.size(), 3 + 1 + 1 + 1);
    QVERIFY2(lines[4].endsWith(" 1回目のル－プを終了しました。"), qPrintable(lines[4]));
    QCOMPARE(lines.last(), QString("計算を中止しました。"));
    QVERIFY(boxes_.empty());
    // Every file as it was; no temporary or lock file.
    QCOMPARE(DirectoryContents(), before);
    // The window is ready for the next command.
    QCOMPARE(computeButton->text(), QString("計算"));
    for (const QString& name : others + QStringList{"Button1"})
        QVERIFY2(Find<QWidget>(name.toLatin1().constData())->isEnabled(), qPrintable(name));
    QVERIFY(!Find<QProgressBar>("runProgress")->isVisible());
    QCOMPARE(Find<QLabel>("runRemaining")->text(), QString());
    Find<QComboBox>("ComboBox1")->setCurrentIndex(0);
    ComputeAndWait(*window);
    const std::vector<Box> finished = {
        {"計算が終了しました。", "円周率", QMessageBox::NoIcon, QMessageBox::Ok}};
    QVERIFY(boxes_ == finished);
    QVERIFY(ReadFile("pi.dat").startsWith("3.\r\n\r\n1415926535 8979323846 2643383279"));
    QVERIFY(!Find<ProgressView>("Memo1")->toPlainText().contains("中止"));
}

void MainWindowRunTest::closeDuringARunAsks_data() {
    QTest::addColumn<bool>("yes");
    QTest::addRow("Yes stops and closes") << true;
    QTest::addRow("No keeps running") << false;
}

void MainWindowRunTest::closeDuringARunAsks() {
    QFETCH(bool, yes);
    WriteEarlierFiles();
    const auto before = DirectoryContents();
    auto window = OpenWindow();
    questionAnswer_ = yes ? QMessageBox::Yes : QMessageBox::No;
    bool closedAtOnce = true;
    ComputeUntilLine(*window, 5, "1回目のル－プ", [&] { closedAtOnce = window->close(); });
    // The window stays while the question is answered and the run ends.
    QVERIFY(!closedAtOnce);
    const Box question = {"計算中です。計算を中止して終了しますか？", "円周率",
                          QMessageBox::Question, QMessageBox::Yes | QMessageBox::No};
    // When the run goes on, the close that AnswerBox tries at the final box
    // asks nothing: the run writes its files and cannot be stopped.
    QVERIFY(questions_ == std::vector<Box>(1, question));
    QVERIFY(statesAtBox_.empty() || !statesAtBox_[0].closeAccepted);
    const QString text = Find<ProgressView>("Memo1")->toPlainText();
    if (yes) {
        QVERIFY(!window->isVisible());
        QVERIFY(text.endsWith("\n計算を中止しました。"));
        QVERIFY(boxes_.empty());
        QCOMPARE(DirectoryContents(), before);
    } else {
        QVERIFY(window->isVisible());
        QVERIFY(text.contains("16回目のル－プを終了しました。"));
        QCOMPARE(boxes_.size(), size_t{1});
        QCOMPARE(boxes_[0].text, QString("計算が終了しました。"));
        QVERIFY(ReadFile("pi.dat").startsWith("3.\r\n\r\n1415926535 8979323846 2643383279"));
    }
    // Closing an idle window asks nothing.
    if (!yes) QVERIFY(window->close());
    QCOMPARE(questions_.size(), size_t{1});
}

// A question whether to stop, left open, is closed by the window once the
// run writes its files and nothing is left to stop: it never stays over the
// final box, and the window stays.
void MainWindowRunTest::openQuestionClosesWithTheRun() {
    WriteEarlierFiles();
    auto window = OpenWindow();
    // The test does not answer: the window must close the question itself.
    answerQuestions_ = false;
    QPointer<QMessageBox> question;
    // A last answer after 30 s, so that a window that leaves the question
    // open fails instead of hanging.
    bool answeredByTest = false;
    QTimer lastResort;
    lastResort.setSingleShot(true);
    connect(&lastResort, &QTimer::timeout, this, [&] {
        if (!question) return;
        answeredByTest = true;
        question->button(QMessageBox::No)->click();
    });
    bool questionOpenAtFinalBox = true;
    holdBox_ = [&] {
        questionOpenAtFinalBox = question && question->isVisible();
        return true;
    };
    bool closedAtOnce = true;
    bool questionSeen = false;
    // The close comes once the line's report has returned, so that the run
    // goes on while the question is open.
    ComputeUntilLine(*window, 5, "1回目のル－プ", [&] {
        QTimer::singleShot(0, this, [&] {
            QTimer::singleShot(0, this, [&] {
                question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                questionSeen = question && question->button(QMessageBox::Yes);
                lastResort.start(30000);
            });
            closedAtOnce = window->close();
        });
    });
    QVERIFY(!closedAtOnce);
    QVERIFY(questionSeen);
    QVERIFY(!answeredByTest);
    QVERIFY(!questionOpenAtFinalBox);
    QVERIFY(question.isNull());
    QCOMPARE(boxes_.size(), size_t{1});
    QCOMPARE(boxes_[0].text, QString("計算が終了しました。"));
    QVERIFY(window->isVisible());
    QVERIFY(ReadFile("pi.dat").startsWith("3.\r\n\r\n1415926535 8979323846 2643383279"));
}

void MainWindowRunTest::destroyedDuringARunWaitsForNothing() {
    WriteEarlierFiles();
    const auto before = DirectoryContents();
    auto window = OpenWindow();
    Find<QComboBox>("ComboBox1")->setCurrentIndex(6);
    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    // This thread takes no event for a while: the run is soon waiting for
    // the window to show its first report.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    QCOMPARE(Find<ProgressView>("Memo1")->toPlainText(), QString());
    {
        Watchdog watchdog("the window's destructor");
        window.reset();
        window_ = nullptr;
    }
    QVERIFY(boxes_.empty());
    QCOMPARE(DirectoryContents(), before);
}

void MainWindowRunTest::exceptionInRunIsKeptForTheWindow() {
    // A report that fails on the worker's thread ends the run there without
    // ending the process; the window gets the exception's text afterwards.
    ComputeWorker worker;
    QSignalSpy finished(&worker, &ComputeWorker::finished);
    connect(
        &worker, &ComputeWorker::warned, &worker,
        [](const QString&) { throw std::runtime_error("report failed"); }, Qt::DirectConnection);
    worker.compute(-1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].toString(), QString("report failed"));
    // A run that ends normally reports no error.
    worker.disconnect(&worker);
    worker.compute(-1);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(finished[1][0].toString(), QString());
}

}  // namespace wexal

namespace wexal {

void MainWindowRunTest::textReplacedResetsTheBar_data() {
    QTest::addColumn<QString>("button");
    QTest::addRow("Records") << "Button4";
    QTest::addRow("Explanation") << "Button3";
}

// Records and the Explanation replace a run's lines, and its full bar goes
// with them; the form does not move.
void MainWindowRunTest::textReplacedResetsTheBar() {
    QFETCH(QString, button);
    auto window = OpenWindow();
    auto* bar = Find<QProgressBar>("runProgress");
    Find<QComboBox>("ComboBox1")->setCurrentIndex(0);
    ComputeAndWait(*window);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), bar->maximum());
    QList<QRect> controls;
    for (const QString& name : kControls)
        controls << Find<QWidget>(name.toLatin1().constData())->geometry();
    QTest::mouseClick(Find<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);
    QVERIFY(!bar->isVisible());
    QVERIFY(bar->value() < bar->minimum() || bar->value() == bar->minimum());
    QList<QRect> now;
    for (const QString& name : kControls)
        now << Find<QWidget>(name.toLatin1().constData())->geometry();
    QCOMPARE(now, controls);
    // The next run shows the bar again from its first step.
    QList<int> values;
    connect(bar, &QProgressBar::valueChanged, this, [&](int value) { values << value; });
    ComputeAndWait(*window);
    QVERIFY(!values.isEmpty());
    QCOMPARE(values.first(), 0);
    QVERIFY(bar->isVisible());
}

namespace {

// Opens the text area's context menu as a right click would; while it is
// open, notes whether it holds the command that copies the result line and
// whether that is enabled, and triggers it when it is.
struct MenuSeen {
    bool offered = false;
    bool enabled = false;
};
MenuSeen CopyFromContextMenu(ProgressView* view) {
    MenuSeen seen;
    QTimer::singleShot(0, view, [&seen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        for (QAction* action : menu->actions()) {
            if (action->objectName() != "copyResultLine") continue;
            seen.offered = true;
            seen.enabled = action->isEnabled();
            if (seen.enabled) action->trigger();
        }
        menu->close();
    });
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    return seen;
}

}  // namespace

void MainWindowRunTest::copyResultLine_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("copied");
    QTest::addRow("no run yet") << "" << false;
    QTest::addRow("a finished run") << "run" << true;
    QTest::addRow("a finished run, then Records") << "run records" << false;
    QTest::addRow("a finished run, then the Explanation") << "run explanation" << false;
    QTest::addRow("a stopped run") << "stopped" << false;
    QTest::addRow("a finished run, by the keys") << "run keys" << true;
}

// The line to share of a finished run, its last line, is copied from the text
// area's context menu (or with Ctrl+Shift+C) and shown selected; without one
// the command is offered disabled and the clipboard keeps what it held.
void MainWindowRunTest::copyResultLine() {
    QFETCH(QString, before);
    QFETCH(bool, copied);
    auto window = OpenWindow();
    auto* view = Find<ProgressView>("Memo1");
    const QString held = "held before";
    QApplication::clipboard()->setText(held);
    if (before.startsWith("run")) {
        Find<QComboBox>("ComboBox1")->setCurrentIndex(0);
        ComputeAndWait(*window);
    } else if (before == "stopped") {
        ComputeUntilLine(*window, 5, "1回目のル－プ", [&] { window->stop(); });
        QCOMPARE(view->toPlainText().split('\n').last(), QString("計算を中止しました。"));
    }
    if (before.endsWith("records")) QTest::mouseClick(Find<QPushButton>("Button4"), Qt::LeftButton);
    if (before.endsWith("explanation"))
        QTest::mouseClick(Find<QPushButton>("Button3"), Qt::LeftButton);
    const QString lastLine = view->toPlainText().split('\n').last();

    if (before.endsWith("keys")) {
        // Keys go to the active window.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    } else {
        const MenuSeen seen = CopyFromContextMenu(view);
        QVERIFY(seen.offered);
        QCOMPARE(seen.enabled, copied);
    }
    if (!copied) {
        QCOMPARE(QApplication::clipboard()->text(), held);
        QCOMPARE(view->resultLine(), QString());
        return;
    }
    QVERIFY2(lastLine.startsWith("wexal ") && lastLine.contains("検証済み"), qPrintable(lastLine));
    QCOMPARE(QApplication::clipboard()->text(), lastLine);
    QCOMPARE(view->textCursor().selectedText(), lastLine);
}

}  // namespace wexal

int main(int argc, char** argv) {
    return wexal::uitest::RunWindowTests<wexal::MainWindowRunTest>(argc, argv);
}

#include "MainWindowRunTest.moc"
