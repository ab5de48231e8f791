#include "support/gui/GuiTest.h"
#include "widgets/InputGuard.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

namespace tessaly {
namespace {

// A shown window with a text box and a button, and what reached them.
struct Window {
    QWidget top;
    QLineEdit* edit = nullptr;
    QPushButton* button = nullptr;
    int clicks = 0;

    Window() {
        auto* layout = new QVBoxLayout(&top);
        edit = new QLineEdit(&top);
        button = new QPushButton(QStringLiteral("OK"), &top);
        layout->addWidget(edit);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        top.show();
        edit->setFocus();
    }

    // Types, clicks, scrolls and asks the window to close.
    void Use() {
        QTest::keyClicks(edit, QStringLiteral("ab"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseDClick(button, Qt::LeftButton);
        QWheelEvent wheel(QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(edit, &wheel);
        top.close();
    }
};

} // namespace

class InputGuardTest : public QObject {
    Q_OBJECT

private slots:
    // While the guard lives nothing the user does reaches a window, a close request only as
    // chosen; Esc asks for the stop. Once it is gone input reaches the windows again.
    void swallowsInputWhileItLives() {
        struct Case {
            const char* name;
            InputGuard::CloseRequests close;
            bool stays_open;
        };
        const Case cases[] = {
            {"close requests pass", InputGuard::CloseRequests::Pass, false},
            {"close requests swallowed", InputGuard::CloseRequests::Swallow, true},
        };
        for (const Case& c : cases) {
            Window window;
            {
                InputGuard guard(c.close);
                window.Use();
                QVERIFY2(window.edit->text().isEmpty(), c.name);
                QVERIFY2(window.clicks == 0, c.name);
                QVERIFY2(window.top.isVisible() == c.stays_open, c.name);
                QVERIFY2(!guard.StopRequested(), c.name);
                // Other events still arrive: the program goes on drawing and changing its
                // controls.
                window.edit->setText(QStringLiteral("set"));
                QVERIFY2(window.edit->text() == QStringLiteral("set"), c.name);
                QTest::keyClick(window.edit, Qt::Key_Escape);
                QVERIFY2(guard.StopRequested(), c.name);
                QVERIFY2(window.edit->text() == QStringLiteral("set"), c.name);
            }
            window.top.show();
            window.edit->clear();
            window.edit->setFocus();
            window.Use();
            QVERIFY2(window.edit->text() == QStringLiteral("ab"), c.name);
            QVERIFY2(window.clicks > 0, c.name);
            QVERIFY2(!window.top.isVisible(), c.name);
        }
    }

    // Guards nest: the inner one going leaves the outer one swallowing, each with its own
    // stop request.
    void nestedGuardsEachKeepTheirOwnStop() {
        Window window;
        InputGuard outer;
        {
            InputGuard inner(InputGuard::CloseRequests::Swallow);
            QTest::keyClick(window.edit, Qt::Key_Escape);
            QVERIFY(inner.StopRequested());
        }
        QVERIFY(!outer.StopRequested());
        QTest::keyClicks(window.edit, QStringLiteral("x"));
        QVERIFY(window.edit->text().isEmpty());
        QTest::keyClick(window.edit, Qt::Key_Escape);
        QVERIFY(outer.StopRequested());
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::InputGuardTest)
#include "InputGuard_test.moc"
