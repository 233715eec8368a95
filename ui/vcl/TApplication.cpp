// TApplication: a QApplication with the VCL application object's duties.
#include "ui/vcl/TApplication.h"

#include <QMessageBox>

// The embedded resources (the window's icon) live in a static library, so
// they are registered by hand; Q_INIT_RESOURCE must stand outside any namespace.
static void LoadEmbeddedResources() {
    Q_INIT_RESOURCE(wexal);
}

namespace wexal {

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Application = this;
}

TApplication::~TApplication() {
    // The forms go while the QApplication they need still exists.
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
        delete *it;
    Application = nullptr;
}

void TApplication::Initialize() {
    setApplicationName(QStringLiteral("wexal"));
    LoadEmbeddedResources();
}

void TApplication::Run() {
    if (mainForm_) mainForm_->show();
    exec();
}

int TApplication::MessageBox(const QString& text, const QString& caption, int flags) {
    if (messageBoxHook_) return messageBoxHook_(text, caption, flags);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & 0xF0) {
        case MB_ICONSTOP:
            icon = QMessageBox::Critical;
            break;
        case MB_ICONQUESTION:
            icon = QMessageBox::Question;
            break;
        case MB_ICONWARNING:
            icon = QMessageBox::Warning;
            break;
        case MB_ICONINFORMATION:
            icon = QMessageBox::Information;
            break;
        default:
            break;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, mainForm_);
    box.exec();
    return IDOK;
}

void TApplication::ShowException(const std::exception* exception) {
    QString text = exception ? QString::fromUtf8(exception->what())
                             : QStringLiteral("Exception of unknown type");
    MessageBox(text, applicationName(), MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException(TObject* /*Sender*/) {
    try {
        throw;
    } catch (const std::exception& exception) {
        ShowException(&exception);
    } catch (...) {
        ShowException(nullptr);
    }
}

void TApplication::SetMessageBoxHook(MessageBoxHook hook) {
    messageBoxHook_ = std::move(hook);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(receiver);
    }
    return false;
}

}  // namespace wexal
