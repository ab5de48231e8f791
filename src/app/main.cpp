#include "app/CommandLine.h"
#include "app/ProgramEntry.h"
#include "base/PictureMemory.h"

#include <QApplication>
#include <iostream>

int main(int argc, char** argv) {
    tessaly::KeepPictureMemory();
    // Read before the GUI starts: --help, --version and mistakes need no display.
    tessaly::CommandLine line = tessaly::ParseCommandLine(argc, argv);
    if (const std::optional<int> exit_code =
            tessaly::AnswerWithoutWindow(line, std::cout, std::cerr)) {
        return *exit_code;
    }
    int qt_argc = line.QtArgumentCount();
    QApplication app(qt_argc, line.qt_arguments.data());
    return tessaly::RunProgram(app, line.file);
}
