/*
 * Sorts the arguments in one pass into files, the program's own switches and those passed on to
 * Qt, then settles on a single request once the pass is over. A mistake outranks help, help
 * outranks version, and a file is resolved only when none of these applies. AnswerWithoutWindow
 * turns that request into printed text and an exit code, or into no value when the window should
 * start.
 */
#include "app/CommandLine.h"

#include "base/Version.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <fmt/format.h>
#include <string_view>

namespace tessaly {
namespace {

// Qt's own options, which QGuiApplication, QApplication and the xcb platform take out of the
// arguments, written with one dash or two. These take the next argument as their value.
constexpr std::string_view kQtOptionsWithValue[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "qwindowicon",
    "qwindowtitle",
    "geometry",
    "icon",
    "title",
    "display",
    "name",
    "visual",
    "session",
    "style",
    "stylesheet",
};
// These take none.
constexpr std::string_view kQtFlags[] = {"reverse", "testability", "widgetcount", "nograb",
                                         "dograb"};
// These carry their value after '=' in the same argument.
constexpr std::string_view kQtJoinedOptions[] = {"style=", "stylesheet=", "qmljsdebugger="};

template <std::size_t N> bool IsOneOf(std::string_view name, const std::string_view (&names)[N]) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

template <std::size_t N>
bool StartsWithOneOf(std::string_view name, const std::string_view (&prefixes)[N]) {
    // The prefixes end in '=', so "style=fusion" matches here while a bare "style" is left to the
    // list of options with a separate value.
    return std::any_of(std::begin(prefixes), std::end(prefixes),
                       [name](std::string_view prefix) { return name.starts_with(prefix); });
}

// The option's name without its dashes ("-platform" and "--platform" give "platform").
std::string_view OptionName(std::string_view argument) {
    // The argument must start with a dash: the parser sends files, "-" and "--" elsewhere before
    // it asks for a name.
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    return argument;
}

} // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    bool help = false;
    bool version = false;
    bool options_ended = false;
    std::vector<std::string_view> files;
    if (argc > 0) {
        line.qt_arguments.push_back(argv[0]);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // A lone "-" counts as a file name, and so does everything after "--", even "--help". An
        // empty argument lands here too and is refused further down.
        if (options_ended || !argument.starts_with('-') || argument == "-") {
            files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
        } else if (argument == "-h" || argument == "--help") {
            help = true;
        } else if (argument == "-v" || argument == "--version") {
            version = true;
        } else if (IsOneOf(OptionName(argument), kQtOptionsWithValue)) {
            if (i + 1 >= argc) {
                line.mistake = fmt::format("option '{}' needs a value", argument);
                break;
            }
            line.qt_arguments.push_back(argv[i]);
            // The value is taken whatever it looks like, so in "-title --help" the second word
            // goes to Qt and prints no help.
            line.qt_arguments.push_back(argv[++i]);
        } else if (IsOneOf(OptionName(argument), kQtFlags) ||
                   StartsWithOneOf(OptionName(argument), kQtJoinedOptions)) {
            line.qt_arguments.push_back(argv[i]);
        } else {
            line.mistake = fmt::format("unknown option '{}'", argument);
            // The first mistake ends the pass, so it is the one reported and later arguments are
            // not looked at.
            break;
        }
    }
    // Added after a mistake as well, because QtArgumentCount always subtracts this entry; with an
    // argc of 0 the count is then 0.
    line.qt_arguments.push_back(nullptr);

    if (line.mistake.empty() && files.size() > 1) {
        line.mistake = fmt::format("more than one FILE: '{}'", files[1]);
    }
    // An empty `file` means that none was named, so an empty argument has to be refused here or it
    // would pass for a plain start.
    if (line.mistake.empty() && files.size() == 1 && files[0].empty()) {
        line.mistake = "FILE is empty";
    }
    if (!line.mistake.empty()) {
        line.request = CommandLine::Request::Mistake;
    } else if (help) {
        line.request = CommandLine::Request::Help;
    } else if (version) {
        line.request = CommandLine::Request::Version;
    } else if (!files.empty()) {
        // Made absolute because a running copy may get this path through HandOverToRunningCopy,
        // and its end drops relative paths. The bytes are decoded as a file name, in the encoding
        // Qt uses for the file system.
        line.file = QFileInfo(QFile::decodeName(QByteArray(
                                  files[0].data(), static_cast<qsizetype>(files[0].size()))))
                        .absoluteFilePath();
    }
    return line;
}

std::string UsageText() {
    return "Usage: tessaly [OPTION]... [FILE]\n";
}

std::string HelpText() {
    return UsageText() +
           "Browse, preview and extract the ALD and DAT archives of old Japanese PC games.\n"
           "\n"
           "With FILE, the window selects the folder of FILE and opens it, as a drop of the\n"
           "file on the window does. When Tessaly runs already, that window opens FILE and\n"
           "comes to the front, and this start ends.\n"
           "\n"
           "Options:\n"
           "  -h, --help     print this help and exit\n"
           "  -v, --version  print the version and exit\n"
           "\n"
           "Qt's own options, such as -platform NAME, -style NAME or -reverse, are passed on\n"
           "to Qt.\n";
}

std::string VersionText() {
    return fmt::format("tessaly {}\n", ProgramVersion());
}

std::optional<int> AnswerWithoutWindow(const CommandLine& line, std::ostream& out,
                                       std::ostream& err) {
    switch (line.request) {
    case CommandLine::Request::Run:
        // No exit code tells the caller to go on and open the window.
        return std::nullopt;
    case CommandLine::Request::Help:
        out << HelpText() << std::flush;
        return 0;
    case CommandLine::Request::Version:
        out << VersionText() << std::flush;
        return 0;
    case CommandLine::Request::Mistake:
        err << "tessaly: " << line.mistake << '\n'
            << UsageText() << "Try 'tessaly --help' for more information.\n"
            << std::flush;
        return 2;
    }
    // Each named request has returned by now; this covers a value outside the enumeration and
    // counts it as a mistake.
    return 2;
}

} // namespace tessaly
