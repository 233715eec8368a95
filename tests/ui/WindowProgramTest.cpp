// The window program as a process: the folder it works in (-C, --directory,
// --data-folder), its command line, --help and --version, its exit statuses,
// a start without a display, and a run stopped on a real X server.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/ui/WindowTest.h"
#include "ui/WorkFolder.h"

namespace wexal {

using uitest::AllUnsetRecordFile;
using uitest::DirectoryContents;
using uitest::ReadFile;
using uitest::WriteEarlierFiles;
using uitest::WriteFile;

namespace {

// Ends the program and every process it started (xvfb-run's X server and
// the window program under it), in the process group of its own that the
// program was given, when the test leaves before the program ended: a
// failed check or a timeout leaves nothing running.
class ProcessGroupGuard {
  public:
    explicit ProcessGroupGuard(QProcess& program) : program_(program) {}
    ~ProcessGroupGuard() { End(); }
    ProcessGroupGuard(const ProcessGroupGuard&) = delete;
    ProcessGroupGuard& operator=(const ProcessGroupGuard&) = delete;
    void End() {
        const qint64 pid = program_.processId();
        if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
        program_.waitForFinished();
    }

  private:
    QProcess& program_;
};

// As GNU programs print it: program, package and version, copyright, licence.
const QString kVersionText = "wexal (wexal) " WEXAL_VERSION
                             "\n"
                             "Copyright (C) 2026 The wexal authors\n"
                             "License MIT: the MIT License <https://opensource.org/licenses/MIT>.\n"
                             "This is free software: you are free to change and redistribute it.\n"
                             "There is NO WARRANTY, to the extent permitted by law.\n";

// The end of one run of the window program.
struct ProgramResult {
    // Stays -1 when the program timed out, crashed or did not start. No test expects that value,
    // so such a run fails at its first comparison.
    int status = -1;
    QString out;
    QString err;
};

}  // namespace

// workFolder() calls EnterWorkFolder() inside the test process, where its result can be examined
// field by field. The other tests start the probe program through RunProgram() and judge its
// status, output and files.
class WindowProgramTest : public uitest::WindowTest {
    Q_OBJECT

  private slots:
    void workFolder_data();
    void workFolder();
    void exitStatus_data();
    void exitStatus();
    void programWorksInChosenFolder_data();
    void programWorksInChosenFolder();
    void programEndsAtOnce_data();
    void programEndsAtOnce();
    void programWithoutADisplay();
    void programStoppedUnderXvfb();

  private:
    // Runs the window program with arguments and extra environment entries
    // ("NAME=value" sets, "NAME" removes), through launcher when one is given;
    // WEXAL_PROBE=action makes it give its window that command.
    ProgramResult RunProgram(const QStringList& arguments, const QString& action,
                             const QStringList& environment = {}, const QStringList& launcher = {});
};

ProgramResult WindowProgramTest::RunProgram(const QStringList& arguments, const QString& action,
                                            const QStringList& environment,
                                            const QStringList& launcher) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("WEXAL_PROBE", action);
    for (const QString& entry : environment) {
        QString name = entry.section('=', 0, 0);
        if (entry.contains('=')) {
            env.insert(name, entry.section('=', 1));
        } else {
            env.remove(name);
        }
    }
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(workDir_->path());
    program.setChildProcessModifier([] { ::setpgid(0, 0); });
    ProcessGroupGuard guard(program);
    if (launcher.isEmpty()) {
        program.start(WEXAL_UI_PROBE, arguments);
    } else {
        program.start(launcher[0], launcher.mid(1) + QStringList{WEXAL_UI_PROBE} + arguments);
    }
    ProgramResult result;
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit) {
        qWarning("%s", qPrintable(program.errorString()));
        guard.End();
        return result;
    }
    result.status = program.exitCode();
    result.out = QString::fromUtf8(program.readAllStandardOutput());
    result.err = QString::fromUtf8(program.readAllStandardError());
    return result;
}

