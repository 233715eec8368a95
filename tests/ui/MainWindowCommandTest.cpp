// The window's commands besides a run's progress: Records with kiroku.dat
// and kiroku.json, the Explanation, the commands' English outputs, and an
// exception in a command or an event handler shown in a box.
#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/core.h"
#include "tests/ui/WindowTest.h"
#include "ui/Application.h"
#include "ui/MainWindow.h"
#include "ui/ProgressView.h"

namespace wexal {

using uitest::AllUnsetRecordFile;
using uitest::Box;
using uitest::EnglishLocale;
using uitest::ReadFile;
using uitest::WriteFile;

namespace {

// The labels of the records view: the 13 lines of kiroku.dat, then the
// settings whose best only kiroku.json keeps.
const QStringList kRecordLabels = {
    "    1.6万桁", "    3.2万桁", "    6.5万桁", "     13万桁", "     26万桁", "     52万桁",
    "    104万桁", "    209万桁", "    419万桁", "    838万桁", "   1677万桁", "   3355万桁",
    "   6710万桁", "   1.34億桁", "   2.68億桁", "   5.36億桁", "   10.7億桁", "   21.4億桁",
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

}  // namespace

class MainWindowCommandTest : public uitest::WindowTest {
    Q_OBJECT

  private slots:
    void records_data();
    void records();
    void recordsOfAnUnreadableFileWarn();
    void explanationTwiceShowsItOnce();
    void englishCommands();
    void commandKeys_data();
    void commandKeys();
    void exceptionInHandlerIsShown_data();
    void exceptionInHandlerIsShown();
};

void MainWindowCommandTest::records_data() {
    QTest::addColumn<bool>("fileBefore");
    QTest::addColumn<QByteArray>("recordFile");
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QByteArray>("fileAfter");
    // The line after the table when the file was started over.
    QTest::addColumn<QString>("notice");
    // kiroku.json beside it; empty: none.
    QTest::addColumn<QByteArray>("millisecondFile");

    // One time per setting; settings 13..17 have a line only with a time.
    const QString none = "  -- まだ未計算です。";
    QStringList allNone;
    for (int i = 0; i < kRecordLabels.size(); ++i)
        allNone << (i < 13 ? none : QString());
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

    // Settings 13, 16 and 17 (2^31 digits, beyond an int) from kiroku.json
    // alone, after the thirteen; 14 and 15 never computed, so no line.
    // kiroku.dat keeps its 13 lines.
    const QByteArray longer = R"({"schema": 1, "records": [)"
                              R"({"setting": 17, "digits": 2147483648, "milliseconds": 1009250},)"
                              R"({"setting": 16, "digits": 1073741824, "milliseconds": 421337},)"
                              R"({"setting": 13, "digits": 134217728, "milliseconds": 61005}]})";
    QStringList withLonger = someTimes;
    withLonger[13] = "   0時間 01分 01秒  (61.005秒)";
    withLonger[16] = "   0時間 07分 01秒  (421.337秒)";
    withLonger[17] = "   0時間 16分 49秒  (1009.250秒)";
    QTest::addRow("settings 13 to 17") << true << some << withLonger << some << QString() << longer;

    // Started over as the original program does; the old bytes are kept in
    // kiroku.dat.bak, and the text area says so.
    QTest::addRow("short file") << true << QByteArray("5\r\n6\r\n") << allNone
                                << AllUnsetRecordFile()
                                << QString::fromStdString(RecordBackupText(true)) << QByteArray();
}

void MainWindowCommandTest::records() {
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
    for (int i = 0; i < kRecordLabels.size(); ++i) {
        if (i < 13 || !times[i].isEmpty()) expected << kRecordLabels[i] + times[i];
    }
    if (!notice.isEmpty()) expected << notice;
    QCOMPARE(view->toPlainText(), expected.join('\n'));
    QCOMPARE(ReadFile("kiroku.dat"), fileAfter);
    QCOMPARE(QFile::exists("kiroku.dat.bak"), !notice.isEmpty());
    if (!notice.isEmpty()) QCOMPARE(ReadFile("kiroku.dat.bak"), recordFile);
    QVERIFY(boxes_.empty());
}

void MainWindowCommandTest::recordsOfAnUnreadableFileWarn() {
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

void MainWindowCommandTest::explanationTwiceShowsItOnce() {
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

// Under an English locale the window's outputs and boxes are English: the
// warning, the progress lines and the finishing box, the records and the
// explanation (30 lines of ASCII). Every line fits the text area's width,
// as the Japanese ones do.
void MainWindowCommandTest::englishCommands() {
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
    QCOMPARE(lines.size(), 19);
    QCOMPARE(lines[0], QString("Computing pi to 16384 digits. It takes 11 loops."));
    QVERIFY2(QRegularExpression("^Computing time: \\d+\\.\\d{3} s$").match(lines[17]).hasMatch(),
             qPrintable(lines[17]));
    QVERIFY2(QRegularExpression("^wexal [0-9.]+: 16,384 digits in \\d+\\.\\d{3} s \\(wall "
                                "\\d+\\.\\d{3} s\\), verified \\(sha256 [0-9a-f]{16}\\), ")
                 .match(lines[18])
                 .hasMatch(),
             qPrintable(lines[18]));
    QVERIFY2(QRegularExpression("^   0 h \\d\\d min \\d\\d s  Finished loop 11\\.$")
                 .match(lines[14])
                 .hasMatch(),
             qPrintable(lines[14]));
    // The line to share is longer than the text area is wide; it alone wraps.
    QVERIFY(WrappedLines(view) == QStringList() || WrappedLines(view) == QStringList{lines[18]});

    QTest::mouseClick(Find<QPushButton>("Button4"), Qt::LeftButton);
    lines = view->toPlainText().split('\n');
    QCOMPARE(lines.size(), 14);
    QVERIFY2(QRegularExpression("^ 16K digits   0 h 00 min \\d\\d s  \\(\\d+\\.\\d{3} s\\)$")
                 .match(lines[0])
                 .hasMatch(),
             qPrintable(lines[0]));
    // Below it the date, the threads and the kernel level of the run.
    QVERIFY2(QRegularExpression("^ {14}\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d, \\d+ threads?, "
                                "(scalar|avx2|avx512)$")
                 .match(lines[1])
                 .hasMatch(),
             qPrintable(lines[1]));
    QCOMPARE(lines[2], QString(" 32K digits  -- not computed yet."));
    QCOMPARE(WrappedLines(view), QStringList());

    QTest::mouseClick(Find<QPushButton>("Button3"), Qt::LeftButton);
    const QString explanation = view->toPlainText();
    QCOMPARE(view->document()->blockCount(), 30);
    QCOMPARE(explanation.split('\n')[0], QString("1. About the program"));
    QCOMPARE(WrappedLines(view), QStringList());
    for (QChar c : explanation)
        QVERIFY2(c.unicode() < 0x80, qPrintable(explanation));
}

void MainWindowCommandTest::exceptionInHandlerIsShown_data() {
    QTest::addColumn<bool>("fromButton");
    QTest::addRow("command of a button") << true;
    QTest::addRow("event handler") << false;
}

void MainWindowCommandTest::exceptionInHandlerIsShown() {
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

void MainWindowCommandTest::commandKeys_data() {
    QTest::addColumn<bool>("english");
    QTest::addRow("Japanese") << false;
    QTest::addRow("English") << true;
}

// Each button answers Alt and its key in both languages (the Japanese
// captions stay as the form has them, the English ones underline the key):
// Alt+C computes and, during the run, Alt+S stops it; Alt+R shows the
// records, Alt+E the explanation. Alt+X would end this process: its key is
// checked, not pressed.
void MainWindowCommandTest::commandKeys() {
    QFETCH(bool, english);
    std::unique_ptr<EnglishLocale> locale;
    if (english) locale = std::make_unique<EnglishLocale>();
    auto window = OpenWindow();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const struct {
        const char* name;
        Qt::Key key;
    } keys[] = {{"Button1", Qt::Key_C}, {"Button4", Qt::Key_R}, {"Button3", Qt::Key_E},
                {"Button2", Qt::Key_X}};
    for (const auto& k : keys)
        QCOMPARE(Find<QPushButton>(k.name)->shortcut(), QKeySequence(Qt::ALT | k.key));
    auto* view = Find<ProgressView>("Memo1");
    const QString explanationStart = english ? "1. About the program" : "１．プログラムについて";
    QTest::keyClick(window.get(), Qt::Key_E, Qt::AltModifier);
    QTRY_COMPARE(view->toPlainText().split('\n').first(), explanationStart);
    QTest::keyClick(window.get(), Qt::Key_R, Qt::AltModifier);
    QTRY_COMPARE(view->document()->blockCount(), 13);

    // A run by its key, stopped by the key of its Stop button.
    Find<QComboBox>("ComboBox1")->setCurrentIndex(5);
    QSignalSpy finished(window.get(), &MainWindow::computeFinished);
    QKeySequence stopKey;
    const QString loopLine = english ? "Finished loop  1." : "1回目のル－プ";
    QMetaObject::Connection watch = connect(view, &QTextEdit::textChanged, this, [&] {
        if (!stopKey.isEmpty() || !view->toPlainText().contains(loopLine)) return;
        stopKey = Find<QPushButton>("Button1")->shortcut();
        // The run waits while its line is shown; a key clicks its button a
        // moment later (as an animated click), which happens here too.
        QSignalSpy clicked(Find<QPushButton>("Button1"), &QAbstractButton::clicked);
        QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(clicked.count(), 1);
    });
    QTest::keyClick(window.get(), Qt::Key_C, Qt::AltModifier);
    QVERIFY(finished.wait(120000));
    disconnect(watch);
    QCOMPARE(stopKey, QKeySequence(Qt::ALT | Qt::Key_S));
    QCOMPARE(view->toPlainText().split('\n').last(),
             english ? QString("The computation was stopped.") : QString("計算を中止しました。"));
    QCOMPARE(Find<QPushButton>("Button1")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_C));
}

}  // namespace wexal

int main(int argc, char** argv) {
    return wexal::uitest::RunWindowTests<wexal::MainWindowCommandTest>(argc, argv);
}

#include "MainWindowCommandTest.moc"
