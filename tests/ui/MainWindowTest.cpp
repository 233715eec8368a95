// The window: its form, its four commands, the run on the worker thread and
// its stop, the message boxes, the progress bar, the folder it works in and
// the exit statuses of the program.
#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QByteArray>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>

#include "core/Translate.h"
#include "core/core.h"
#include "ui/Application.h"
#include "ui/ComputeWorker.h"
#include "ui/MainWindow.h"
#include "ui/ProgressView.h"
#include "ui/RemainingTime.h"
#include "ui/WorkFolder.h"

namespace wexal {

namespace {

// One message box as it was shown.
struct Box {
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    bool operator==(const Box&) const = default;
};

// What the window looked like while one of its boxes was open.
struct StateAtBox {
    bool computing = false;
    // Any command but Compute, which becomes Stop during a run.
    bool anyCommandEnabled = true;
    bool stopOffered = false;
    bool closeAccepted = true;
    QString text;
    bool progressShown = false;
    QString remaining;
    int progressValue = -1;
    int progressMaximum = -1;
    QRect formArea;
    QList<QRect> controls;
};

// The selector's items, position by position.
const QStringList kSelectorItems = {
    "　１．６万桁", "　３．２万桁", "　６．５万桁", "　　１３万桁", "　　２６万桁",
    "　　５２万桁", "　１０４万桁", "　２０９万桁", "　４１９万桁", "　８３８万桁",
    "１６７７万桁", "３３５５万桁", "６７１０万桁",
};

// The labels of the records view.
const QStringList kRecordLabels = {
    "    1.6万桁", "    3.2万桁", "    6.5万桁", "     13万桁", "     26万桁",
    "     52万桁", "    104万桁", "    209万桁", "    419万桁", "    838万桁",
    "   1677万桁", "   3355万桁", "   6710万桁",
};

// The form's controls by their object names.
const QStringList kControls = {"Label1",  "ComboBox1", "Button1", "Button2",
                               "Button3", "Button4",   "Memo1"};

// As GNU programs print it: program, package and version, copyright, licence.
const QString kVersionText = "wexal (wexal) " WEXAL_VERSION
                             "\n"
                             "Copyright (C) 2026 The wexal authors\n"
                             "License MIT: the MIT License <https://opensource.org/licenses/MIT>.\n"
                             "This is free software: you are free to change and redistribute it.\n"
                             "There is NO WARRANTY, to the extent permitted by law.\n";

QByteArray AllUnsetRecordFile() {
    QByteArray bytes;
    for (int i = 0; i < 13; ++i)
        bytes += "-1\r\n";
    return bytes;
}

QByteArray ReadFile(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Every file of the working directory with its bytes.
std::map<QString, QByteArray> DirectoryContents() {
    std::map<QString, QByteArray> contents;
    for (const QString& name : QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                         QDir::Hidden | QDir::System))
        contents[name] = ReadFile(name);
    return contents;
}

// The files of an earlier run, which a stopped run leaves as they were.
void WriteEarlierFiles() {
    WriteFile("pi.dat", "3.\r\n\r\n1415926535 8979323846\r\n");
    WriteFile("pi.log", "   16384 0 00 09 Tue Dec 14 09:05:03 1999\r\n");
    QByteArray records = "900\r\n";
    for (int i = 1; i < 13; ++i)
        records += "-1\r\n";
    WriteFile("kiroku.dat", records);
}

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

// An object whose event handler throws.
class ThrowingObject : public QObject {
  public:
    ThrowingObject(const char* message, int* calls) : message_(message), calls_(calls) {}
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        ++*calls_;
        throw std::runtime_error(message_);
    }

  private:
    const char* message_;
    int* calls_;
};

// Puts the process in the English locale (through LC_ALL, as a user would)
// for one test, then back in the C locale of the others.
class EnglishLocale {
  public:
    EnglishLocale() {
        ::setenv("LC_ALL", "en_US.UTF-8", 1);
        InitTranslations();
    }
    ~EnglishLocale() {
        ::setenv("LC_ALL", "C.UTF-8", 1);
        std::setlocale(LC_ALL, "");
        std::setlocale(LC_NUMERIC, "C");
    }
};

// The lines of the text area that do not fit its width and wrap.
QStringList WrappedLines(ProgressView* view) {
    QStringList wrapped;
    QAbstractTextDocumentLayout* layout = view->document()->documentLayout();
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block);  // lays the block out
        if (block.layout()->lineCount() > 1) wrapped << block.text();
    }
    return wrapped;
}

// The end of one run of the window program.
struct ProgramResult {
    int status = -1;
    QString out;
    QString err;
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void opensWithEmptyTextAndNoSelection();
    void selectorItems_data();
    void selectorItems();
    void controls_data();
    void controls();
    void formProperties();
    void tabOrder();