void WindowProgramTest::workFolder_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // folder: "." the test's directory, "sub" its subdirectory, "data" the
    // per-user data folder, "" none (the program ends at once; the current
    // directory stays as it was).
    QTest::addRow("no option") << QStringList{} << "." << 0 << "";
    QTest::addRow("-C DIR") << QStringList{"-C", "sub"} << "sub" << 0 << "";
    QTest::addRow("--directory DIR") << QStringList{"--directory", "sub"} << "sub" << 0 << "";
    QTest::addRow("--directory=DIR") << QStringList{"--directory=sub"} << "sub" << 0 << "";
    QTest::addRow("-C absolute DIR") << QStringList{"-C", "@/sub"} << "sub" << 0 << "";
    QTest::addRow("--data-folder") << QStringList{"--data-folder"} << "data" << 0 << "";
    QTest::addRow("missing DIR") << QStringList{"-C", "missing"} << "" << 2
                                 << "wexal: cannot enter the directory 'missing'\n";
    QTest::addRow("another user's link on the way")
        << QStringList{"-C", "shared/results"} << "" << 2
        << "wexal: cannot enter the directory 'shared/results': 'shared/results' is another "
           "user's link in a sticky directory\n";
    QTest::addRow("DIR is a file")
        << QStringList{"-C", "file"} << "" << 2 << "wexal: cannot enter the directory 'file'\n";
    QTest::addRow("-C without DIR")
        << QStringList{"-C"} << "" << 2 << "wexal: Missing value after '-C'.\n";
    QTest::addRow("both folders") << QStringList{"--data-folder", "-C", "sub"} << "" << 2
                                  << "wexal: --data-folder and --directory exclude each other\n";
    QTest::addRow("unknown option")
        << QStringList{"--threads"} << "" << 2 << "wexal: Unknown option 'threads'.\n";
    QTest::addRow("operand") << QStringList{"sub"} << "" << 2
                             << "wexal: unexpected operand 'sub'\n";
    QTest::addRow("--version") << QStringList{"--version"} << "" << 0 << kVersionText;
    QTest::addRow("--help") << QStringList{"--help"} << "" << 0 << "--data-folder";
    QTest::addRow("-h") << QStringList{"-h"} << "" << 0 << "-C, --directory <DIR>";
}

void WindowProgramTest::workFolder() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, folder);
    QFETCH(int, status);
    QFETCH(QString, message);
    QVERIFY(QDir().mkdir("sub"));
    WriteFile("file", "x");
    // A sticky directory that all may write, where another user has put a
    // link to sub.
    if (arguments.contains("shared/results")) {
        if (::geteuid() != 0) QSKIP("acting as a second user needs root");
        QVERIFY(::chmod(".", 0755) == 0 && ::mkdir("shared", 0755) == 0 &&
                ::chmod("shared", 01777) == 0);
        const std::string target = (workDir_->path() + "/sub").toStdString();
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(1);
            ::_exit(::symlink(target.c_str(), "shared/results") == 0 ? 0 : 1);
        }
        int childStatus = -1;
        QVERIFY(::waitpid(pid, &childStatus, 0) == pid && WIFEXITED(childStatus) &&
                WEXITSTATUS(childStatus) == 0);
    }
    for (QString& argument : arguments)
        argument.replace('@', workDir_->path());
    // The data folder of the test mode, which does not exist yet.
    QStandardPaths::setTestModeEnabled(true);
    const QString dataFolder =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QVERIFY(dataFolder.endsWith("/wexal"));
    QVERIFY(QDir(dataFolder).removeRecursively());

    WorkFolder chosen = EnterWorkFolder(QStringList{"wexal"} + arguments);
    const QString current = QDir::currentPath();
    const bool dataFolderMade = QFileInfo(dataFolder).isDir();
    QDir::setCurrent(workDir_->path());
    QDir(dataFolder).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);

    QCOMPARE(chosen.exitStatus, status);
    if (message.startsWith('-')) {
        QVERIFY2(chosen.message.contains(message), qPrintable(chosen.message));
    } else {
        QCOMPARE(chosen.message, message);
    }
    QString expected = folder == "."      ? workDir_->path()
                       : folder == "sub"  ? workDir_->filePath("sub")
                       : folder == "data" ? dataFolder
                                          : QString();
    QCOMPARE(chosen.path, expected);
    QCOMPARE(current, expected.isEmpty() ? workDir_->path() : expected);
    QCOMPARE(dataFolderMade, folder == "data");
}

