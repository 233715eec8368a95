// The window's command line and the folder it works in:
//     wexal [--data-folder] [-C DIR | --directory DIR] [--help] [--version]
#pragma once

#include <QString>
#include <QStringList>

namespace wexal {

// What the command line asks for.
struct WorkFolder {
    // The folder the commands work in, absolute; it has been made the current
    // directory. Empty when the program is to end at once.
    QString path;
    // When the program ends at once: the text to print, on standard output
    // for status 0 (--help, --version), on standard error otherwise.
    QString message;
    int exitStatus = 0;
};

// Reads the command line (arguments[0] is the program) and enters the folder
// it chooses: with --data-folder the per-user data folder of the application
// (created when missing), with -C DIR that directory, and otherwise the
// current directory. A usage error, or a DIR that cannot be entered, ends the
// program with status 2; a data folder that cannot be created or entered with
// status 1.
WorkFolder EnterWorkFolder(const QStringList& arguments);

}  // namespace wexal