    void computeWithoutSelectionOnlyWarns();
    void computeSetting0ShowsEveryLine();
    void progressBarCountsTheSteps();
    void remainingTimeFromTheBest();
    void remainingTime_data();
    void remainingTime();
    void stopEndsTheRunAndKeepsTheFiles();
    void closeDuringARunAsks_data();
    void closeDuringARunAsks();
    void destroyedDuringARunWaitsForNothing();
    void records_data();
    void records();
    void recordsOfAnUnreadableFileWarn();
    void explanationTwiceShowsItOnce();
    void progressViewKeepsEmptyLines();
    void englishLabelsInTheSameGeometry();
    void englishCommands();
    void exceptionInHandlerIsShown_data();
    void exceptionInHandlerIsShown();
    void exceptionInRunIsKeptForTheWindow();

    void workFolder_data();
    void workFolder();
    void exitStatus_data();
    void exitStatus();
    void programWorksInChosenFolder_data();
    void programWorksInChosenFolder();
    void programEndsAtOnce_data();
    void programEndsAtOnce();
    void programWithoutADisplay();
    void programStoppedUnderXvfb();

  private:
    // A shown window working in the test's directory.
    std::unique_ptr<MainWindow> OpenWindow();
    // Clicks Compute and waits until the run has ended.
    void ComputeAndWait(MainWindow& window);
    // Closes the message box that is open, if any, noting it and the window's
    // state. While holdBox_ says so, the box stays open. A question is left to
    // AnswerQuestion.
    void AnswerBox();
    // Answers the question that is open, if any, with questionAnswer_, and
    // notes it.
    void AnswerQuestion();
    // Starts a run of setting and calls atLine on this thread while the run
    // waits for the window to show its line that contains lineText.
    void ComputeUntilLine(MainWindow& window, int setting, const QString& lineText,
                          const std::function<void()>& atLine);
    // Runs the window program with arguments and extra environment entries
    // ("NAME=value" sets, "NAME" removes), through launcher when one is given;
    // WEXAL_PROBE=action makes it give its window that command.
    ProgramResult RunProgram(const QStringList& arguments, const QString& action,
                             const QStringList& environment = {}, const QStringList& launcher = {});

    template <class T>
    T* Find(const char* name) {
        return window_ ? window_->findChild<T*>(name) : nullptr;
    }

    std::unique_ptr<QTemporaryDir> workDir_;
    QString previousDir_;
    QTimer boxAnswerer_;
    QTimer questionAnswerer_;
    QElapsedTimer boxOpenFor_;
    std::function<bool()> holdBox_;
    QMessageBox::StandardButton questionAnswer_ = QMessageBox::No;
    std::vector<Box> boxes_;
    std::vector<Box> questions_;
    std::vector<StateAtBox> statesAtBox_;
    MainWindow* window_ = nullptr;
};

void MainWindowTest::init() {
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
    // The boxes are modal: they are answered from inside their own event
    // loop. A timer does not fire inside its own slot, so the question that
    // a box's answerer may raise has a timer of its own.
    connect(&boxAnswerer_, &QTimer::timeout, this, &MainWindowTest::AnswerBox,
            Qt::UniqueConnection);
    connect(&questionAnswerer_, &QTimer::timeout, this, &MainWindowTest::AnswerQuestion,
            Qt::UniqueConnection);
    boxAnswerer_.start(10);
    questionAnswerer_.start(10);
}

void MainWindowTest::cleanup() {
    boxAnswerer_.stop();
    questionAnswerer_.stop();
    window_ = nullptr;
    QDir::setCurrent(previousDir_);
    workDir_.reset();
}

void MainWindowTest::AnswerBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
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
    statesAtBox_.push_back(state);
    box->button(QMessageBox::Ok)->click();
}

void MainWindowTest::AnswerQuestion() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->button(QMessageBox::Yes)) return;
    questions_.push_back({box->text(), box->windowTitle(), box->icon(), box->standardButtons()});
    box->button(questionAnswer_)->click();
}

std::unique_ptr<MainWindow> MainWindowTest::OpenWindow() {
    auto window = std::make_unique<MainWindow>(QDir::currentPath());
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
    window_ = window.get();
    return window;
}

void MainWindowTest::ComputeAndWait(MainWindow& window) {
    QSignalSpy finished(&window, &MainWindow::computeFinished);
    auto* computeButton = window.findChild<QPushButton*>("Button1");
    QTest::mouseClick(computeButton, Qt::LeftButton);
    QVERIFY(finished.wait(300000));
    QCOMPARE(finished.count(), 1);
    QVERIFY(!window.isComputing());
}