void WindowProgramTest::exitStatus_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("closed");
    // Exit ends the process with 1 without closing the window; closing the
    // window ends the event loop and the process with 0.
    QTest::addRow("Exit button") << "exit" << 1 << false;
    QTest::addRow("window closed") << "close" << 0 << true;
}

void WindowProgramTest::exitStatus() {
    QFETCH(QString, action);
    QFETCH(int, status);
    QFETCH(bool, closed);
    // If the program does not end by itself the status is -1, which matches neither row.
    ProgramResult result = RunProgram({}, action);
    QCOMPARE(result.status, status);
    QVERIFY2(result.out.contains("window shown\n"), qPrintable(result.out));
    QCOMPARE(result.out.contains("close event\n"), closed);
}

void WindowProgramTest::programWorksInChosenFolder_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("folder");
    // Records writes kiroku.dat into the chosen folder, which the title names;
    // "@" stands for the test's directory.
    QTest::addRow("current directory") << QStringList{} << QStringList{} << "@";
    QTest::addRow("-C DIR") << QStringList{"-C", "sub"} << QStringList{} << "@/sub";
    QTest::addRow("--directory DIR")
        << QStringList{"--directory", "@/sub"} << QStringList{} << "@/sub";
    // The path contains a folder "share" that the test does not make, so the program has to create
    // both levels itself.
    QTest::addRow("--data-folder")
        << QStringList{"--data-folder"} << QStringList{"XDG_DATA_HOME=@/share"} << "@/share/wexal";
}

void WindowProgramTest::programWorksInChosenFolder() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QString, folder);
    // The list holds pointers so that the entries are changed in place. Looping over the two lists
    // by value would change copies.
    for (QStringList* list : {&arguments, &environment})
        for (QString& entry : *list)
            entry.replace('@', workDir_->path());
    folder.replace('@', workDir_->path());
    QVERIFY(QDir().mkdir("sub"));

    ProgramResult result = RunProgram(arguments, "records", environment);
    QCOMPARE(result.status, 0);
    // The line feed after the folder matters: without it a title naming "@/sub" would also satisfy
    // the row that expects "@".
    QVERIFY2(result.out.contains("title: wexal — " + folder + "\n"), qPrintable(result.out));
    QCOMPARE(ReadFile(folder + "/kiroku.dat"), AllUnsetRecordFile());
    // The chosen folder is skipped. For the data folder row neither name is equal to it, so both
    // directories are checked.
    for (const QString& other : {workDir_->path(), workDir_->filePath("sub")})
        if (other != folder) QVERIFY(!QFile::exists(other + "/kiroku.dat"));
}

void WindowProgramTest::programEndsAtOnce_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // "@" stands for the test's directory, which holds a plain file "file".
    QTest::addRow("missing DIR") << QStringList{"-C", "missing"} << "" << 2 << ""
                                 << "wexal: cannot enter the directory 'missing'\n";
    QTest::addRow("unknown option") << QStringList{"-x"} << "" << 2 << ""
                                    << "wexal: Unknown option 'x'.\n";
    // XDG_DATA_HOME names a plain file, so no folder can be made below it. That gives status 1,
    // where a wrong command line gives 2.
    QTest::addRow("data folder cannot be made")
        << QStringList{"--data-folder"} << "@/file" << 1 << ""
        << "wexal: cannot use the data folder '@/file/wexal'\n";
    QTest::addRow("--version") << QStringList{"--version"} << "" << 0 << kVersionText << "";
}

