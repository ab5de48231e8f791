#pragma once

#include <QApplication>
#include <QtTest>
#include <functional>

namespace tessaly::test {

// Points XDG_CONFIG_HOME and XDG_RUNTIME_DIR (mode 0700) at fresh temporary folders and picks
// the offscreen platform unless one is set; must run before QApplication is created, since
// QSettings keeps the path it finds first. The folders are removed at exit.
void PrepareGuiTestEnvironment();

// The text a label or button shows; empty for other widgets.
QString CaptionOf(const QWidget* widget);

// Lets events run until the condition holds; false when it still does not after `milliseconds`.
bool WaitFor(const std::function<bool()>& condition, int milliseconds);

} // namespace tessaly::test

// main() of one Qt Test program.
#define TESSALY_GUI_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char** argv) {                                                              \
        tessaly::test::PrepareGuiTestEnvironment();                                                \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
