#include "support/gui/GuiTest.h"
#include "widgets/ToolPanel.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <vector>

using tessaly::TToolPanel;

class ToolPanelTest : public QObject {
    Q_OBJECT

private slots:
    // The hint covers the buttons shown, with their left and top margin repeated on the right
    // and below; a button hidden on purpose takes no room.
    void hintCoversTheButtonsShown() {
        struct Case {
            const char* name;
            std::vector<QRect> shown;
            std::vector<QRect> hidden;
            QSize hint;
        };
        const Case cases[] = {
            {"the viewer's tool bar",
             {{8, 8, 25, 25}, {32, 8, 25, 25}, {58, 8, 50, 25}, {108, 8, 50, 25}},
             {},
             {166, 41}},
            {"one button in the corner", {{0, 0, 30, 20}}, {}, {30, 20}},
            {"margins of their own on each side", {{4, 10, 20, 20}}, {}, {28, 40}},
            {"a hidden button beyond the others",
             {{8, 8, 50, 25}},
             {{200, 8, 50, 25}, {8, 100, 50, 25}},
             {66, 41}},
            // Nothing to make room for: no hint, as for any empty frame.
            {"no buttons", {}, {}, {-1, -1}},
            {"only hidden buttons", {}, {{8, 8, 50, 25}}, {-1, -1}},
        };
        for (const Case& c : cases) {
            TToolPanel panel;
            for (const QRect& place : c.shown) {
                (new QPushButton(&panel))->setGeometry(place);
            }
            for (const QRect& place : c.hidden) {
                auto* button = new QPushButton(&panel);
                button->setGeometry(place);
                button->hide();
            }
            QVERIFY2(panel.sizeHint() == c.hint, c.name);
            QVERIFY2(panel.minimumSizeHint() == c.hint, c.name);
        }
    }

    // A layout neither squeezes the panel below its buttons nor keeps an old hint when a button
    // is added to a panel already shown.
    void aWindowMakesRoomForTheButtons() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* panel = new TToolPanel(&window);
        column->addWidget(panel);
        (new QPushButton(panel))->setGeometry(8, 8, 50, 25);
        window.resize(10, 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.minimumSize(), QSize(66, 41));
        QVERIFY(panel->width() >= 66);

        auto* later = new QPushButton(panel);
        later->setGeometry(60, 8, 50, 25);
        later->show();
        QTRY_COMPARE(window.minimumSize(), QSize(118, 41));
        QTRY_VERIFY(panel->width() >= 118);
    }

    // A button of a panel already shown that moves, grows, hides or shows again: the window's
    // minimum follows at once, as it does for a button added.
    void theHintFollowsItsButtons() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* panel = new TToolPanel(&window);
        column->addWidget(panel);
        (new QPushButton(panel))->setGeometry(8, 8, 50, 25);
        auto* moving = new QPushButton(panel);
        moving->setGeometry(60, 8, 50, 25);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.minimumSize(), QSize(118, 41));

        struct Step {
            const char* name;
            std::function<void()> change;
            QSize minimum;
        };
        const Step steps[] = {
            {"moved right", [&] { moving->move(100, 8); }, {158, 41}},
            {"grown", [&] { moving->resize(80, 40); }, {188, 56}},
            {"hidden", [&] { moving->hide(); }, {66, 41}},
            {"shown again", [&] { moving->show(); }, {188, 56}},
            {"moved back", [&] { moving->setGeometry(60, 8, 50, 25); }, {118, 41}},
        };
        for (const Step& step : steps) {
            step.change();
            QTRY_VERIFY2(window.minimumSize() == step.minimum, step.name);
            QVERIFY2(panel->width() >= step.minimum.width(), step.name);
        }
    }
};

TESSALY_GUI_TEST_MAIN(ToolPanelTest)
#include "ToolPanel_test.moc"
