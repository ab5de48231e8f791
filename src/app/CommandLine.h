#pragma once

#include <QString>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tessaly {

// The window program's command line: `tessaly [OPTION]... [FILE]`. It is read before the GUI
// starts, so --help and --version answer without a display.
struct CommandLine {
    enum class Request { Run, Help, Version, Mistake };
    Request request = Request::Run;
    // The archive to open, as an absolute path (a relative one is taken from the current
    // folder); empty when none is named.
    QString file;
    // What was wrong with the arguments, for Request::Mistake.
    std::string mistake;
    // What QApplication gets: the program name and Qt's own options with their values, ending
    // in a null pointer (which the count leaves out). The pointers are those of argv.
    std::vector<char*> qt_arguments;
    int QtArgumentCount() const { return static_cast<int>(qt_arguments.size()) - 1; }
};

// Reads the arguments: -h/--help, -v/--version, Qt's own options (one dash or two, as Qt takes
// them, e.g. -platform NAME, -style NAME, -style=NAME, -reverse), "--" ending the options, and
// at most one FILE. Anything else is a mistake.
CommandLine ParseCommandLine(int argc, char** argv);

// The texts printed for --help and --version, and after a mistake.
std::string HelpText();
std::string VersionText();
std::string UsageText();

// Prints the answer to a request that needs no window: the help or the version on `out`, or a
// mistake and the usage on `err`; returns the exit code (0, or 2 for a mistake). Nothing for
// Request::Run.
std::optional<int> AnswerWithoutWindow(const CommandLine& line, std::ostream& out,
                                       std::ostream& err);

} // namespace tessaly