void MainWindowTest::ComputeUntilLine(MainWindow& window, int setting, const QString& lineText,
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

ProgramResult MainWindowTest::RunProgram(const QStringList& arguments, const QString& action,
                                         const QStringList& environment,
                                         const QStringList& launcher) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("WEXAL_PROBE", action);
    for (const QString& entry : environment) {
        QString name = entry.section('=', 0, 0);
        if (entry.contains('=')) {
            env.insert(name, entry.section('=', 1));
        } else {
            env.remove(name);
        }
    }
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(workDir_->path());
    if (launcher.isEmpty()) {
        program.start(WEXAL_UI_PROBE, arguments);
    } else {
        program.start(launcher[0], launcher.mid(1) + QStringList{WEXAL_UI_PROBE} + arguments);
    }
    ProgramResult result;
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit) {
        qWarning("%s", qPrintable(program.errorString()));
        program.kill();
        program.waitForFinished();
        return result;
    }
    result.status = program.exitCode();
    result.out = QString::fromUtf8(program.readAllStandardOutput());
    result.err = QString::fromUtf8(program.readAllStandardError());
    return result;
}

void MainWindowTest::opensWithEmptyTextAndNoSelection() {
    auto window = OpenWindow();
    QCOMPARE(Find<ProgressView>("Memo1")->toPlainText(), QString());
    auto* selector = Find<QComboBox>("ComboBox1");
    QCOMPARE(selector->currentIndex(), -1);
    QCOMPARE(selector->currentText(), QString());
    QCOMPARE(selector->count(), 13);
    QVERIFY(!Find<QProgressBar>("runProgress")->isVisible());
    QVERIFY(boxes_.empty());
}

void MainWindowTest::selectorItems_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("item");
    for (int i = 0; i < kSelectorItems.size(); ++i)
        QTest::addRow("%d", i) << i << kSelectorItems[i];
}

void MainWindowTest::selectorItems() {
    QFETCH(int, index);
    QFETCH(QString, item);
    auto window = OpenWindow();
    auto* selector = Find<QComboBox>("ComboBox1");
    QCOMPARE(selector->itemText(index), item);
    // Six full-width characters, padded in front with ideographic blanks.
    QCOMPARE(item.size(), 6);
    for (QChar c : item)
        QVERIFY(c.unicode() >= 0x3000);
    // Choosing the item makes its position the digit setting.
    selector->setCurrentIndex(index);
    QCOMPARE(selector->currentIndex(), index);
}

void MainWindowTest::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addRow("Label1") << "Label1" << QRect(32, 8, 58, 12) << "求める桁数"
                            << "IPAPGothic" << 12;
    QTest::addRow("ComboBox1") << "ComboBox1" << QRect(24, 24, 97, 20) << ""
                               << "IPAMincho" << 12;
    QTest::addRow("Button1") << "Button1" << QRect(144, 16, 73, 33) << "計算"
                             << "IPAMincho" << 12;
    QTest::addRow("Button4") << "Button4" << QRect(245, 16, 73, 33) << "記録"
                             << "IPAMincho" << 12;
    QTest::addRow("Button3") << "Button3" << QRect(347, 16, 73, 33) << "説明"
                             << "IPAMincho" << 12;
    QTest::addRow("Button2") << "Button2" << QRect(448, 16, 73, 33) << "終了"
                             << "IPAMincho" << 12;
    QTest::addRow("Memo1") << "Memo1" << QRect(24, 64, 505, 505) << ""
                           << "IPAMincho" << 16;
}

void MainWindowTest::controls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    auto window = OpenWindow();
    QWidget* control = window->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget(), window->centralWidget());
    QCOMPARE(control->geometry(), geometry);
    if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), caption);
    if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), caption);
    // The font that is really used: the IPA fonts must be installed.
    QFontInfo font(control->font());
    QCOMPARE(font.family(), family);
    QCOMPARE(font.pixelSize(), pixelSize);
}

void MainWindowTest::formProperties() {
    auto window = OpenWindow();
    QCOMPARE(window->objectName(), QString("Form1"));
    // The caption, then the folder the files go to.
    QCOMPARE(window->windowTitle(), "wexal — " + QDir::toNativeSeparators(workDir_->path()));
    QVERIFY(!window->windowIcon().isNull());
    QVERIFY(!window->windowIcon().pixmap(32, 32).isNull());
    QCOMPARE(window->pos(), QPoint(225, 122));
    // The form's area, with the status bar below it.
    QCOMPARE(window->centralWidget()->geometry(), QRect(0, 0, 554, 590));
    QCOMPARE(window->width(), 554);
    QCOMPARE(window->statusBar()->geometry().top(), 590);
    QCOMPARE(window->statusBar()->geometry().bottom(), window->height() - 1);
    QFontInfo font(window->font());
    QCOMPARE(font.family(), QString("IPAPGothic"));
    QCOMPARE(font.pixelSize(), 12);
    auto* view = Find<ProgressView>("Memo1");
    QVERIFY(view->isReadOnly());
    // The selector's drop-down rows are 12 pixels high.
    auto* selector = Find<QComboBox>("ComboBox1");
    QVERIFY(!selector->isEditable());
    QCOMPARE(selector->view()->sizeHintForRow(0), 12);
    // The 30-line outputs fit without scrolling.
    window->showExplanation();
    QVERIFY(!view->verticalScrollBar()->isVisible());
}

