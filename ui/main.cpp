// wexal: the window program. Reads the command line, enters the folder it
// names, shows the window and runs the event loop until the window closes.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "core/Translate.h"

#include "ui/Application.h"
#include "ui/MainWindow.h"
#include "ui/WorkFolder.h"

namespace {

// Whether the window system can be reached: a display of X or Wayland, or a
// Qt platform named outright (offscreen, vnc, ...). Without any, Qt would
// end the process in an abort.
bool DisplayGiven() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The texts follow the user's locale; numbers and files do not.
    wexal::InitTranslations();
    QCoreApplication::setApplicationName(QStringLiteral("wexal"));
    // The command line is read before the window system is reached, so that
    // --help, --version and usage errors work without a display.
    wexal::WorkFolder folder;
    {
        QCoreApplication reader(argc, argv);
        folder = wexal::EnterWorkFolder(QCoreApplication::arguments());
    }
    if (folder.path.isEmpty()) {
        std::fputs(folder.message.toLocal8Bit().constData(),
                   folder.exitStatus == 0 ? stdout : stderr);
        return folder.exitStatus;
    }
    if (!DisplayGiven()) {
        std::fputs("wexal: no display (DISPLAY and WAYLAND_DISPLAY are not set); "
                   "in a terminal, use wexal-cli\n",
                   stderr);
        return 1;
    }

    wexal::Application application(argc, argv);
    try {
        wexal::MainWindow window(folder.path);
        window.show();
        return application.exec();
    } catch (...) {
        wexal::ShowExceptionBox(nullptr, wexal::CurrentExceptionText());
    }
    return 1;
}
