// The window: its form, its four commands, the run on the worker thread, the
// message boxes and the exit statuses of the program.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/core.h"
#include "ui/ComputeThread.h"
#include "ui/Unit1.h"
#include "ui/vcl/TApplication.h"

namespace wexal {

namespace {

// One message box as the application was asked to show it.
struct Box {
    // The text and caption are kept exactly as passed, so a test notices a changed word, blank or
    // punctuation mark.
    QString text;
    QString caption;
    int flags;
    // Memberwise equality lets a test compare the whole recorded vector with the expected one,
    // which checks the number and order of the boxes too.
    bool operator==(const Box&) const = default;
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

// Thirteen lines of "-1" with CRLF ends, one per selector item, 52 bytes in all. The tests expect
// these bytes after a run without a selection and after a records view that found no file or one
// that was too short.
QByteArray AllUnsetRecordFile() {
    QByteArray bytes;
    for (int i = 0; i < 13; ++i)
        bytes += "-1\r\n";
    return bytes;
}

// Goes through Lines and not through toPlainText(), whose empty string cannot tell a memo without
// lines from a memo with one empty line.
QStringList MemoLines(const TMemo* memo) {
    QStringList lines;
    for (int i = 0; i < memo->Lines->Count(); ++i)
        lines << memo->Lines->Strings(i);
    return lines;
}

// A file that cannot be opened gives the same empty array as an empty file, so tests that care
// about absence ask QFile::exists instead.
QByteArray ReadFile(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

// QVERIFY and QCOMPARE return from the function they stand in. A failure here marks the test as
// failed but leaves just this helper, and the caller goes on.
void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A window that notes, when the run shows its last progress line, whether
// the run had already gone on to append its pi.log line.
class LogWatchingForm : public TForm1 {
  public:
    // Starts as true so that a run which never shows a line naming pi.dat fails the test instead
    // of passing by default.
    bool logExistedAtLastLine = true;
    // The file is looked for before the base class adds the line. If the run did not wait for its
    // line to be shown, pi.log could already exist at this point.
    void AddLine(const std::string& text) override {
        if (text.find("pi.dat") != std::string::npos)
            logExistedAtLastLine = QFile::exists("pi.log");
        TForm1::AddLine(text);
    }
};

// An object whose event handler throws.
class ThrowingObject : public QObject {
  public:
    // Both pointers are borrowed: the text and the counter must outlive the object.
    ThrowingObject(const char* message, int* calls) : message_(message), calls_(calls) {}
    // Events other than QEvent::User take the normal QObject path. The counter is raised before
    // the throw, so a call counts although it never returns normally.
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        ++*calls_;
        throw std::runtime_error(message_);
    }

  private:
    const char* message_;
    int* calls_;
};

// What a run's own state looked like while one of its boxes was open.
struct StateAtBox {
    // Each default is the opposite of what the tests demand, so a box recorded while no form was
    // known cannot pass for a good state.
    bool computing = false;
    bool anyCommandEnabled = true;
    bool closeAccepted = true;
    int memoLines = -1;
};

}  // namespace

// Qt Test calls the private slots in turn, with init() and cleanup() around each test and each row
// of its data. A slot named like a test plus _data supplies the rows of that test.
class Unit1Test : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void opensWithEmptyMemoAndNoSelection();
    void selectorItems_data();
    void selectorItems();
    void controls_data();
    void controls();
    void formProperties();
    void tabOrder();

    void computeWithoutSelectionOnlyWarns();
    void computeSetting0ShowsEveryLine();
    void records_data();
    void records();
    void explanationTwiceShowsItOnce();
    void memoKeepsEmptyLines();
    void exceptionInHandlerIsShown_data();
    void exceptionInHandlerIsShown();
    void exceptionInRunIsKeptForTheWindow();
    void exitStatus_data();
    void exitStatus();

  private:
    // A shown window; each message box is recorded in boxes_ and, while it is
    // "open", the run's state is recorded in statesAtBox_.
    template <class Form = TForm1>
    std::unique_ptr<Form> OpenForm();
    // Clicks Compute and waits until the run has ended.
    void ComputeAndWait(TForm1& form);