void MainWindowTest::tabOrder() {
    auto window = OpenWindow();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    Find<QWidget>("Memo1")->setFocus();
    const QStringList expected = {"ComboBox1", "Button1", "Button2", "Button3", "Button4", "Memo1"};
    for (const QString& name : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
    }
}

void MainWindowTest::computeWithoutSelectionOnlyWarns() {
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

void MainWindowTest::computeSetting0ShowsEveryLine() {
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
    QVERIFY(statesAtBox_[0].stopOffered);
    QVERIFY(!statesAtBox_[0].closeAccepted);
    // Every progress line was on the screen before the run went on to its
    // last box, and the run waited while its last line was being shown. The
    // computing time to the millisecond follows once the run has ended.
    QStringList lines = view->toPlainText().split('\n');
    QCOMPARE(lines.size(), 18);
    QCOMPARE(statesAtBox_[0].text, lines.mid(0, 17).join('\n'));
    QVERIFY2(QRegularExpression("^計算時間 \\d+\\.\\d{3}秒$").match(lines[17]).hasMatch(),
             qPrintable(lines[17]));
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

void MainWindowTest::progressBarCountsTheSteps() {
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
    // The full bar stays until the next run; the time left goes.
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), 13);
    QCOMPARE(remaining->text(), QString());
}

