/*
 * Runs a TModalForm through exec() and closes it in several ways, to check that FormCloseQuery()
 * decides whether it closes and that FormClose() runs once when it does. CountingForm counts both
 * handlers and can refuse or throw, and ExecAndClose() does the closing from inside the modal
 * loop. Exceptions from the handlers are expected as dialogs, which RecordingDialogs collects.
 */
#include "support/gui/GuiTest.h"
#include "support/gui/RecordingDialogs.h"
#include "widgets/ModalForm.h"

#include <QTimer>
#include <functional>
#include <stdexcept>

namespace tessaly {
namespace {

// The flags are set from outside and may change while the form is up. Both handlers count before
// they throw, so a failed call is counted too.
class CountingForm : public TModalForm {
public:
    bool may_close = true;
    bool query_throws = false;
    bool close_throws = false;
    int queries = 0;
    int closings = 0;

protected:
    bool FormCloseQuery() override {
        ++queries;
        if (query_throws) {
            throw std::runtime_error("query failed");
        }
        return may_close;
    }
    void FormClose() override {
        ++closings;
        if (close_throws) {
            throw std::runtime_error("close failed");
        }
    }
};

// Shows the form modally and closes it the given way once it is up; the exec() result, or -1
// when the form was still open after the attempt (it is then closed by force).
int ExecAndClose(CountingForm& form, const std::function<void(CountingForm&)>& how,
                 bool& stayed_open) {
    stayed_open = false;
    // exec() blocks until the form closes, so the attempt is queued first and runs once the modal
    // event loop has started. The captured references stay valid because exec() returns before
    // this function does.
    QTimer::singleShot(0, [&] {
        how(form);
        // Still visible means the attempt was refused. The form is then made willing to close, or
        // exec() would never return; stayed_open is what tells the caller of the refusal.
        if (form.isVisible()) {
            stayed_open = true;
            form.may_close = true;
            form.query_throws = false;
            form.reject();
        }
    });
    return form.exec();
}

} // namespace

class ModalFormTest : public QObject {
    Q_OBJECT

private slots:
    void everyWayOfClosingPassesTheHandlersOnce() {
        struct Case {
            const char* name;
            std::function<void(CountingForm&)> how;
            int want_result;
        };
        const Case cases[] = {
            {"Esc", [](CountingForm& f) { QTest::keyClick(&f, Qt::Key_Escape); },
             QDialog::Rejected},
            {"close box", [](CountingForm& f) { f.close(); }, QDialog::Rejected},
            {"accept (an OK button)", [](CountingForm& f) { f.accept(); }, QDialog::Accepted},
            {"reject", [](CountingForm& f) { f.reject(); }, QDialog::Rejected},
        };
        for (const Case& c : cases) {
            CountingForm form;
            bool stayed_open = false;
            QVERIFY2(ExecAndClose(form, c.how, stayed_open) == c.want_result, c.name);
            QVERIFY2(!stayed_open, c.name);
            // QDialog handles a close event by calling reject(), so one closing can pass through
            // several of its methods; the handlers must still run just once.
            QVERIFY2(form.queries == 1, c.name);
            QVERIFY2(form.closings == 1, c.name);
            QVERIFY2(!form.isVisible(), c.name);
        }
    }

    void aFormThatMayNotCloseStaysOpenWhicheverWay() {
        const std::function<void(CountingForm&)> ways[] = {
            [](CountingForm& f) { QTest::keyClick(&f, Qt::Key_Escape); },
            [](CountingForm& f) { f.close(); },
            [](CountingForm& f) { f.accept(); },
        };
        for (const auto& way : ways) {
            CountingForm form;
            form.may_close = false;
            bool stayed_open = false;
            ExecAndClose(form, way, stayed_open);
            QVERIFY(stayed_open);
            // The refused attempt ran no closing handler; the forced close afterwards did.
            QCOMPARE(form.queries, 2);
            QCOMPARE(form.closings, 1);
        }
    }

    void handlerErrorsAreShown() {
        test::RecordingDialogs dialogs;
        // While this lives, dialogs go to the recorder, and no real message box stops the test to
        // wait for a user.
        ScopedDialogSeam use(dialogs);
        {
            CountingForm form;
            form.query_throws = true;
            bool stayed_open = false;
            ExecAndClose(
                form, [](CountingForm& f) { f.close(); }, stayed_open);
            // A query that throws counts as a refusal: the form stays open until the helper forces
            // it shut.
            QVERIFY(stayed_open);
        }
        {
            CountingForm form;
            form.close_throws = true;
            bool stayed_open = false;
            ExecAndClose(
                form, [](CountingForm& f) { f.close(); }, stayed_open);
            // An exception from FormClose() comes too late to keep the form open; it is only
            // shown.
            QVERIFY(!stayed_open);
        }
        // One dialog for each form, in order. The forced close of the first form adds none, as
        // query_throws is off by then.
        QCOMPARE(dialogs.Requests().size(), 2);
        QCOMPARE(dialogs.Requests()[0].text, QString("query failed"));
        QCOMPARE(dialogs.Requests()[1].text, QString("close failed"));
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::ModalFormTest)
#include "ModalForm_test.moc"