    // Owns the directory on disk: resetting the pointer deletes it with its contents.
    std::unique_ptr<QTemporaryDir> workDir_;
    QString previousDir_;
    std::vector<Box> boxes_;
    std::vector<StateAtBox> statesAtBox_;
    // Borrowed from the pointer that OpenForm() hands to the test. It is null until a test opens
    // its window, and the message box hook checks for that.
    TForm1* form_ = nullptr;
};

void Unit1Test::init() {
    // Every test runs in an empty working directory of its own.
    previousDir_ = QDir::currentPath();
    workDir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir_->isValid());
    QVERIFY(QDir::setCurrent(workDir_->path()));
    boxes_.clear();
    statesAtBox_.clear();
    // The hook answers each box with IDOK at once, so no test waits for a person. It captures
    // this, which is why cleanup() takes it out again.
    Application->SetMessageBoxHook([this](const QString& text, const QString& caption, int flags) {
        boxes_.push_back({text, caption, flags});
        StateAtBox state;
        if (form_) {
            state.computing = form_->Computing();
            state.anyCommandEnabled = form_->ComboBox1->isEnabled() ||
                                      form_->Button1->isEnabled() || form_->Button2->isEnabled() ||
                                      form_->Button3->isEnabled() || form_->Button4->isEnabled();
            // This is a real attempt to close and not a mere question: an accepted close hides the
            // window. The tests of a run expect a refusal here.
            state.closeAccepted = form_->close();
            if (!state.closeAccepted) form_->show();
            state.memoLines = form_->Memo1->Lines->Count();
        }
        // Each call adds one entry to both vectors, so statesAtBox_[i] belongs to boxes_[i].
        statesAtBox_.push_back(state);
        return IDOK;
    });
}

// The current directory is left before it is deleted, since some systems refuse to remove a
// directory that is in use. The relative file names in the tests depend on the same setting.
void Unit1Test::cleanup() {
    form_ = nullptr;
    Application->SetMessageBoxHook(nullptr);
    QDir::setCurrent(previousDir_);
    workDir_.reset();
}

// Form must derive from TForm1, because form_ takes its address. A window that is not exposed in
// time gives just a warning: QVERIFY returns without a value and so does not fit a function that
// returns one.
template <class Form>
std::unique_ptr<Form> Unit1Test::OpenForm() {
    auto form = std::make_unique<Form>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) qWarning("window not exposed");
    form_ = form.get();
    return form;
}

void Unit1Test::ComputeAndWait(TForm1& form) {
    // The spy is made before the first click, so it is already listening when the run starts.
    QSignalSpy finished(&form, &TForm1::ComputeFinished);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // A second click while the run works gives no second run.
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // wait() keeps the event loop turning until the signal comes, for at most 300000 ms, which is
    // five minutes.
    QVERIFY(finished.wait(300000));
    // A run started by the second click would show up here as a second signal, or below as
    // Computing() still being true.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!form.Computing());
}

void Unit1Test::opensWithEmptyMemoAndNoSelection() {
    auto form = OpenForm();
    // Both checks are needed: a memo with one empty line also has an empty plain text, but its
    // count would be 1.
    QCOMPARE(form->Memo1->Lines->Count(), 0);
    QCOMPARE(form->Memo1->toPlainText(), QString());
    // QComboBox by itself selects item 0 when the first item is added, so an index of -1 does not
    // come about on its own.
    QCOMPARE(form->ComboBox1->ItemIndex(), -1);
    QCOMPARE(form->ComboBox1->currentText(), QString());
    QCOMPARE(form->ComboBox1->Items->Count(), 13);
    QVERIFY(boxes_.empty());
}

void Unit1Test::selectorItems_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("item");
    for (int i = 0; i < kSelectorItems.size(); ++i)
        QTest::addRow("%d", i) << i << kSelectorItems[i];
}