// With a best time of the setting in kiroku.json, the time left is known
// from the start: an hour's best leaves an hour at the first step.
void MainWindowTest::remainingTimeFromTheBest() {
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

void MainWindowTest::remainingTime_data() {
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

void MainWindowTest::remainingTime() {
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

void MainWindowTest::stopEndsTheRunAndKeepsTheFiles() {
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

void MainWindowTest::closeDuringARunAsks_data() {
    QTest::addColumn<bool>("yes");
    QTest::addRow("Yes stops and closes") << true;
    QTest::addRow("No keeps running") << false;
}

void MainWindowTest::closeDuringARunAsks() {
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
    // asks (and is answered No) once more.
    QVERIFY(questions_ == std::vector<Box>(yes ? 1 : 2, question));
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
    QCOMPARE(questions_.size(), size_t(yes ? 1 : 2));
}

void MainWindowTest::destroyedDuringARunWaitsForNothing() {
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
void MainWindowTest::records_data() {
    QTest::addColumn<bool>("fileBefore");
    QTest::addColumn<QByteArray>("recordFile");
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QByteArray>("fileAfter");
    // The line after the table when the file was started over.
    QTest::addColumn<QString>("notice");
    // kiroku.json beside it; empty: none.
    QTest::addColumn<QByteArray>("millisecondFile");

    const QString none = "  -- まだ未計算です。";
    QStringList allNone;
    for (int i = 0; i < 13; ++i)
        allNone << none;
    QTest::addRow("no kiroku.dat")
        << false << QByteArray() << allNone << AllUnsetRecordFile() << QString() << QByteArray();

    QByteArray some =
        "5\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n108\r\n-1\r\n-1\r\n-1\r\n36000\r\n-1\r\n12894\r\n";
    QStringList someTimes = allNone;
    someTimes[0] = "   0時間 00分 05秒";
    someTimes[6] = "   0時間 01分 48秒";
    someTimes[10] = "  10時間 00分 00秒";
    someTimes[12] = "   3時間 34分 54秒";
    QTest::addRow("times") << true << some << someTimes << some << QString() << QByteArray();

    // The millisecond bests that belong to their whole seconds follow them;
    // one that does not (setting 12's 1.5 s beside 3 h 34 min) is left out.
    const QByteArray bests = R"({"schema": 1, "records": [)"
                             R"({"setting": 0, "digits": 16384, "milliseconds": 5123},)"
                             R"({"setting": 6, "digits": 1048576, "milliseconds": 108004},)"
                             R"({"setting": 12, "digits": 67108864, "milliseconds": 1500}]})";
    QStringList withMilliseconds = someTimes;
    withMilliseconds[0] += "  (5.123秒)";
    withMilliseconds[6] += "  (108.004秒)";
    QTest::addRow("kiroku.json") << true << some << withMilliseconds << some << QString() << bests;

    // Started over as the original program does; the old bytes are kept in
    // kiroku.dat.bak, and the text area says so.
    QTest::addRow("short file") << true << QByteArray("5\r\n6\r\n") << allNone
                                << AllUnsetRecordFile()
                                << QString::fromStdString(RecordBackupText(true)) << QByteArray();
}

void MainWindowTest::records() {
    QFETCH(bool, fileBefore);
    QFETCH(QByteArray, recordFile);
    QFETCH(QStringList, times);
    QFETCH(QByteArray, fileAfter);
    QFETCH(QString, notice);
    QFETCH(QByteArray, millisecondFile);
    if (fileBefore) WriteFile("kiroku.dat", recordFile);
    if (!millisecondFile.isEmpty()) WriteFile("kiroku.json", millisecondFile);
    auto window = OpenWindow();
    auto* view = Find<ProgressView>("Memo1");
    view->appendLine("前の出力");
    QTest::mouseClick(Find<QPushButton>("Button4"), Qt::LeftButton);

    QStringList expected;
    for (int i = 0; i < 13; ++i)
        expected << kRecordLabels[i] + times[i];
    if (!notice.isEmpty()) expected << notice;
    QCOMPARE(view->toPlainText(), expected.join('\n'));
    QCOMPARE(ReadFile("kiroku.dat"), fileAfter);
    QCOMPARE(QFile::exists("kiroku.dat.bak"), !notice.isEmpty());
    if (!notice.isEmpty()) QCOMPARE(ReadFile("kiroku.dat.bak"), recordFile);
    QVERIFY(boxes_.empty());
}

void MainWindowTest::recordsOfAnUnreadableFileWarn() {
    QVERIFY(::mkfifo("kiroku.dat", 0644) == 0);
    auto window = OpenWindow();
    auto* view = Find<ProgressView>("Memo1");
    view->appendLine("前の出力");
    QTest::mouseClick(Find<QPushButton>("Button4"), Qt::LeftButton);

    const std::vector<Box> expected = {
        {"kiroku.datを読み込めませんでした。", "円周率", QMessageBox::Warning, QMessageBox::Ok}};
    QVERIFY(boxes_ == expected);
    QCOMPARE(view->toPlainText(), QString("前の出力"));
    QVERIFY(!QFileInfo("kiroku.dat").isFile());  // the FIFO is kept
}

void MainWindowTest::explanationTwiceShowsItOnce() {
    auto window = OpenWindow();
    QStringList expected;
    for (const std::string& line : ExplanationLines())
        expected << QString::fromStdString(line);
    QCOMPARE(expected.size(), 30);
    QCOMPARE(expected[0], QString("１．プログラムについて"));
    QCOMPARE(expected[25], QString());
    QCOMPARE(expected[29], QString("  責任を負いかねます。"));

    auto* view = Find<ProgressView>("Memo1");
    QTest::mouseClick(Find<QPushButton>("Button3"), Qt::LeftButton);
    QCOMPARE(view->toPlainText(), expected.join('\n'));
    QTest::mouseClick(Find<QPushButton>("Button3"), Qt::LeftButton);
    QCOMPARE(view->toPlainText(), expected.join('\n'));
    QCOMPARE(view->document()->blockCount(), 30);
    QVERIFY(boxes_.empty());
}

// Under an English locale every caption and item is English, in the form's
// geometry, and fits in its control.
void MainWindowTest::englishLabelsInTheSameGeometry() {
    EnglishLocale english;
    QCOMPARE(std::setlocale(LC_MESSAGES, nullptr), "en_US.UTF-8");
    auto window = OpenWindow();
    const struct {
        const char* name;
        QRect geometry;
        QString caption;
    } captions[] = {
        {"Label1", QRect(32, 8, 58, 12), "Digits"},
        {"Button1", QRect(144, 16, 73, 33), "Compute"},
        {"Button4", QRect(245, 16, 73, 33), "Records"},
        {"Button3", QRect(347, 16, 73, 33), "Explain"},
        {"Button2", QRect(448, 16, 73, 33), "Exit"},
    };
    for (const auto& c : captions) {
        QWidget* control = Find<QWidget>(c.name);
        QCOMPARE(control->geometry(), c.geometry);
        const QString text = control->property("text").toString();
        QCOMPARE(text, c.caption);
        // A button keeps a margin of a few pixels on each side.
        const int room = c.geometry.width() - (qobject_cast<QPushButton*>(control) ? 8 : 0);
        QVERIFY2(control->fontMetrics().horizontalAdvance(text) <= room, c.name);
    }

    auto* selector = Find<QComboBox>("ComboBox1");
    QCOMPARE(selector->geometry(), QRect(24, 24, 97, 20));
    const QStringList items = {"16K digits",  "32K digits",  "64K digits", "128K digits",
                               "256K digits", "512K digits", "1M digits",  "2M digits",
                               "4M digits",   "8M digits",   "16M digits", "32M digits",
                               "64M digits"};
    QCOMPARE(selector->count(), items.size());
    QStyleOptionComboBox option;
    option.initFrom(selector);
    const QRect field = selector->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, selector);
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(selector->itemText(i), items[i]);
        QVERIFY2(selector->fontMetrics().horizontalAdvance(items[i]) <= field.width(),
                 qPrintable(items[i]));
    }
}

// Under an English locale the window's outputs and boxes are English: the
// warning, the progress lines and the finishing box, the records and the
// explanation (30 lines of ASCII). Every line fits the text area's width,
// as the Japanese ones do.
void MainWindowTest::englishCommands() {
    EnglishLocale english;
    auto window = OpenWindow();
    auto* view = Find<ProgressView>("Memo1");
    ComputeAndWait(*window);
    Find<QComboBox>("ComboBox1")->setCurrentIndex(0);
    ComputeAndWait(*window);
    const std::vector<Box> expected = {
        {"Please choose the number of digits.", "Pi", QMessageBox::Warning, QMessageBox::Ok},
        {"The computation has finished.", "Pi", QMessageBox::NoIcon, QMessageBox::Ok}};
    QVERIFY(boxes_ == expected);
    QStringList lines = view->toPlainText().split('\n');
    QCOMPARE(lines.size(), 18);
    QCOMPARE(lines[0], QString("Computing pi to 16384 digits. It takes 11 loops."));
    QVERIFY2(QRegularExpression("^Computing time: \\d+\\.\\d{3} s$").match(lines[17]).hasMatch(),
             qPrintable(lines[17]));
    QVERIFY2(QRegularExpression("^   0 h \\d\\d min \\d\\d s  Finished loop 11\\.$")
                 .match(lines[14])
                 .hasMatch(),
             qPrintable(lines[14]));
    QCOMPARE(WrappedLines(view), QStringList());

    QTest::mouseClick(Find<QPushButton>("Button4"), Qt::LeftButton);
    lines = view->toPlainText().split('\n');
    QCOMPARE(lines.size(), 13);
    QVERIFY2(QRegularExpression("^ 16K digits   0 h 00 min \\d\\d s  \\(\\d+\\.\\d{3} s\\)$")
                 .match(lines[0])
                 .hasMatch(),
             qPrintable(lines[0]));
    QCOMPARE(lines[1], QString(" 32K digits  -- not computed yet."));
    QCOMPARE(WrappedLines(view), QStringList());

    QTest::mouseClick(Find<QPushButton>("Button3"), Qt::LeftButton);
    const QString explanation = view->toPlainText();
    QCOMPARE(view->document()->blockCount(), 30);
    QCOMPARE(explanation.split('\n')[0], QString("1. About the program"));
    QCOMPARE(WrappedLines(view), QStringList());
    for (QChar c : explanation)
        QVERIFY2(c.unicode() < 0x80, qPrintable(explanation));
}

void MainWindowTest::progressViewKeepsEmptyLines() {
    const std::vector<QStringList> cases = {
        {}, {""}, {"", ""}, {"", "a"}, {"a", ""}, {"a", "", "b"}, {"", "", "c", ""},
    };
    auto window = OpenWindow();
    auto* view = Find<ProgressView>("Memo1");
    for (const QStringList& added : cases) {
        view->clear();
        for (const QString& line : added)
            view->appendLine(line);
        QCOMPARE(view->toPlainText(), added.join('\n'));
        QCOMPARE(view->document()->blockCount(), std::max<int>(1, int(added.size())));
        // Every line lies one character height (16 pixels) below the last.
        QAbstractTextDocumentLayout* layout = view->document()->documentLayout();
        for (QTextBlock block = view->document()->begin().next(); block.isValid();
             block = block.next())
            QCOMPARE(layout->blockBoundingRect(block).top() -
                         layout->blockBoundingRect(block.previous()).top(),
                     16.0);
    }
}

void MainWindowTest::exceptionInHandlerIsShown_data() {
    QTest::addColumn<bool>("fromButton");
    QTest::addRow("command of a button") << true;
    QTest::addRow("event handler") << false;
}

void MainWindowTest::exceptionInHandlerIsShown() {
    QFETCH(bool, fromButton);
    auto window = OpenWindow();
    int calls = 0;
    QPushButton button(window.get());
    button.setGeometry(0, 0, 20, 20);
    button.show();
    ConnectCommand(&button, window.get(), [&calls] {
        ++calls;
        throw std::runtime_error("失敗した");
    });
    ThrowingObject object("失敗した", &calls);
    for (int k = 0; k < 2; ++k) {
        if (fromButton) {
            QTest::mouseClick(&button, Qt::LeftButton);
        } else {
            QEvent event(QEvent::User);
            QCoreApplication::sendEvent(&object, &event);
        }
    }
    QCOMPARE(calls, 2);
    const Box shown = {"失敗した", "wexal", QMessageBox::Critical, QMessageBox::Ok};
    QVERIFY(boxes_ == std::vector<Box>(2, shown));
    // The program goes on: the window still answers its commands.
    QTest::mouseClick(Find<QPushButton>("Button3"), Qt::LeftButton);
    QCOMPARE(Find<ProgressView>("Memo1")->document()->blockCount(), 30);
}

void MainWindowTest::exceptionInRunIsKeptForTheWindow() {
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

void MainWindowTest::workFolder_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // folder: "." the test's directory, "sub" its subdirectory, "data" the
    // per-user data folder, "" none (the program ends at once; the current
    // directory stays as it was).
    QTest::addRow("no option") << QStringList{} << "." << 0 << "";
    QTest::addRow("-C DIR") << QStringList{"-C", "sub"} << "sub" << 0 << "";
    QTest::addRow("--directory DIR") << QStringList{"--directory", "sub"} << "sub" << 0 << "";
    QTest::addRow("--directory=DIR") << QStringList{"--directory=sub"} << "sub" << 0 << "";
    QTest::addRow("-C absolute DIR") << QStringList{"-C", "@/sub"} << "sub" << 0 << "";
    QTest::addRow("--data-folder") << QStringList{"--data-folder"} << "data" << 0 << "";
    QTest::addRow("missing DIR") << QStringList{"-C", "missing"} << "" << 2
                                 << "wexal: cannot enter the directory 'missing'\n";
    QTest::addRow("DIR is a file")
        << QStringList{"-C", "file"} << "" << 2 << "wexal: cannot enter the directory 'file'\n";
    QTest::addRow("-C without DIR")
        << QStringList{"-C"} << "" << 2 << "wexal: Missing value after '-C'.\n";
    QTest::addRow("both folders") << QStringList{"--data-folder", "-C", "sub"} << "" << 2
                                  << "wexal: --data-folder and --directory exclude each other\n";
    QTest::addRow("unknown option")
        << QStringList{"--threads"} << "" << 2 << "wexal: Unknown option 'threads'.\n";
    QTest::addRow("operand") << QStringList{"sub"} << "" << 2
                             << "wexal: unexpected operand 'sub'\n";
    QTest::addRow("--version") << QStringList{"--version"} << "" << 0 << kVersionText;
    QTest::addRow("--help") << QStringList{"--help"} << "" << 0 << "--data-folder";
    QTest::addRow("-h") << QStringList{"-h"} << "" << 0 << "-C, --directory <DIR>";
}

void MainWindowTest::workFolder() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, folder);
    QFETCH(int, status);
    QFETCH(QString, message);
    QVERIFY(QDir().mkdir("sub"));
    WriteFile("file", "x");
    for (QString& argument : arguments)
        argument.replace('@', workDir_->path());
    // The data folder of the test mode, which does not exist yet.
    QStandardPaths::setTestModeEnabled(true);
    const QString dataFolder =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QVERIFY(dataFolder.endsWith("/wexal"));
    QVERIFY(QDir(dataFolder).removeRecursively());

    WorkFolder chosen = EnterWorkFolder(QStringList{"wexal"} + arguments);
    const QString current = QDir::currentPath();
    const bool dataFolderMade = QFileInfo(dataFolder).isDir();
    QDir::setCurrent(workDir_->path());
    QDir(dataFolder).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);

    QCOMPARE(chosen.exitStatus, status);
    if (message.startsWith('-')) {
        QVERIFY2(chosen.message.contains(message), qPrintable(chosen.message));
    } else {
        QCOMPARE(chosen.message, message);
    }
    QString expected = folder == "."      ? workDir_->path()
                       : folder == "sub"  ? workDir_->filePath("sub")
                       : folder == "data" ? dataFolder
                                          : QString();
    QCOMPARE(chosen.path, expected);
    QCOMPARE(current, expected.isEmpty() ? workDir_->path() : expected);
    QCOMPARE(dataFolderMade, folder == "data");
}

