// Prints, for each file name given, the MIME type that Qt's database gives it from its name
// alone: "NAME<tab>TYPE" a line. The install test points XDG_DATA_HOME and XDG_DATA_DIRS at a
// MIME database built from the installed package file.
#include <QCoreApplication>
#include <QMimeDatabase>
#include <iostream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QMimeDatabase database;
    for (int k = 1; k < argc; ++k) {
        const QString name = QString::fromLocal8Bit(argv[k]);
        std::cout
            << argv[k] << '\t'
            << database.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name().toStdString()
            << '\n';
    }
    return 0;
}
