#pragma once

#include <QApplication>
#include <QtTest>
#include <functional>

namespace tessaly::test {

// Points XDG_CONFIG_HOME and XDG_RUNTIME_DIR (mode 0700) at fresh temporary folders, picks
// the offscreen platform unless one is set, and makes the program's language Japanese
// (LANGUAGE=ja), the language of the design's texts that the tests check, while the C library's
// messages stay English (LC_MESSAGES=C); must run before QApplication is created,
// since QSettings keeps the path it finds first. The folders are removed at exit.
void PrepareGuiTestEnvironment();
// Turns on the language that the program would choose now (Japanese, after the preparation
// above), as the program does at start-up.
void UseProgramLanguage();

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
        tessaly::test::UseProgramLanguage();                                                       \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
