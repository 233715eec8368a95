// TApplication: the application object. It owns the forms, runs the message
// loop, shows modal message boxes and shows the exceptions that escape an
// event handler.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>
#include <vector>

#include "ui/vcl/TForm.h"

namespace wexal {

// MessageBox flags: one OK button, and the icons.
inline constexpr int MB_OK = 0x00;
inline constexpr int MB_ICONSTOP = 0x10;
inline constexpr int MB_ICONQUESTION = 0x20;
inline constexpr int MB_ICONWARNING = 0x30;
inline constexpr int MB_ICONINFORMATION = 0x40;
// MessageBox's answer when its OK button closes it.
inline constexpr int IDOK = 1;

class TApplication : public QApplication {
    Q_OBJECT

  public:
    // Shows a message box in place of the modal one: text, caption, flags;
    // returns the box's answer.
    using MessageBoxHook = std::function<int(const QString&, const QString&, int)>;

    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Readies the application: names it and loads its embedded resources.
    void Initialize();

    // Creates a form of class T, owned by the application, and stores it in
    // *reference. The first form created is the main form.
    template <class T>
    void CreateForm(T** reference) {
        T* form = new T();
        forms_.push_back(form);
        if (!mainForm_) mainForm_ = form;
        *reference = form;
    }

    // Shows the main form and runs the message loop until it closes.
    void Run();

    TForm* MainForm() const { return mainForm_; }

    // Shows a modal box with text and caption, an OK button, and the icon
    // that flags give (MB_ICONWARNING, MB_ICONSTOP, ...; none for MB_OK).
    int MessageBox(const QString& text, const QString& caption, int flags);

    // Shows an exception in the application's standard box; nullptr stands
    // for an exception of unknown type.
    void ShowException(const std::exception* exception);

    // Shows the exception being handled; called inside a catch block.
    void HandleException(TObject* Sender);

    // Routes every MessageBox to hook instead of a modal box; an empty hook
    // restores the boxes. For tests.
    void SetMessageBoxHook(MessageBoxHook hook);

    // Delivers event to receiver; an exception that escapes the receiver's
    // handler is shown by ShowException and the loop goes on.
    bool notify(QObject* receiver, QEvent* event) override;

  private:
    std::vector<TForm*> forms_;
    TForm* mainForm_ = nullptr;
    MessageBoxHook messageBoxHook_;
};

// The application object, while it exists.
extern TApplication* Application;

}  // namespace wexal
