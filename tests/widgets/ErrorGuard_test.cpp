/*
 * Checks that exceptions thrown inside guarded code end as error boxes and do not reach the
 * caller. One test passes bodies straight to RunGuarded, the other wraps slots in Guarded and
 * throws through a real button's signal. A ScopedDialogSeam puts a RecordingDialogs in place
 * first, so the boxes can be read back as requests.
 */
#include "base/Error.h"
#include "support/gui/GuiTest.h"
#include "support/gui/RecordingDialogs.h"
#include "widgets/ErrorGuard.h"

#include <QPushButton>
#include <stdexcept>

namespace tessaly {

class ErrorGuardTest : public QObject {
    Q_OBJECT

private slots:
    // The result is true just for the body that ends normally. A thrown int carries no text, so a
    // fixed message is expected; "a\n\rb" must arrive as "a\nb".
    void exceptionsBecomeErrorBoxes() {
        struct Case {
            const char* name;
            void (*body)();
            bool want_ok;
            QString want_text; // empty: no box
        };
        const Case cases[] = {
            {"normal end", [] {}, true, ""},
            {"core error", [] { throw Error("FIXA.ALD: エントリ 3 がファイルの外です"); }, false,
             "FIXA.ALD: エントリ 3 がファイルの外です"},
            {"standard exception", [] { throw std::runtime_error("disk full"); }, false,
             "disk full"},
            {"two lines", [] { throw std::runtime_error("a\n\rb"); }, false, "a\nb"},
            {"not an exception class", [] { throw 42; }, false, "予期しないエラーが発生しました。"},
        };
        for (const Case& c : cases) {
            // A fresh recorder for each case keeps the request count at zero or one.
            test::RecordingDialogs dialogs;
            ScopedDialogSeam use(dialogs);
            QWidget parent;
            QVERIFY2(RunGuarded(&parent, c.body) == c.want_ok, c.name);
            if (c.want_text.isEmpty()) {
                QVERIFY2(dialogs.Requests().isEmpty(), c.name);
                continue;
            }
            QVERIFY2(dialogs.Requests().size() == 1, c.name);
            QCOMPARE(dialogs.Requests()[0].kind, MessageKind::Error);
            QCOMPARE(dialogs.Requests()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(dialogs.Requests()[0].parent, &parent);
            QCOMPARE(dialogs.Requests()[0].text, c.want_text);
        }
    }

    void guardedSlotStopsTheExceptionAtTheSignal() {
        test::RecordingDialogs dialogs;
        ScopedDialogSeam use(dialogs);
        QPushButton button;
        int runs = 0;
        QObject::connect(&button, &QPushButton::clicked, &button, Guarded(&button, [&runs](bool) {
            ++runs;
            throw Error("x.DAT: 読めません");
        }));
        // A body that takes none of the signal's arguments.
        int plain_runs = 0;
        QObject::connect(&button, &QPushButton::clicked, &button, Guarded(&button, [&plain_runs] {
            ++plain_runs;
            throw std::runtime_error("plain");
        }));
        button.click();
        button.click();
        QCOMPARE(runs, 2);
        QCOMPARE(plain_runs, 2);
        QCOMPARE(dialogs.Requests().size(), 4);
        // Slots run in connection order, so two clicks record Error, plain, Error, plain; indexes
        // 2 and 3 belong to the second click.
        QCOMPARE(dialogs.Requests()[2].text, QString("x.DAT: 読めません"));
        QCOMPARE(dialogs.Requests()[3].text, QString("plain"));
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::ErrorGuardTest)
#include "ErrorGuard_test.moc"