void Unit1Test::selectorItems() {
    QFETCH(int, index);
    QFETCH(QString, item);
    auto form = OpenForm();
    QCOMPARE(form->ComboBox1->Items->Strings(index), item);
    // Six full-width characters, padded in front with ideographic blanks.
    QCOMPARE(item.size(), 6);
    // U+3000 is the ideographic blank. Full-width digits and the kanji lie above it, while an
    // ASCII blank or digit lies far below and would fail.
    for (QChar c : item)
        QVERIFY(c.unicode() >= 0x3000);
    // Choosing the item makes its position the item index.
    form->ComboBox1->setCurrentIndex(index);
    QCOMPARE(form->ComboBox1->ItemIndex(), index);
}

// The rectangles are x, y, width and height inside the window. The button rows follow the screen
// from left to right, at x = 144, 245, 347 and 448, and not the numbers in the names. The empty
// captions of ComboBox1 and Memo1 are not compared with anything.
void Unit1Test::controls_data() {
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

void Unit1Test::controls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    auto form = OpenForm();
    // The search goes by object name, so a control that lost its name fails the next check as a
    // null pointer.
    QWidget* control = form->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget(), form.get());
    QCOMPARE(control->geometry(), geometry);
    // qobject_cast gives null for a control of another class, so the caption is compared for
    // buttons and labels and skipped for the rest.
    if (auto* button = qobject_cast<TButton*>(control)) QCOMPARE(button->text(), caption);
    if (auto* label = qobject_cast<TLabel*>(control)) QCOMPARE(label->text(), caption);
    // The font that is really used: the IPA fonts must be installed.
    QFontInfo font(control->font());
    QCOMPARE(font.family(), family);
    QCOMPARE(font.pixelSize(), pixelSize);
}

void Unit1Test::formProperties() {
    auto form = OpenForm();
    QCOMPARE(form->objectName(), QString("Form1"));
    QCOMPARE(form->windowTitle(), QString("wexal"));
    QVERIFY(!form->windowIcon().isNull());
    // An icon can be non-null and still hold no image, for instance when its file was not found.
    // Asking for a pixmap shows that there is a picture to draw.
    QVERIFY(!form->windowIcon().pixmap(32, 32).isNull());
    QCOMPARE(form->pos(), QPoint(225, 122));
    QCOMPARE(form->size(), QSize(554, 590));
    QFontInfo font(form->font());
    QCOMPARE(font.family(), QString("IPAPGothic"));
    QCOMPARE(font.pixelSize(), 12);
    // The height is negative where the pixel size is positive: -12 goes with the form's 12 pixels
    // and -16 with the memo's 16.
    QCOMPARE(form->FontHeight(), -12);
    QCOMPARE(form->Memo1->FontHeight(), -16);
    QVERIFY(form->Memo1->ReadOnly());
    QCOMPARE(form->ComboBox1->ItemHeight(), 12);
    // The memo's 30-line outputs fit without scrolling.
    form->ShowExplanation();
    // At 16 pixels a line, 30 lines take 480 of the memo's 505 pixels. A larger font or wider line
    // spacing would soon use up the rest.
    QVERIFY(!form->Memo1->verticalScrollBar()->isVisible());
}

void Unit1Test::tabOrder() {
    auto form = OpenForm();
    form->activateWindow();
    // Focus belongs to the active window. Without this wait focusWidget() could still be null when
    // the first key is sent.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->Memo1->setFocus();
    // The walk starts in Memo1, the last stop, so the first Tab must wrap round to ComboBox1. The
    // buttons come in the order of their numbers, which differs from their order on the screen.
    const QStringList expected = {"ComboBox1", "Button1", "Button2", "Button3", "Button4", "Memo1"};
    for (const QString& name : expected) {
        // The key goes to whatever has the focus now, so each step builds on the one before, and a
        // wrong stop ends the walk at the comparison below.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
    }
}

