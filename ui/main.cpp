// wexal: the window program. Reads the command line, enters the folder it
// names, shows the window and runs the event loop until the window closes.
#include <QCoreApplication>
#include <cstdio>

#include "core/Translate.h"

#include "ui/Application.h"
#include "ui/MainWindow.h"
#include "ui/WorkFolder.h"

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
