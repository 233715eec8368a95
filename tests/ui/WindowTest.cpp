// What the window's tests share.
#include "tests/ui/WindowTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <clocale>
#include <cstdlib>

#include "core/Translate.h"
#include "ui/ProgressView.h"

namespace wexal {
namespace uitest {

// Gives each window test a temporary working directory, files to start from, and timers that
// answer the message boxes a run raises. init() sets up the directory and starts both timers; a
// test then calls OpenWindow() and ComputeAndWait(), and cleanup() undoes the setup. While a modal
// box blocks the window's code, AnswerBox() records the box and the window's state before pressing
// Ok, and AnswerQuestion() handles boxes that offer Yes. Tests read the results from boxes_,
// statesAtBox_ and questions_ afterwards.
const QStringList kControls = {"Label1",  "ComboBox1", "Button1", "Button2",
                               "Button3", "Button4",   "Memo1"};

QByteArray AllUnsetRecordFile() {
    QByteArray bytes;
    for (int i = 0; i < 13; ++i)
        bytes += "-1\r\n";
    return bytes;
}

// A file that cannot be opened reads as empty, so the result alone does not tell a missing file
// from an empty one.
QByteArray ReadFile(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

// Opened without the Text flag, so "\r\n" reaches the disk unchanged. A failed check returns from
// this function only; the caller goes on.
void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Names are relative, so the current directory must still be the one listed. A subdirectory
// appears with empty contents, since it cannot be opened as a file.
std::map<QString, QByteArray> DirectoryContents() {
    std::map<QString, QByteArray> contents;
    for (const QString& name : QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                         QDir::Hidden | QDir::System))
        contents[name] = ReadFile(name);
    return contents;
}

void WriteEarlierFiles() {
    WriteFile("pi.dat", "3.\r\n\r\n1415926535 8979323846\r\n");
    WriteFile("pi.log", "   16384 0 00 09 Tue Dec 14 09:05:03 1999\r\n");
    // One set record and twelve unset ones, 13 lines in all, as many as AllUnsetRecordFile() has.
    QByteArray records = "900\r\n";
    for (int i = 1; i < 13; ++i)
        records += "-1\r\n";
    WriteFile("kiroku.dat", records);
}

EnglishLocale::EnglishLocale() {
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    InitTranslations();
}

EnglishLocale::~EnglishLocale() {
    ::setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "");
    // Must follow the LC_ALL call, which sets the numeric category too.
    std::setlocale(LC_NUMERIC, "C");
}

void WindowTest::init() {
    // Every test runs in an empty working directory of its own.
    previousDir_ = QDir::currentPath();
    workDir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir_->isValid());
    QVERIFY(QDir::setCurrent(workDir_->path()));
    boxes_.clear();
    questions_.clear();
    statesAtBox_.clear();
    holdBox_ = nullptr;
    questionAnswer_ = QMessageBox::No;
    answerQuestions_ = true;
    // The boxes are modal: they are answered from inside their own event
    // loop. A timer does not fire inside its own slot, so the question that
    // a box's answerer may raise has a timer of its own.
    connect(&boxAnswerer_, &QTimer::timeout, this, &WindowTest::AnswerBox, Qt::UniqueConnection);
    connect(&questionAnswerer_, &QTimer::timeout, this, &WindowTest::AnswerQuestion,
            Qt::UniqueConnection);
    boxAnswerer_.start(10);
    questionAnswerer_.start(10);
}

void WindowTest::cleanup() {
    boxAnswerer_.stop();
    questionAnswerer_.stop();
    window_ = nullptr;
    // Leaves the temporary directory before reset() deletes it.
    QDir::setCurrent(previousDir_);
    workDir_.reset();
}

void WindowTest::AnswerBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A box with a Yes button is left to AnswerQuestion().
    if (!box || box->button(QMessageBox::Yes)) {
        boxOpenFor_.invalidate();
        return;
    }
    if (!boxOpenFor_.isValid()) boxOpenFor_.start();
    // A held box is answered anyway after a minute, so that a failing test
    // ends.
    if (holdBox_ && !holdBox_() && boxOpenFor_.elapsed() < 60000) return;
    boxOpenFor_.invalidate();

    boxes_.push_back({box->text(), box->windowTitle(), box->icon(), box->standardButtons()});
    StateAtBox state;
    if (window_) {
        state.computing = window_->isComputing();
        state.anyCommandEnabled = false;
        for (const char* name : {"ComboBox1", "Button2", "Button3", "Button4"})
            state.anyCommandEnabled |= Find<QWidget>(name)->isEnabled();
        auto* computeButton = Find<QPushButton>("Button1");
        state.stopOffered = computeButton->isEnabled() && computeButton->text() == "中止";
        // close() may raise a question while this slot is still running; questionAnswerer_ then
        // answers it. An accepted close hides the window, so it is shown again before the bar's
        // isVisible() is read, which is false under a hidden parent.
        state.closeAccepted = window_->close();
        if (state.closeAccepted) window_->show();
        state.text = Find<ProgressView>("Memo1")->toPlainText();
        auto* bar = Find<QProgressBar>("runProgress");
        state.progressShown = bar->isVisible();
        state.remaining = Find<QLabel>("runRemaining")->text();
        state.progressValue = bar->value();
        state.progressMaximum = bar->maximum();
        state.formArea = window_->centralWidget()->geometry();
        for (const QString& name : kControls)
            state.controls << Find<QWidget>(name.toLatin1().constData())->geometry();
    }
    // Added even without a window, with default values, so that statesAtBox_[i] belongs to
    // boxes_[i].
    statesAtBox_.push_back(state);
    box->button(QMessageBox::Ok)->click();
}

void WindowTest::AnswerQuestion() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // With answerQuestions_ false the question stays open for the test to handle.
    if (!box || !box->button(QMessageBox::Yes) || !answerQuestions_) return;
    questions_.push_back({box->text(), box->windowTitle(), box->icon(), box->standardButtons()});
    box->button(questionAnswer_)->click();
}

std::unique_ptr<MainWindow> WindowTest::OpenWindow() {
    auto window = std::make_unique<MainWindow>(QDir::currentPath());
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
    // A plain pointer for AnswerBox(); the caller owns the window.
    window_ = window.get();
    return window;
}

void WindowTest::ComputeAndWait(MainWindow& window) {
    // The spy exists before the click, so its count covers the whole run and a second
    // computeFinished seen by then fails the check.
    QSignalSpy finished(&window, &MainWindow::computeFinished);
    auto* computeButton = window.findChild<QPushButton*>("Button1");
    QTest::mouseClick(computeButton, Qt::LeftButton);
    QVERIFY(finished.wait(300000));
    QCOMPARE(finished.count(), 1);
    QVERIFY(!window.isComputing());
}

}  // namespace uitest
}  // namespace wexal
