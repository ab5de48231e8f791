/*
 * Checks how the program's arguments are read and what is answered before there is a window. Parse
 * turns a list of strings into the argv that ParseCommandLine takes; the resulting CommandLine is
 * looked at directly, or passed to AnswerWithoutWindow with two string streams in place of the
 * standard ones. The last test starts the built program itself and expects the same texts from it.
 * The tests are tables of cases, and the wanted help and usage texts come from HelpText and
 * UsageText, so the tables do not repeat them.
 */
#include "app/CommandLine.h"
#include "support/TestData.h"
#include "support/gui/GuiTest.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <sstream>
#include <vector>

namespace tessaly {
namespace {

using Request = CommandLine::Request;

// The strings are static because the CommandLine is read after this returns and its qt_arguments
// are plain char pointers. The next call overwrites them, so a result is good only until then. The
// argv array itself is gone at return.
CommandLine Parse(const std::vector<std::string>& arguments) {
    static std::vector<std::string> storage;
    storage = arguments;
    storage.insert(storage.begin(), "tessaly");
    std::vector<char*> argv;
    // Pointers are taken after the program name has been inserted; an insert later on could move
    // the strings and leave them dangling.
    for (std::string& argument : storage) {
        argv.push_back(argument.data());
    }
    // As in a real main, a null pointer follows the arguments and is not counted in argc.
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(storage.size()), argv.data());
}

// The count leaves out the closing null pointer, which would otherwise end up in the list as an
// empty string.
QStringList QtArguments(const CommandLine& line) {
    QStringList arguments;
    for (int i = 0; i < line.QtArgumentCount(); ++i) {
        arguments.append(QString::fromLocal8Bit(line.qt_arguments[i]));
    }
    return arguments;
}

// Joins without resolving dots, so a case like ./x/../A.ALD has to name the resolved path itself.
QString InCurrentFolder(const QString& name) {
    return QDir::currentPath() + "/" + name;
}

QString Usage() {
    return QString::fromStdString(UsageText()) + "Try 'tessaly --help' for more information.\n";
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void readsTheArguments() {
        struct Case {
            const char* name;
            std::vector<std::string> arguments;
            Request want;
            QString file;        // for Request::Run
            QStringList qt;      // besides the program name
            std::string mistake; // for Request::Mistake
        };
        // The precedence the cases fix: a mistake beats help, and help beats the version. An
        // option that takes a value swallows the next argument whatever it looks like, so --help
        // after -qwindowtitle is a title and the request stays Run.
        const Case cases[] = {
            {"nothing", {}, Request::Run, {}, {}, {}},
            {"an absolute file",
             {"/data/GAME/ACG.DAT"},
             Request::Run,
             "/data/GAME/ACG.DAT",
             {},
             {}},
            {"a relative file",
             {"GAME/A.ALD"},
             Request::Run,
             InCurrentFolder("GAME/A.ALD"),
             {},
             {}},
            {"dots are resolved", {"./x/../A.ALD"}, Request::Run, InCurrentFolder("A.ALD"), {}, {}},
            {"non-ASCII names",
             {"ゲーム/Ａ.ALD"},
             Request::Run,
             InCurrentFolder("ゲーム/Ａ.ALD"),
             {},
             {}},
            {"a lone dash is a file", {"-"}, Request::Run, InCurrentFolder("-"), {}, {}},
            {"after -- a dash starts a file",
             {"--", "-style"},
             Request::Run,
             InCurrentFolder("-style"),
             {},
             {}},
            {"Qt's options go to Qt",
             {"-platform", "offscreen", "A.ALD", "-reverse"},
             Request::Run,
             InCurrentFolder("A.ALD"),
             {"-platform", "offscreen", "-reverse"},
             {}},
            {"Qt's options with two dashes",
             {"--platform", "offscreen", "--style", "Fusion"},
             Request::Run,
             {},
             {"--platform", "offscreen", "--style", "Fusion"},
             {}},
            {"a value that looks like an option",
             {"-qwindowtitle", "--help", "B.ALD"},
             Request::Run,
             InCurrentFolder("B.ALD"),
             {"-qwindowtitle", "--help"},
             {}},
            {"joined values",
             {"-style=Fusion", "-qmljsdebugger=port:1234", "-stylesheet=a.qss"},
             Request::Run,
             {},
             {"-style=Fusion", "-qmljsdebugger=port:1234", "-stylesheet=a.qss"},
             {}},
            {"the X11 options",
             {"-display", ":1", "-name", "n", "-nograb", "-geometry", "10x10"},
             Request::Run,
             {},
             {"-display", ":1", "-name", "n", "-nograb", "-geometry", "10x10"},
             {}},
            {"--help", {"--help"}, Request::Help, {}, {}, {}},
            {"-h with a file", {"A.ALD", "-h"}, Request::Help, {}, {}, {}},
            {"--version", {"--version"}, Request::Version, {}, {}, {}},
            {"-v", {"-v"}, Request::Version, {}, {}, {}},
            {"help wins over the version", {"-v", "--help"}, Request::Help, {}, {}, {}},
            {"an unknown option",
             {"--bogus"},
             Request::Mistake,
             {},
             {},
             "unknown option '--bogus'"},
            {"an unknown short option",
             {"A.ALD", "-x"},
             Request::Mistake,
             {},
             {},
             "unknown option '-x'"},
            {"a mistake wins over help",
             {"--help", "--verbose"},
             Request::Mistake,
             {},
             {},
             "unknown option '--verbose'"},
            {"a long option with a value",
             {"--help=all"},
             Request::Mistake,
             {},
             {},
             "unknown option '--help=all'"},
            {"near a Qt option",
             {"-platformx"},
             Request::Mistake,
             {},
             {},
             "unknown option '-platformx'"},
            {"a Qt option without its value",
             {"A.ALD", "-platform"},
             Request::Mistake,
             {},
             {},
             "option '-platform' needs a value"},
            {"two files",
             {"A.ALD", "B.ALD"},
             Request::Mistake,
             {},
             {},
             "more than one FILE: 'B.ALD'"},
            {"an empty file", {""}, Request::Mistake, {}, {}, "FILE is empty"},
        };
        for (const Case& c : cases) {
            const CommandLine line = Parse(c.arguments);
            QVERIFY2(line.request == c.want, c.name);
            QVERIFY2(line.mistake == c.mistake, c.name);
            if (c.want == Request::Run) {
                QVERIFY2(line.file == c.file, qPrintable(QString(c.name) + ": " + line.file));
                // The program name comes first, then Qt's options in their given order with the
                // file taken out.
                QVERIFY2(QtArguments(line) == QStringList{"tessaly"} + c.qt, c.name);
            } else {
                // Even when one was given, as in A.ALD -h.
                QVERIFY2(line.file.isEmpty(), c.name);
            }
            // Holds for every request, mistakes included: the array must end like an argv.
            QVERIFY2(line.qt_arguments.back() == nullptr, c.name);
        }
    }

    void answersWhatNeedsNoWindow() {
        struct Case {
            const char* name;
            std::vector<std::string> arguments;
            // No value means the program should go on and open its window; a value is the exit
            // code to end with.
            std::optional<int> exit_code;
            QString out, err;
        };
        const Case cases[] = {
            {"a file runs the program", {"A.ALD"}, std::nullopt, {}, {}},
            {"help", {"--help"}, 0, QString::fromStdString(HelpText()), {}},
            {"version", {"--version"}, 0, "tessaly " TESSALY_PROJECT_VERSION "\n", {}},
            {"a mistake", {"--bogus"}, 2, {}, "tessaly: unknown option '--bogus'\n" + Usage()},
        };
        for (const Case& c : cases) {
            std::ostringstream out, err;
            // A mistake goes to the error stream with code 2 and leaves the output empty; help and
            // version do the reverse with code 0.
            QVERIFY2(AnswerWithoutWindow(Parse(c.arguments), out, err) == c.exit_code, c.name);
            QCOMPARE(QString::fromStdString(out.str()), c.out);
            QCOMPARE(QString::fromStdString(err.str()), c.err);
        }
        // The help names the usage, both options and the file.
        const QString help = QString::fromStdString(HelpText());
        for (const char* part :
             {"Usage: tessaly [OPTION]... [FILE]", "--help", "--version", "FILE"}) {
            QVERIFY2(help.contains(part), part);
        }
    }

    // The real program, on a platform that does not exist: had it started the GUI, Qt would
    // have ended it for want of the platform; it answers without, and makes nothing in the
    // runtime folder.
    void realProgramAnswersWithoutStartingTheGui() {
        const QString program = QString::fromStdString((test::BinDir() / "tessaly").string());
        if (!QFile::exists(program)) {
            QSKIP("the tessaly program is not built");
        }
        struct Case {
            const char* name;
            QStringList arguments;
            int exit_code; // -1: the GUI was started, and failed
            QString out, err;
        };
        // An exit code of 0 with the wanted text shows that the answer came before Qt looked for
        // its platform. The case without arguments is the counter-check that the made-up platform
        // does stop the GUI.
        const Case cases[] = {
            {"--help", {"--help"}, 0, QString::fromStdString(HelpText()), {}},
            {"-h before Qt's options",
             {"-h", "-platform", "xcb"},
             0,
             QString::fromStdString(HelpText()),
             {}},
            {"--version", {"--version"}, 0, "tessaly " TESSALY_PROJECT_VERSION "\n", {}},
            {"-v with a file", {"A.ALD", "-v"}, 0, "tessaly " TESSALY_PROJECT_VERSION "\n", {}},
            {"an unknown option",
             {"--bogus"},
             2,
             {},
             "tessaly: unknown option '--bogus'\n" + Usage()},
            {"two files",
             {"A.ALD", "B.ALD"},
             2,
             {},
             "tessaly: more than one FILE: 'B.ALD'\n" + Usage()},
            {"no option starts the GUI", {}, -1, {}, {}},
        };
        for (const Case& c : cases) {
            // A folder per case, so that whatever is found in it at the end came from this one
            // run.
            QTemporaryDir runtime;
            QVERIFY(runtime.isValid());
            // Qt warns on the error stream about a runtime folder open to others, and err is
            // compared exactly.
            QFile::setPermissions(runtime.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("QT_QPA_PLATFORM", "no-such-platform");
            environment.insert("XDG_RUNTIME_DIR", runtime.path());
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(program, c.arguments);
            // Also false when the program could not be started at all.
            QVERIFY2(process.waitForFinished(30000), c.name);
            const QString out = QString::fromUtf8(process.readAllStandardOutput());
            const QString err = QString::fromUtf8(process.readAllStandardError());
            // Qt may end the program by an abort or by an exit code, so either counts as the
            // failure; the error text must name the platform to show that this was the reason.
            if (c.exit_code < 0) {
                QVERIFY2(process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0,
                         c.name);
                QVERIFY2(err.contains("no-such-platform"), qPrintable(err));
                continue;
            }
            // Checked first, as the exit code means nothing after a crash.
            QVERIFY2(process.exitStatus() == QProcess::NormalExit, c.name);
            QVERIFY2(process.exitCode() == c.exit_code, qPrintable(QString(c.name) + "\n" + err));
            QCOMPARE(out, c.out);
            QCOMPARE(err, c.err);
            // Sockets are listed only with the System flag and dot files only with Hidden; without
            // them a leftover could go unseen.
            QVERIFY2(
                QDir(runtime.path())
                    .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
                c.name);
        }
    }
};

} // namespace tessaly

// The class with Q_OBJECT is defined in a .cpp file, so moc's output has to be included here,
// behind the class.
TESSALY_GUI_TEST_MAIN(tessaly::CommandLineTest)
#include "CommandLine_test.moc"
