#include "app/ProgramEntry.h"
#include "base/PictureMemory.h"

#include <QApplication>

int main(int argc, char** argv) {
    tessaly::KeepPictureMemory();
    QApplication app(argc, argv);
    return tessaly::RunProgram(app);
}