void MainWindowTest::exitStatus_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("closed");
    // Exit ends the process with 1 without closing the window; closing the
    // window ends the event loop and the process with 0.
    QTest::addRow("Exit button") << "exit" << 1 << false;
    QTest::addRow("window closed") << "close" << 0 << true;
}

void MainWindowTest::exitStatus() {
    QFETCH(QString, action);
    QFETCH(int, status);
    QFETCH(bool, closed);
    ProgramResult result = RunProgram({}, action);
    QCOMPARE(result.status, status);
    QVERIFY2(result.out.contains("window shown\n"), qPrintable(result.out));
    QCOMPARE(result.out.contains("close event\n"), closed);
}

void MainWindowTest::programWorksInChosenFolder_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("folder");
    // Records writes kiroku.dat into the chosen folder, which the title names;
    // "@" stands for the test's directory.
    QTest::addRow("current directory") << QStringList{} << QStringList{} << "@";
    QTest::addRow("-C DIR") << QStringList{"-C", "sub"} << QStringList{} << "@/sub";
    QTest::addRow("--directory DIR")
        << QStringList{"--directory", "@/sub"} << QStringList{} << "@/sub";
    QTest::addRow("--data-folder")
        << QStringList{"--data-folder"} << QStringList{"XDG_DATA_HOME=@/share"} << "@/share/wexal";
}

