// The window's form: its controls, their captions, fonts and geometry at the
// start size, the selector's items, the tab order, the text area's lines, and
// the English captions. MainWindowLayoutTest checks the layout at other
// sizes and resolutions.
#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTextBlock>
#include <algorithm>
#include <clocale>

#include "tests/ui/WindowTest.h"
#include "ui/MainWindow.h"
#include "ui/ProgressView.h"

namespace wexal {

using uitest::EnglishLocale;

namespace {

// The selector's items, position by position: the thirteen of the original
// form, then the five longer settings in 億 (a hundred million).
const QStringList kSelectorItems = {
    "　１．６万桁", "　３．２万桁", "　６．５万桁", "　　１３万桁", "　　２６万桁", "　　５２万桁",
    "　１０４万桁", "　２０９万桁", "　４１９万桁", "　８３８万桁", "１６７７万桁", "３３５５万桁",
    "６７１０万桁", "１．３４億桁", "２．６８億桁", "５．３６億桁", "１０．７億桁", "２１．４億桁",
};

}  // namespace

class MainWindowFormTest : public uitest::WindowTest {
    Q_OBJECT

  private slots:
    void opensWithEmptyTextAndNoSelection();
    void selectorItems_data();
    void selectorItems();
    void controls_data();
    void controls();
    void formProperties();
    void tabOrder();
    void progressViewKeepsEmptyLines();
    void englishCaptionsFit();
};

void MainWindowFormTest::opensWithEmptyTextAndNoSelection() {
    auto window = OpenWindow();
    QCOMPARE(Find<ProgressView>("Memo1")->toPlainText(), QString());
    auto* selector = Find<QComboBox>("ComboBox1");
    QCOMPARE(selector->currentIndex(), -1);
    QCOMPARE(selector->currentText(), QString());
    QCOMPARE(selector->count(), 18);
    QVERIFY(!Find<QProgressBar>("runProgress")->isVisible());
    QVERIFY(boxes_.empty());
}

void MainWindowFormTest::selectorItems_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("item");
    // The row's name is its index, so a failure names the setting directly.
    for (int i = 0; i < kSelectorItems.size(); ++i)
        QTest::addRow("%d", i) << i << kSelectorItems[i];
}

void MainWindowFormTest::selectorItems() {
    QFETCH(int, index);
    QFETCH(QString, item);
    auto window = OpenWindow();
    auto* selector = Find<QComboBox>("ComboBox1");
    QCOMPARE(selector->itemText(index), item);
    // Six full-width characters, padded in front with ideographic blanks;
    // the selector's field shows no more, so a longer label would be cut.
    QCOMPARE(item.size(), 6);
    // U+3000 is the ideographic blank, and the full-width digits, the full-width point and the
    // kanji all lie above it. An ASCII digit or blank slipped into a label would fail here,
    // although the count of six could still be right.
    for (QChar c : item)
        QVERIFY(c.unicode() >= 0x3000);
    QStyleOptionComboBox option;
    // initFrom copies the selector's real size and state into the option, so the style computes
    // the field as it is laid out in this window. Six full-width characters at 12 pixels take 72
    // of the control's 97 pixels; the frame and the arrow must fit in what is left.
    option.initFrom(selector);
    const QRect field = selector->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, selector);
    QVERIFY2(selector->fontMetrics().horizontalAdvance(item) <= field.width(), qPrintable(item));
    // Choosing the item makes its position the digit setting.
    selector->setCurrentIndex(index);
    QCOMPARE(selector->currentIndex(), index);
}

void MainWindowFormTest::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    // The form's controls in its layout at the start size: the text area in
    // the original form's place, the label (its text indented by 8 pixels)
    // over the selector, and the buttons, 73 by 33 as in the form, beside it.
    QTest::addRow("Label1") << "Label1" << QRect(24, 8, 102, 13) << "求める桁数"
                            << "IPAPGothic" << 12;
    QTest::addRow("ComboBox1") << "ComboBox1" << QRect(24, 30, 102, 20) << ""
                               << "IPAMincho" << 12;
    QTest::addRow("Button1") << "Button1" << QRect(153, 24, 73, 33) << "計算"
                             << "IPAMincho" << 12;
    QTest::addRow("Button4") << "Button4" << QRect(253, 24, 73, 33) << "記録"
                             << "IPAMincho" << 12;
    QTest::addRow("Button3") << "Button3" << QRect(353, 24, 73, 33) << "説明"
                             << "IPAMincho" << 12;
    QTest::addRow("Button2") << "Button2" << QRect(453, 24, 73, 33) << "終了"
                             << "IPAMincho" << 12;
    QTest::addRow("Memo1") << "Memo1" << QRect(24, 64, 505, 505) << ""
                           << "IPAMincho" << 16;
}

