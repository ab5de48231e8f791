/*
 * Checks two scope guards, one for the application's wait cursor and one for a widget's enabled
 * state, when their block ends normally or by an exception.
 */
#include "support/gui/GuiTest.h"
#include "widgets/Hourglass.h"

#include <QWidget>
#include <stdexcept>

namespace tessaly {
namespace {

bool Waiting() {
    // Qt returns null when no override cursor is set, so that is tested before the shape is read.
    return QApplication::overrideCursor() != nullptr &&
           QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

} // namespace

class HourglassTest : public QObject {
    Q_OBJECT

private slots:
    void cursorIsRestoredOnEveryWayOut() {
        QVERIFY(!Waiting());
        {
            HourglassCursor hourglass;
            QVERIFY(Waiting());
            {
                HourglassCursor nested;
                QVERIFY(Waiting());
            }
            // The inner guard takes back only its own cursor; the outer one's must still show.
            QVERIFY(Waiting());
        }
        // Stricter than !Waiting(): an override cursor of another shape left behind would fail
        // here too.
        QVERIFY(QApplication::overrideCursor() == nullptr);

        try {
            HourglassCursor hourglass;
            throw std::runtime_error("fails half way");
        } catch (const std::runtime_error&) {
        }
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void disabledWidgetIsEnabledAgainOnEveryWayOut() {
        QWidget window;
        try {
            DisabledWidget disabled(&window);
            QVERIFY(!window.isEnabled());
            throw std::runtime_error("fails half way");
        } catch (const std::runtime_error&) {
        }
        QVERIFY(window.isEnabled());
        DisabledWidget nothing(nullptr); // no widget: nothing to do, no crash
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::HourglassTest)
#include "Hourglass_test.moc"