void Unit1Test::computeWithoutSelectionOnlyWarns() {
    auto form = OpenForm();
    form->AddLine("前の出力");
    // Opening the window must not create the file, so the one found after the run was written by
    // the run.
    QVERIFY(!QFile::exists("kiroku.dat"));
    ComputeAndWait(*form);

    const std::vector<Box> expected = {{"桁数を設定してください。", "円周率", MB_ICONWARNING}};
    // Comparing the sizes first gives a readable count on failure, and it makes sure that
    // statesAtBox_[0] exists.
    QCOMPARE(boxes_.size(), expected.size());
    QVERIFY(boxes_ == expected);
    // The box was shown while the run still worked, with every command off.
    QVERIFY(statesAtBox_[0].computing);
    QVERIFY(!statesAtBox_[0].anyCommandEnabled);
    QVERIFY(!statesAtBox_[0].closeAccepted);

    // The old line is still there: a run without a selection neither clears the memo nor adds to
    // it.
    QCOMPARE(MemoLines(form->Memo1), QStringList{"前の出力"});
    // Although nothing was computed, the run has created the record file with each of its entries
    // unset.
    QCOMPARE(ReadFile("kiroku.dat"), AllUnsetRecordFile());
    QVERIFY(!QFile::exists("pi.dat"));
    QVERIFY(form->isVisible());
    QVERIFY(form->Button1->isEnabled() && form->Button2->isEnabled() &&
            form->Button3->isEnabled() && form->Button4->isEnabled() &&
            form->ComboBox1->isEnabled());
}

// Setting 0 gives 16 lines: digits, memory, start time, initial values, 11 loops and the output to
// pi.dat, so 4 + 11 + 1.
void Unit1Test::computeSetting0ShowsEveryLine() {
    auto form = OpenForm<LogWatchingForm>();
    form->ComboBox1->setCurrentIndex(0);
    ComputeAndWait(*form);

    const std::vector<Box> expected = {{"計算が終了しました。", "円周率", MB_OK}};
    QVERIFY(boxes_ == expected);
    QVERIFY(statesAtBox_[0].computing);
    QVERIFY(!statesAtBox_[0].anyCommandEnabled);
    QVERIFY(!statesAtBox_[0].closeAccepted);
    // Every line was on the screen before the run went on to its last box,
    // and the run waited while its last line was being shown.
    QCOMPARE(statesAtBox_[0].memoLines, 16);
    QVERIFY(!form->logExistedAtLastLine);
    QVERIFY(QFile::exists("pi.log"));

    QStringList lines = MemoLines(form->Memo1);
    QCOMPARE(lines.size(), 16);
    QCOMPARE(lines[0], QString("円周率を16384桁まで計算します。11回のル－プとなります。"));
    // The two memory sizes depend on the machine and are matched as any digits, but the 165kB of
    // the run itself is fixed.
    QVERIFY2(QRegularExpression("^物理メモリ=\\d+MB 空きメモリ=\\d+MB 使用メモリ=165kB$")
                 .match(lines[1])
                 .hasMatch(),
             qPrintable(lines[1]));
    // Without Unicode properties \w matches ASCII alone, so the names of day and month must not
    // follow a Japanese locale. The blank before the end of the line is part of the format.
    QVERIFY2(QRegularExpression("^計算開始日時：\\w{3} \\w{3} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4} $")
                 .match(lines[2])
                 .hasMatch(),
             qPrintable(lines[2]));
    // The shared start of the timed lines. The hour may be fixed at 0 because ComputeAndWait()
    // gives up after five minutes.
    const QString time = "^   0時間 \\d\\d分 \\d\\d秒  ";
    QVERIFY2(QRegularExpression(time + "初期値の計算を終了しました。$").match(lines[3]).hasMatch(),
             qPrintable(lines[3]));
    // Loop r stands in lines[3 + r], so loop 1 is lines[4] and loop 11 is lines[14]. The width of
    // 2 pads with a blank: " 1回目", but "11回目".
    for (int r = 1; r <= 11; ++r) {
        QString pattern = time + QString("%1回目のル－プを終了しました。$").arg(r, 2);
        QVERIFY2(QRegularExpression(pattern).match(lines[3 + r]).hasMatch(),
                 qPrintable(lines[3 + r]));
    }
    QVERIFY2(
        QRegularExpression(time + "計算結果をpi.datに出力しました。$").match(lines[15]).hasMatch(),
        qPrintable(lines[15]));

    // The format is checked with the digits: "3.", an empty line, then groups of ten digits, all
    // with CRLF ends.
    QVERIFY(ReadFile("pi.dat").startsWith("3.\r\n\r\n1415926535 8979323846"));
    QVERIFY(form->Button1->isEnabled() && form->ComboBox1->isEnabled());
    QCOMPARE(form->ComboBox1->ItemIndex(), 0);
}