void MainWindowFormTest::controls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    auto window = OpenWindow();
    QWidget* control = window->findChild<QWidget*>(name);
    QVERIFY(control);
    // The parent is checked first because geometry() is relative to it: the same rectangle under
    // another parent would be another place on the form.
    QCOMPARE(control->parentWidget(), window->centralWidget());
    QCOMPARE(control->geometry(), geometry);
    if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), caption);
    if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), caption);
    // The font that is really used: the IPA fonts must be installed.
    QFontInfo font(control->font());
    QCOMPARE(font.family(), family);
    QCOMPARE(font.pixelSize(), pixelSize);
}

void MainWindowFormTest::formProperties() {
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
    // The form's area covers rows 0 to 589, so the status bar starts at 590 with no gap or
    // overlap.
    QCOMPARE(window->statusBar()->geometry().top(), 590);
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, hence the 1 taken
    // off the window's height.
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
    // At 16 pixels a line, 30 lines need 480 of the text area's 505 pixels. A larger font or a few
    // more lines would bring the scroll bar up.
    QVERIFY(!view->verticalScrollBar()->isVisible());
}

void MainWindowFormTest::tabOrder() {
    auto window = OpenWindow();
    window->activateWindow();
    // Without an active window QApplication::focusWidget() is null and the key presses below would
    // have no target.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // Starting at the last name of the list makes the first Tab wrap round to ComboBox1, so six
    // presses check the whole ring.
    Find<QWidget>("Memo1")->setFocus();
    // Tab visits the buttons by number, not from left to right: on the form Button4 stands next to
    // Button1, and Button2 is the rightmost.
    const QStringList expected = {"ComboBox1", "Button1", "Button2", "Button3", "Button4", "Memo1"};
    for (const QString& name : expected) {
        // The key goes to whichever widget has the focus now, so each step depends on the one
        // before. A control that kept Tab for itself, as an editable text area may, would stop the
        // walk.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
    }
}

void MainWindowFormTest::progressViewKeepsEmptyLines() {
    const std::vector<QStringList> cases = {
        {}, {""}, {"", ""}, {"", "a"}, {"a", ""}, {"a", "", "b"}, {"", "", "c", ""},
    };
    auto window = OpenWindow();
    auto* view = Find<ProgressView>("Memo1");
    for (const QStringList& added : cases) {
        // The cases share one view; clearing it makes the next appended line the first again.
        view->clear();
        for (const QString& line : added)
            view->appendLine(line);
        QCOMPARE(view->toPlainText(), added.join('\n'));
        // A cleared document still has one block, so no line and one empty line both give 1. Two
        // empty lines give 2 blocks and the text "\n", which shows that an empty first line is not
        // lost when the second is appended.
        QCOMPARE(view->document()->blockCount(), std::max<int>(1, int(added.size())));
        // Every line lies one character height (16 pixels) below the last.
        QAbstractTextDocumentLayout* layout = view->document()->documentLayout();
        // Starts at the second block, since each is measured against its predecessor; with a
        // single block, next() is invalid and nothing is compared.
        for (QTextBlock block = view->document()->begin().next(); block.isValid();
             block = block.next())
            QCOMPARE(layout->blockBoundingRect(block).top() -
                         layout->blockBoundingRect(block.previous()).top(),
                     16.0);
    }
}

// Under an English locale every caption and item is English and fits in its
// control; the buttons' captions underline their keys (Alt+C, R, E, X).
void MainWindowFormTest::englishCaptionsFit() {
    EnglishLocale english;
    QCOMPARE(std::setlocale(LC_MESSAGES, nullptr), "en_US.UTF-8");
    auto window = OpenWindow();
    const struct {
        const char* name;
        QString caption;
    } captions[] = {
        {"Label1", "Digits"},
        {"Button1", "&Compute"},
        {"Button4", "&Records"},
        {"Button3", "&Explain"},
        {"Button2", "E&xit"},
    };
    for (const auto& c : captions) {
        QWidget* control = Find<QWidget>(c.name);
        const QString text = control->property("text").toString();
        QCOMPARE(text, c.caption);
        // A button keeps a margin of a few pixels on each side.
        const int room = control->width() - (qobject_cast<QPushButton*>(control) ? 8 : 0);
        QVERIFY2(control->fontMetrics().horizontalAdvance(QString(text).remove('&')) <= room,
                 c.name);
    }

    auto* selector = Find<QComboBox>("ComboBox1");
    const QStringList items = {
        "16K digits", "32K digits",  "64K digits",  "128K digits", "256K digits", "512K digits",
        "1M digits",  "2M digits",   "4M digits",   "8M digits",   "16M digits",  "32M digits",
        "64M digits", "128M digits", "256M digits", "512M digits", "1G digits",   "2G digits"};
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

}  // namespace wexal

int main(int argc, char** argv) {
    return wexal::uitest::RunWindowTests<wexal::MainWindowFormTest>(argc, argv);
}

#include "MainWindowFormTest.moc"