void MainWindowTest::programWorksInChosenFolder() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QString, folder);
    for (QStringList* list : {&arguments, &environment})
        for (QString& entry : *list)
            entry.replace('@', workDir_->path());
    folder.replace('@', workDir_->path());
    QVERIFY(QDir().mkdir("sub"));

    ProgramResult result = RunProgram(arguments, "records", environment);
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.contains("title: wexal — " + folder + "\n"), qPrintable(result.out));
    QCOMPARE(ReadFile(folder + "/kiroku.dat"), AllUnsetRecordFile());
    for (const QString& other : {workDir_->path(), workDir_->filePath("sub")})
        if (other != folder) QVERIFY(!QFile::exists(other + "/kiroku.dat"));
}

void MainWindowTest::programEndsAtOnce_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // "@" stands for the test's directory, which holds a plain file "file".
    QTest::addRow("missing DIR") << QStringList{"-C", "missing"} << "" << 2 << ""
                                 << "wexal: cannot enter the directory 'missing'\n";
    QTest::addRow("unknown option") << QStringList{"-x"} << "" << 2 << ""
                                    << "wexal: Unknown option 'x'.\n";
    QTest::addRow("data folder cannot be made")
        << QStringList{"--data-folder"} << "@/file" << 1 << ""
        << "wexal: cannot use the data folder '@/file/wexal'\n";
    QTest::addRow("--version") << QStringList{"--version"} << "" << 0 << kVersionText << "";
}

