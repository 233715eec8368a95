// The window's layout at the screen's resolution: the form's controls in
// their order, the text area taking the room the window gains, the window
// shrinking to a minimum at which every caption still fits, the start size
// within a 1280×800 screen, and the fonts of each language at the
// resolution. CTest runs this program on an offscreen screen of 1280×800
// pixels at 96 dots per inch, at 144 (the screen's logical resolution, as
// QT_FONT_DPI=144 gives it on X11) and with QT_SCALE_FACTOR=2 (192).
// Qt lays the window out in device-independent pixels, 1.5 and 2 of the
// screen's at 144 and 192, which WEXAL_TEST_PIXEL_RATIO gives.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <cmath>
#include <cstdlib>

#include "tests/ui/WindowTest.h"
#include "ui/MainWindow.h"
#include "ui/ProgressView.h"

namespace wexal {

using uitest::EnglishLocale;

namespace {

// The screen's pixels per device-independent one in this process.
double PixelRatio() {
    const char* ratio = std::getenv("WEXAL_TEST_PIXEL_RATIO");
    return ratio != nullptr ? std::atof(ratio) : 1.0;
}

// Resizes the window and waits until its layout has followed.
void ResizeAndSettle(QWidget* window, const QSize& size) {
    window->resize(size);
    QTRY_COMPARE(window->size(), size.expandedTo(window->minimumSizeHint()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

// The four buttons, left to right.
const char* const kButtons[] = {"Button1", "Button4", "Button3", "Button2"};

}  // namespace

class MainWindowLayoutTest : public uitest::WindowTest {
    Q_OBJECT

  private slots:
    void resolution();
    void layoutAtSize_data();
    void layoutAtSize();
    void textAreaTakesTheRoom();
    void startsWithinTheScreen_data();
    void startsWithinTheScreen();
    void fontsOfTheLanguage_data();
    void fontsOfTheLanguage();

  private:
    // The controls' geometry: in order, none over another, each caption in
    // its control, the text area below the commands with the form's margins.
    void CheckLayout(const QString& where);
};

// The environment's resolution is the one the window sees.
void MainWindowLayoutTest::resolution() {
    auto window = OpenWindow();
    QCOMPARE(window->logicalDpiY(), 96);
    QCOMPARE(window->devicePixelRatio(), PixelRatio());
    const QSize screen = window->screen()->geometry().size() * PixelRatio();
    QCOMPARE(screen, QSize(1280, 800));
}

void MainWindowLayoutTest::CheckLayout(const QString& where) {
    const QByteArray context = where.toUtf8();
    const QRect form = window_->centralWidget()->rect();
    const QRect text = Find<QWidget>("Memo1")->geometry();
    const QRect label = Find<QWidget>("Label1")->geometry();
    const QRect selector = Find<QWidget>("ComboBox1")->geometry();
    // The text area: the form's margins on three sides, the commands above.
    QVERIFY2(text.left() == 24, context);
    QVERIFY2(form.right() - text.right() == 25, context);
    QVERIFY2(form.bottom() - text.bottom() == 21, context);
    // The label over the selector, at the form's left margin.
    QVERIFY2(label.left() == 24 && selector.left() == 24, context);
    QVERIFY2(label.bottom() < selector.top(), context);
    auto* labelControl = Find<QLabel>("Label1");
    QVERIFY2(labelControl->fontMetrics().horizontalAdvance(labelControl->text()) +
                     labelControl->indent() <=
                 label.width(),
             context);
    // The buttons in one row, left to right, apart, right of the selector and
    // within the text area's width, above the text area.
    QRect previous = selector;
    for (const char* name : kButtons) {
        auto* button = Find<QPushButton>(name);
        const QRect r = button->geometry();
        const QByteArray what = context + " " + name;
        QVERIFY2(button->isVisible(), what);
        QVERIFY2(r.left() > previous.right() + 20, what);
        QVERIFY2(r.top() == Find<QWidget>("Button1")->geometry().top(), what);
        QVERIFY2(r.height() >= 33, what);
        QVERIFY2(r.width() <= 73 || r.width() == button->minimumWidth(), what);
        QVERIFY2(r.right() <= text.right(), what);
        QVERIFY2(r.bottom() + 7 <= text.top(), what);
        QVERIFY2(r.top() >= 0, what);
        // The caption, with a few pixels on each side.
        const QString caption = button->text().remove('&');
        QVERIFY2(button->fontMetrics().horizontalAdvance(caption) + 8 <= r.width(), what);
        // The selector sits beside the buttons, its middle on theirs.
        QVERIFY2(std::abs(selector.center().y() - r.center().y()) <= 1, what);
        previous = r;
    }
}

void MainWindowLayoutTest::layoutAtSize_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("size");
    for (bool english : {false, true})
        for (const char* size : {"start", "least", "wide"})
            QTest::addRow("%s %s", english ? "English" : "Japanese", size) << english << size;
}

// The layout at the start size, at the least size the window takes, and at
// a size larger than the start in both directions.
void MainWindowLayoutTest::layoutAtSize() {
    QFETCH(bool, english);
    QFETCH(QString, size);
    std::unique_ptr<EnglishLocale> locale;
    if (english) locale = std::make_unique<EnglishLocale>();
    auto window = OpenWindow();
    if (size == "least") {
        ResizeAndSettle(window.get(), QSize(1, 1));
        // Well below the form's size, the text area keeps a few lines.
        QVERIFY(window->width() <= (english ? 554 : 554 * 3 / 4));
        QVERIFY(window->centralWidget()->height() < 590 / 2);
        auto* shrunk = Find<ProgressView>("Memo1");
        QVERIFY(shrunk->viewport()->height() >= 6 * shrunk->lineStep());
    } else if (size == "wide") {
        ResizeAndSettle(window.get(), window->size() + QSize(200, 100));
    }
    CheckLayout(size);
    // The explanation and the records read from their first line, also where
    // the text area is too small for them.
    auto* view = Find<ProgressView>("Memo1");
    for (const char* command : {"Button3", "Button4"}) {
        QTest::mouseClick(Find<QPushButton>(command), Qt::LeftButton);
        QVERIFY2(view->verticalScrollBar()->value() == 0, command);
        QVERIFY2(view->cursorRect().top() >= 0, command);
    }
    if (size == "start" && !english) {
        // The form's look: the buttons 73 by 33 (at 96 dots per inch) and the
        // text area about 505 square, which shows the 30 lines of the
        // explanation without a scroll bar.
        for (const char* name : kButtons)
            QCOMPARE(Find<QWidget>(name)->size(), QSize(73, 33));
        const QRect text = Find<QWidget>("Memo1")->geometry();
        if (PixelRatio() == 1.0) {
            QCOMPARE(text.width(), 505);
            QVERIFY(std::abs(text.height() - 505) <= 2);
        }
    }
}

// Growing the window grows the text area by as much, and moves nothing else.
void MainWindowLayoutTest::textAreaTakesTheRoom() {
    auto window = OpenWindow();
    const QRect text = Find<QWidget>("Memo1")->geometry();
    QList<QRect> others;
    for (const char* name : {"Label1", "ComboBox1", "Button1", "Button4", "Button3", "Button2"})
        others << Find<QWidget>(name)->geometry();
    const QSize grow(150, 120);
    ResizeAndSettle(window.get(), window->size() + grow);
    QCOMPARE(Find<QWidget>("Memo1")->geometry(), QRect(text.topLeft(), text.size() + grow));
    QList<QRect> now;
    for (const char* name : {"Label1", "ComboBox1", "Button1", "Button4", "Button3", "Button2"})
        now << Find<QWidget>(name)->geometry();
    QCOMPARE(now, others);
}

void MainWindowLayoutTest::startsWithinTheScreen_data() {
    QTest::addColumn<bool>("english");
    QTest::addRow("Japanese") << false;
    QTest::addRow("English") << true;
}

// The window opens at the form's size where the screen holds it, otherwise
// as large as the screen allows, and all of it (its status bar too) on the
// screen; it can shrink onto a quarter of the screen.
void MainWindowLayoutTest::startsWithinTheScreen() {
    QFETCH(bool, english);
    std::unique_ptr<EnglishLocale> locale;
    if (english) locale = std::make_unique<EnglishLocale>();
    auto window = OpenWindow();
    const QRect screen = window->screen()->availableGeometry();
    QVERIFY2(screen.contains(window->frameGeometry()),
             qPrintable(QString("%1x%2 at %3,%4")
                            .arg(window->frameGeometry().width())
                            .arg(window->frameGeometry().height())
                            .arg(window->frameGeometry().x())
                            .arg(window->frameGeometry().y())));
    const QSize form(554, 590);
    const QSize area = window->centralWidget()->size();
    if (form.height() + 100 <= screen.height()) {
        QCOMPARE(area, form);
    } else {
        QCOMPARE(area.width(), form.width());
        QVERIFY(area.height() < form.height());
    }
    QVERIFY(screen.contains(window->statusBar()->geometry().translated(window->geometry().topLeft())));
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    QVERIFY(least.width() <= screen.width() * 3 / 4);
    QVERIFY(least.height() <= screen.height() * 3 / 4);
}

void MainWindowLayoutTest::fontsOfTheLanguage_data() {
    QTest::addColumn<bool>("english");
    QTest::addRow("Japanese") << false;
    QTest::addRow("English") << true;
}

// The Japanese texts in the form's faces, at 12 and 16 pixels per 96 dots
// per inch; the English ones in the system's UI font and, in the text area,
// its fixed-width font, whose digits are told apart (no IPA Mincho, whose 1
// reads as l).
void MainWindowLayoutTest::fontsOfTheLanguage() {
    QFETCH(bool, english);
    std::unique_ptr<EnglishLocale> locale;
    if (english) locale = std::make_unique<EnglishLocale>();
    auto window = OpenWindow();
    const QFont ui = QApplication::font();
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const char* name : {"Label1", "ComboBox1", "Button1", "Button4", "Button3", "Button2"}) {
        const QFontInfo font(Find<QWidget>(name)->font());
        if (english) {
            QCOMPARE(font.family(), QFontInfo(ui).family());
            QCOMPARE(font.pixelSize(), QFontInfo(ui).pixelSize());
        } else {
            QCOMPARE(font.family(), QString(name == QByteArray("Label1") ? "IPAPGothic" : "IPAMincho"));
            QCOMPARE(font.pixelSize(), 12);
        }
    }
    const QFontInfo text(Find<QWidget>("Memo1")->font());
    if (english) {
        QCOMPARE(text.family(), QFontInfo(fixed).family());
        QVERIFY(!text.family().startsWith("IPA"));
        // Fixed width, whatever the font claims.
        const QFontMetrics metrics(Find<QWidget>("Memo1")->font());
        for (const char* glyph : {"l", "W", "0", "."})
            QCOMPARE(metrics.horizontalAdvance(glyph), metrics.horizontalAdvance("1"));
    } else {
        QCOMPARE(text.family(), QString("IPAMincho"));
        QCOMPARE(text.pixelSize(), 16);
    }
    QCOMPARE(QFontInfo(window->font()).family(),
             english ? QFontInfo(ui).family() : QString("IPAPGothic"));
}

}  // namespace wexal

int main(int argc, char** argv) {
    return wexal::uitest::RunWindowTests<wexal::MainWindowLayoutTest>(argc, argv);
}

#include "MainWindowLayoutTest.moc"
