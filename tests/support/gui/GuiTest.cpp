#include "support/gui/GuiTest.h"

#include "app/Translations.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace tessaly::test {

void PrepareGuiTestEnvironment() {
    static std::unique_ptr<QTemporaryDir> root;
    root = std::make_unique<QTemporaryDir>();
    const QString config = root->filePath("config");
    const QString runtime = root->filePath("runtime");
    QDir().mkpath(config);
    QDir().mkpath(runtime);
    ::chmod(runtime.toLocal8Bit().constData(), 0700);
    ::setenv("XDG_CONFIG_HOME", config.toLocal8Bit().constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // LANGUAGE picks the program's language first; LC_MESSAGES=C keeps the C library's own
    // messages (strerror in the errors shown) in the C locale's English, as it ignores LANGUAGE
    // under the C locale.
    ::setenv("LANGUAGE", "ja", 1);
    ::setenv("LC_MESSAGES", "C", 1);
}

void UseProgramLanguage() {
    UseLanguage(ChooseLanguage());
}

QString CaptionOf(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return {};
}

bool WaitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

} // namespace tessaly::test