void Unit1Test::records_data() {
    QTest::addColumn<bool>("fileBefore");
    QTest::addColumn<QByteArray>("recordFile");
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QByteArray>("fileAfter");

    const QString none = "  -- まだ未計算です。";
    QStringList allNone;
    for (int i = 0; i < 13; ++i)
        allNone << none;
    QTest::addRow("no kiroku.dat") << false << QByteArray() << allNone << AllUnsetRecordFile();

    // Line i + 1 holds the seconds of selector item i, and -1 means unset. 108 is 1 minute 48
    // seconds and 36000 is 10 hours. 12894 is 3 * 3600 + 34 * 60 + 54, so 3 hours 34 minutes 54
    // seconds.
    QByteArray some =
        "5\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n108\r\n-1\r\n-1\r\n-1\r\n36000\r\n-1\r\n12894\r\n";
    QStringList someTimes = allNone;
    someTimes[0] = "   0時間 00分 05秒";
    someTimes[6] = "   0時間 01分 48秒";
    someTimes[10] = "  10時間 00分 00秒";
    someTimes[12] = "   3時間 34分 54秒";
    QTest::addRow("times") << true << some << someTimes << some;

    // Two lines instead of thirteen: the 5 and the 6 are not shown, and the file is replaced by
    // one with each entry unset.
    QTest::addRow("short file") << true << QByteArray("5\r\n6\r\n") << allNone
                                << AllUnsetRecordFile();
}

void Unit1Test::records() {
    QFETCH(bool, fileBefore);
    QFETCH(QByteArray, recordFile);
    QFETCH(QStringList, times);
    QFETCH(QByteArray, fileAfter);
    if (fileBefore) WriteFile("kiroku.dat", recordFile);
    auto form = OpenForm();
    // This line must be gone afterwards, since the records view replaces the contents of the memo.
    form->AddLine("前の出力");
    QTest::mouseClick(form->Button4, Qt::LeftButton);

    QStringList expected;
    for (int i = 0; i < 13; ++i)
        expected << kRecordLabels[i] + times[i];
    QCOMPARE(MemoLines(form->Memo1), expected);
    QCOMPARE(ReadFile("kiroku.dat"), fileAfter);
    QVERIFY(boxes_.empty());
}

void Unit1Test::explanationTwiceShowsItOnce() {
    auto form = OpenForm();
    QStringList expected;
    for (const std::string& line : ExplanationLines())
        expected << QString::fromStdString(line);
    // Fixes the length first, so that index 29 below is the last line.
    QCOMPARE(expected.size(), 30);

    QTest::mouseClick(form->Button3, Qt::LeftButton);
    QCOMPARE(MemoLines(form->Memo1), expected);
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    QCOMPARE(MemoLines(form->Memo1), expected);
    // join() puts a line feed between lines and none at the end, so an extra empty line at the end
    // of the memo would show here.
    QCOMPARE(form->Memo1->toPlainText(), expected.join('\n'));
    QCOMPARE(form->Memo1->Lines->Strings(0), QString("１．プログラムについて"));
    QCOMPARE(form->Memo1->Lines->Strings(25), QString());
    QCOMPARE(form->Memo1->Lines->Strings(29), QString("  責任を負いかねます。"));
    QVERIFY(boxes_.empty());
}

void Unit1Test::memoKeepsEmptyLines() {
    struct Case {
        QStringList added;
    };
    const std::vector<Case> cases = {
        {{}}, {{""}}, {{"", ""}}, {{"", "a"}}, {{"a", ""}}, {{"a", "", "b"}}, {{"", "", "c", ""}},
    };
    auto form = OpenForm();
    for (const Case& c : cases) {
        // One window serves all the cases, so a line left over from the case before would also
        // fail the comparison.
        form->ResetLines();
        for (const QString& line : c.added)
            form->Memo1->Lines->Add(line);
        QCOMPARE(MemoLines(form->Memo1), c.added);
    }
    form->ResetLines();
    QCOMPARE(form->Memo1->Lines->Count(), 0);
}

