/*
 * Checks the helpers that give a window its designed size, fixed or sizeable, and put it in the
 * middle of the screen. The expected sizes are worked out from the primary screen's available
 * area, so they follow the screen the tests run on. No test shows its window; size, limits and
 * frame are read as they were set.
 */
#include "support/gui/GuiTest.h"
#include "widgets/WindowGeometry.h"

#include <QScreen>

namespace tessaly {

class WindowGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void designSizesAreCappedToTheScreen() {
        const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
        struct Case {
            const char* name;
            QSize design;
            bool fixed;
            QSize want;
        };
        const Case cases[] = {
            {"fits, fixed", {301, 156}, true, {301, 156}},
            {"fits, sizeable", {302, 460}, false, {302, 460}},
            {"too wide", {area.width() + 500, 100}, true, {area.width(), 100}},
            {"too high, sizeable", {100, area.height() + 1}, false, {100, area.height()}},
        };
        for (const Case& c : cases) {
            QWidget window;
            SetDesignSize(&window, c.design.width(), c.design.height(), c.fixed);
            QVERIFY2(window.size() == c.want, c.name);
            // A fixed window has equal lower and upper limits; a sizeable one must not, even when
            // it was capped.
            const bool fixed = window.minimumSize() == c.want && window.maximumSize() == c.want;
            QVERIFY2(fixed == c.fixed, c.name);
        }
    }

    void aSizeableLayoutLiftsTheFixedLimits() {
        QWidget window;
        SetDesignSize(&window, 400, 70, true);
        // Unless this call lifts the limits of 400 x 70, the sizes below would be clamped to them.
        SetDesignSize(&window, 600, 600, false);
        QCOMPARE(window.size(), QSize(600, 600));
        window.resize(700, 500);
        QCOMPARE(window.size(), QSize(700, 500));
        SetDesignSize(&window, 400, 150, true);
        QCOMPARE(window.size(), QSize(400, 150));
        QCOMPARE(window.maximumSize(), QSize(400, 150));
    }

    void centringPutsTheWindowInTheMiddle() {
        QWidget window;
        SetDesignSize(&window, 300, 200, true);
        CenterOnScreen(&window);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // One pixel of slack for the halving of odd and even sizes.
        QVERIFY(qAbs(window.frameGeometry().center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(window.frameGeometry().center().y() - area.center().y()) <= 1);
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::WindowGeometryTest)
#include "WindowGeometry_test.moc"