void WindowProgramTest::programEndsAtOnce() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, dataHome);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    WriteFile("file", "x");
    // Without any display: the command line is answered before the window
    // system is reached.
    QStringList environment = {"QT_QPA_PLATFORM=xcb", "DISPLAY", "WAYLAND_DISPLAY"};
    // An empty dataHome leaves the variable as the test process inherited it, which the rows
    // without --data-folder do not depend on.
    if (!dataHome.isEmpty())
        environment << "XDG_DATA_HOME=" + dataHome.replace('@', workDir_->path());
    // The action would close a window if one were opened. The exact output below shows that the
    // program ended before that.
    ProgramResult result = RunProgram(arguments, "close", environment);
    QCOMPARE(result.status, status);
    QCOMPARE(result.out, out);
    QCOMPARE(result.err, err.replace('@', workDir_->path()));
    QVERIFY(!QFile::exists("kiroku.dat"));
}

void WindowProgramTest::programWithoutADisplay() {
    // No display and no platform named: one line that names the terminal
    // program, status 1, and no file touched.
    ProgramResult result =
        RunProgram({}, "close", {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
    // Removing QT_QPA_PLATFORM also undoes the offscreen value that RunProgram() sets by default.
    QCOMPARE(result.status, 1);
    QCOMPARE(result.out, QString());
    // Exactly one line feed, and that at the end, means a single complete line with no further
    // messages from the window system around it.
    QVERIFY2(result.err.endsWith('\n') && result.err.count('\n') == 1, qPrintable(result.err));
    QVERIFY2(result.err.startsWith("wexal: ") && result.err.contains("wexal-cli"),
             qPrintable(result.err));
    QVERIFY(!QFile::exists("kiroku.dat"));
    // An empty platform name is no platform either.
    ProgramResult empty =
        RunProgram({}, "close", {"QT_QPA_PLATFORM=", "DISPLAY", "WAYLAND_DISPLAY"});
    QCOMPARE(empty.status, 1);
    // Comparing with the first run's text makes an empty name and a missing one lead to the same
    // message.
    QCOMPARE(empty.err, result.err);
    // A platform that needs no display still shows the window.
    ProgramResult offscreen = RunProgram({}, "close", {"DISPLAY", "WAYLAND_DISPLAY"});
    // Here the offscreen default of RunProgram() stays in place, so the missing display does not
    // matter.
    QCOMPARE(offscreen.status, 0);
    QVERIFY2(offscreen.out.contains("window shown\n"), qPrintable(offscreen.out));
}

// xvfb-run starts the X server and runs the probe inside it. Its -a picks a free display number,
// and -s takes the server's options as one argument, which is why "-screen 0 1024x800x24" is a
// single list element.
void WindowProgramTest::programStoppedUnderXvfb() {
    const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
    if (xvfbRun.isEmpty()) QSKIP("xvfb-run is not installed (scripts/install-deps installs it)");
    WriteEarlierFiles();
    // Taken after the earlier files are written and before the program starts, so the comparison
    // at the end covers what the stopped run did to them.
    const auto before = DirectoryContents();
    // The program on a real X server, as a person runs it.
    ProgramResult result = RunProgram({}, "stop", {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY"},
                                      {xvfbRun, "-a", "-s", "-screen 0 1024x800x24"});
    QCOMPARE(result.status, 0);
    // While the run works, the caption reads 中止 instead of 計算.
    QVERIFY2(result.out.contains("caption during the run: 中止\n"), qPrintable(result.out));
    // The three lines must follow each other directly: the end of loop 1, the notice of the stop
    // and the caption that has gone back to 計算.
    QVERIFY2(result.out.contains(" 1回目のル－プを終了しました。\n計算を中止しました。\n"
                                 "caption after the run: 計算\n"),
             qPrintable(result.out));
    // A loop 2 in the output would mean that the run went on after the stop command.
    QVERIFY2(!result.out.contains("2回目"), qPrintable(result.out));
    QVERIFY2(result.out.endsWith("close event\n"), qPrintable(result.out));
    // A stopped run must leave the directory as it was: earlier files unchanged, and no new or
    // half-written ones.
    QCOMPARE(DirectoryContents(), before);
}

}  // namespace wexal

int main(int argc, char** argv) {
    return wexal::uitest::RunWindowTests<wexal::WindowProgramTest>(argc, argv);
}

#include "WindowProgramTest.moc"