void Unit1Test::exceptionInHandlerIsShown_data() {
    QTest::addColumn<bool>("fromButton");
    QTest::addRow("button's OnClick handler") << true;
    QTest::addRow("event handler") << false;
}

void Unit1Test::exceptionInHandlerIsShown() {
    QFETCH(bool, fromButton);
    auto form = OpenForm();
    int calls = 0;
    // Declared after form, so it is destroyed first and takes itself off its parent. In the other
    // order the form would try to delete an object on the stack.
    TButton button(form.get());
    button.setGeometry(0, 0, 20, 20);
    button.show();
    connect(&button, &TButton::OnClick, &button, [&calls](TObject*) {
        ++calls;
        throw std::runtime_error("失敗した");
    });
    ThrowingObject object("失敗した", &calls);
    // The second round shows that the first exception did not stop later events from being handled
    // and reported.
    for (int k = 0; k < 2; ++k) {
        if (fromButton) {
            QTest::mouseClick(&button, Qt::LeftButton);
        } else {
            QEvent event(QEvent::User);
            // sendEvent() delivers at once and does not take ownership, so the event may live on
            // the stack.
            QCoreApplication::sendEvent(&object, &event);
        }
    }
    QCOMPARE(calls, 2);
    const std::vector<Box> expected = {{"失敗した", "wexal", MB_OK | MB_ICONSTOP},
                                       {"失敗した", "wexal", MB_OK | MB_ICONSTOP}};
    QVERIFY(boxes_ == expected);
    // The program goes on: the window still answers its commands.
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    QCOMPARE(form->Memo1->Lines->Count(), 30);
}

void Unit1Test::exceptionInRunIsKeptForTheWindow() {
    // A report that fails on the worker thread ends the run there without
    // ending the process; the window gets the exception afterwards.
    ComputeThread thread;
    // The direct connection makes the lambda throw on the worker, inside the emit. The thread
    // object belongs to the main thread, so an automatic connection would queue the call here
    // instead.
    connect(
        &thread, &ComputeThread::Warned, &thread,
        [](const QString&) { throw std::runtime_error("report failed"); }, Qt::DirectConnection);
    thread.Compute(-1);
    // Once wait() has returned true the worker has ended, so Error() is read without a race.
    QVERIFY(thread.wait(60000));
    // Must come before the rethrow: std::rethrow_exception on a null pointer is undefined.
    QVERIFY(thread.Error());
    try {
        std::rethrow_exception(thread.Error());
    } catch (const std::runtime_error& error) {
        QCOMPARE(QString(error.what()), QString("report failed"));
    }
}

void Unit1Test::exitStatus_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("closed");
    // Exit ends the process with 1 without closing the window; closing the
    // window ends the message loop and the process with 0.
    QTest::addRow("Exit button") << "exit" << 1 << false;
    QTest::addRow("window closed") << "close" << 0 << true;
}

// The probe runs as a process of its own, because a command that ends the process would end the
// tests with it.
void Unit1Test::exitStatus() {
    QFETCH(QString, action);
    QFETCH(int, status);
    QFETCH(bool, closed);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("WEXAL_PROBE", action);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(workDir_->path());
    program.start(WEXAL_UI_PROBE, {});
    QVERIFY2(program.waitForFinished(60000), qPrintable(program.errorString()));
    QByteArray output = program.readAllStandardOutput();
    // An exit code has a meaning just after a normal exit, so a crash is ruled out first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    QVERIFY2(output.contains("window shown\n"), output.constData());
    QCOMPARE(output.contains("close event\n"), closed);
}

}  // namespace wexal

int main(int argc, char** argv) {
    // The application object comes first because widgets cannot exist without one, and as the
    // first local it also outlives the test object.
    wexal::TApplication application(argc, argv);
    application.Initialize();
    wexal::Unit1Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "Unit1Test.moc"