void MainWindowTest::programEndsAtOnce() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, dataHome);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    WriteFile("file", "x");
    // Without any display: the command line is answered before the window
    // system is reached.
    QStringList environment = {"QT_QPA_PLATFORM=xcb", "DISPLAY", "WAYLAND_DISPLAY"};
    if (!dataHome.isEmpty())
        environment << "XDG_DATA_HOME=" + dataHome.replace('@', workDir_->path());
    ProgramResult result = RunProgram(arguments, "close", environment);
    QCOMPARE(result.status, status);
    QCOMPARE(result.out, out);
    QCOMPARE(result.err, err.replace('@', workDir_->path()));
    QVERIFY(!QFile::exists("kiroku.dat"));
}

void MainWindowTest::programWithoutADisplay() {
    // No display and no platform named: one line that names the terminal
    // program, status 1, and no file touched.
    ProgramResult result =
        RunProgram({}, "close", {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
    QCOMPARE(result.status, 1);
    QCOMPARE(result.out, QString());
    QVERIFY2(result.err.endsWith('\n') && result.err.count('\n') == 1, qPrintable(result.err));
    QVERIFY2(result.err.startsWith("wexal: ") && result.err.contains("wexal-cli"),
             qPrintable(result.err));
    QVERIFY(!QFile::exists("kiroku.dat"));
    // An empty platform name is no platform either.
    ProgramResult empty =
        RunProgram({}, "close", {"QT_QPA_PLATFORM=", "DISPLAY", "WAYLAND_DISPLAY"});
    QCOMPARE(empty.status, 1);
    QCOMPARE(empty.err, result.err);
    // A platform that needs no display still shows the window.
    ProgramResult offscreen = RunProgram({}, "close", {"DISPLAY", "WAYLAND_DISPLAY"});
    QCOMPARE(offscreen.status, 0);
    QVERIFY2(offscreen.out.contains("window shown\n"), qPrintable(offscreen.out));
}

void MainWindowTest::programStoppedUnderXvfb() {
    const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
    if (xvfbRun.isEmpty()) QSKIP("xvfb-run is not installed (scripts/install-deps installs it)");
    WriteEarlierFiles();
    const auto before = DirectoryContents();
    // The program on a real X server, as a person runs it.
    ProgramResult result = RunProgram({}, "stop", {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY"},
                                      {xvfbRun, "-a", "-s", "-screen 0 1024x800x24"});
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.contains("caption during the run: 中止\n"), qPrintable(result.out));
    QVERIFY2(result.out.contains(" 1回目のル－プを終了しました。\n計算を中止しました。\n"
                                 "caption after the run: 計算\n"),
             qPrintable(result.out));
    QVERIFY2(!result.out.contains("2回目"), qPrintable(result.out));
    QVERIFY2(result.out.endsWith("close event\n"), qPrintable(result.out));
    QCOMPARE(DirectoryContents(), before);
}

}  // namespace wexal

int main(int argc, char** argv) {
    wexal::Application application(argc, argv);
    application.setApplicationName("wexal");
    wexal::MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
