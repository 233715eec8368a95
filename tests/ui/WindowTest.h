// What the window's tests share: a fresh working directory for every test
// function, the answering of the window's message boxes with the window's
// state noted while each was open, opening the window and running Compute,
// the files of an earlier run, the English locale, and the main() that runs
// a test class inside the program's own Application.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ui/Application.h"
#include "ui/MainWindow.h"

namespace wexal {
namespace uitest {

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

// The form's controls by their object names.
extern const QStringList kControls;

// kiroku.dat holding 13 unset entries, as the program writes it.
QByteArray AllUnsetRecordFile();

// The bytes of a file; empty when it cannot be read.
QByteArray ReadFile(const QString& name);

// Replaces a file with bytes (a failed check ends the test function).
void WriteFile(const QString& name, const QByteArray& bytes);

// Every file of the working directory with its bytes.
std::map<QString, QByteArray> DirectoryContents();

// The files of an earlier run, which a stopped run leaves as they were.
void WriteEarlierFiles();

// Puts the process in the English locale (through LC_ALL, as a user would)
// for one test, then back in the C locale of the others.
class EnglishLocale {
  public:
    EnglishLocale();
    ~EnglishLocale();
    EnglishLocale(const EnglishLocale&) = delete;
    EnglishLocale& operator=(const EnglishLocale&) = delete;
};

// The base of the window's test classes. QTest runs its init() and
// cleanup() around every test function of a derived class.
class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

  protected:
    // A shown window working in the test's directory.
    std::unique_ptr<MainWindow> OpenWindow();
    // Clicks Compute and waits until the run has ended.
    void ComputeAndWait(MainWindow& window);

    template <class T>
    T* Find(const char* name) {
        return window_ ? window_->findChild<T*>(name) : nullptr;
    }

    std::unique_ptr<QTemporaryDir> workDir_;
    // While it says so, the open box stays open.
    std::function<bool()> holdBox_;
    // The answer AnswerQuestion gives, and whether it answers at all.
    QMessageBox::StandardButton questionAnswer_ = QMessageBox::No;
    bool answerQuestions_ = true;
    // The boxes and questions shown, and the window's state at each box.
    std::vector<Box> boxes_;
    std::vector<Box> questions_;
    std::vector<StateAtBox> statesAtBox_;
    MainWindow* window_ = nullptr;

  private:
    // Closes the message box that is open, if any, noting it and the window's
    // state. While holdBox_ says so, the box stays open. A question is left to
    // AnswerQuestion.
    void AnswerBox();
    // Answers the question that is open, if any, with questionAnswer_, and
    // notes it.
    void AnswerQuestion();

    QString previousDir_;
    QTimer boxAnswerer_;
    QTimer questionAnswerer_;
    QElapsedTimer boxOpenFor_;
};

// The main() of a window test program: the test class T run inside the
// program's own Application, under the program's name.
template <class T>
int RunWindowTests(int argc, char** argv) {
    Application application(argc, argv);
    application.setApplicationName("wexal");
    T test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace uitest
}  // namespace wexal
