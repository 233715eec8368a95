// The window's command line: QCommandLineParser, then the folder is entered.
#include "ui/WorkFolder.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/ExitStatus.h"
#include "core/PathChecks.h"
#include "core/VersionText.h"

namespace wexal {

namespace {

// The empty path is what tells main() to end the process: it prints message, to standard output
// for status 0 and to standard error otherwise, and returns status.
WorkFolder EndWith(int status, const QString& message) {
    return {QString(), message, status};
}

}  // namespace

// Runs while a QCoreApplication exists and after its name is set, since the help text and the data
// folder's path are built from them. Every check of the command line comes before the first change
// of directory, so a refused command line leaves the current directory as it was.
WorkFolder EnterWorkFolder(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Computes the decimal digits of pi in a window. The result pi.dat, the log\n"
                       "pi.log and the best times kiroku.dat are kept in one folder."));
    // The folder is named by its rule rather than by this user's path, so that
    // the help reads the same for everyone.
    const QCommandLineOption dataFolder(
        QStringLiteral("data-folder"),
        QStringLiteral("Keep the files in the per-user data folder, $XDG_DATA_HOME/wexal "
                       "(by default ~/.local/share/wexal), created when needed."));
    // The value name DIR makes the option take an argument; without it, the DIR in "-C DIR" would
    // count as an operand and be refused below.
    const QCommandLineOption directory(
        {QStringLiteral("C"), QStringLiteral("directory")},
        QStringLiteral("Keep the files in DIR instead of the current directory."),
        QStringLiteral("DIR"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version and licence and exit."));
    parser.addOptions({dataFolder, directory, help, version});

    const QString program = QStringLiteral("wexal: ");
    // parse() only reports a failure, where process() would print the error and exit by itself; so
    // every outcome goes back to the caller as a WorkFolder.
    if (!parser.parse(arguments)) return EndWith(kExitUsage, program + parser.errorText() + '\n');
    // Tested before --help, so "--help x" is a usage error and prints no help.
    if (!parser.positionalArguments().isEmpty())
        return EndWith(kExitUsage, program + QStringLiteral("unexpected operand '%1'\n")
                                                 .arg(parser.positionalArguments().first()));
    // --help wins over --version, and both win over the conflict tested next: "--help
    // --data-folder -C x" prints the help with status 0.
    if (parser.isSet(help)) return EndWith(0, parser.helpText());
    if (parser.isSet(version)) return EndWith(0, QString::fromStdString(VersionText("wexal")));
    if (parser.isSet(dataFolder) && parser.isSet(directory))
        return EndWith(
            kExitUsage,
            program + QStringLiteral("--data-folder and --directory exclude each other\n"));

    QString path = QDir::currentPath();
    if (parser.isSet(dataFolder)) {
        path = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        // The order matters: mkpath() also succeeds for a folder that already exists, and only
        // then can setCurrent() enter it.
        if (path.isEmpty() || !QDir().mkpath(path) || !QDir::setCurrent(path))
            return EndWith(kExitWarned,
                           program + QStringLiteral("cannot use the data folder '%1'\n")
                                         .arg(QDir::toNativeSeparators(path)));
    } else if (parser.isSet(directory)) {
        // When -C is repeated, value() gives the last one: "-C a -C b" enters b, not a/b.
        path = parser.value(directory);
        // A link on the way that another user planted in a shared sticky
        // directory is not followed, as the kernel's protected_symlinks has it.
        const std::string link = ForeignLinkOnPath(path.toStdString(), true);
        // Tested before isDir() and setCurrent(), as both follow links.
        if (!link.empty())
            return EndWith(kExitUsage,
                           program + QStringLiteral("cannot enter the directory '%1': '%2' is "
                                                    "another user's link in a sticky directory\n")
                                         .arg(QDir::toNativeSeparators(path),
                                              QString::fromStdString(link)));
        if (!QFileInfo(path).isDir() || !QDir::setCurrent(path))
            return EndWith(kExitUsage, program + QStringLiteral("cannot enter the directory '%1'\n")
                                                     .arg(QDir::toNativeSeparators(path)));
    }
    // Read back from the system, so a relative DIR is returned absolute: "-C out" started in
    // /home/u gives /home/u/out.
    return {QDir::currentPath(), QString(), 0};
}

}  // namespace wexal
