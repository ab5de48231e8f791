/*
 * Checks message boxes, questions and save dialogs in two ways. The real Qt dialogs are opened
 * modally, and a zero timer set beforehand inspects and answers them from inside their own event
 * loop. Elsewhere a recording object takes their place, notes the requests and hands out queued
 * answers. The interface language is shared by the whole process, so the first function sets it
 * and the table of message boxes ends in that same language.
 */
#include "app/Translations.h"
#include "support/gui/GuiTest.h"
#include "support/gui/RecordingDialogs.h"
#include "widgets/Dialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace tessaly {
namespace {

// What the box showed, copied while it was open, because the box is gone by the time the test
// compares. `found` stays false when no message box was up.
struct ShownBox {
    bool found = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList button_texts;
    QString default_text;
};

// Looks at the modal box once it is up, notes what it shows and presses `press`.
void InspectNextBox(ShownBox& shown, QMessageBox::StandardButton press) {
    // Must be called before the box is shown: showing it blocks the caller, and this timer then
    // fires inside the box's own event loop. `shown` is held by reference and has to outlive that
    // moment.
    QTimer::singleShot(0, [&shown, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        shown.found = true;
        shown.title = box->windowTitle();
        shown.text = box->text();
        shown.icon = box->icon();
        // Asks for the buttons in a fixed order, because their order on screen depends on the
        // platform's style. Buttons the box does not have come back as null and are skipped.
        for (QMessageBox::StandardButton b :
             {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel,
              QMessageBox::YesToAll, QMessageBox::NoToAll}) {
            if (QAbstractButton* button = box->button(b)) {
                shown.button_texts << button->text();
            }
        }
        if (box->defaultButton() != nullptr) {
            shown.default_text = box->defaultButton()->text();
        }
        // The click closes the box and lets the blocked call return. `press` has to be one of the
        // buttons the box was opened with.
        box->button(press)->click();
    });
}

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the other functions. questionsDefaultToYes relies on it, as it
    // expects a Japanese caption without choosing a language itself.
    void initTestCase() { QVERIFY(UseLanguage(Language::Japanese)); }

    // Qt's own button captions follow the interface's language.
    void realMessageBoxesShowTitleTextIconAndButtonsOfTheLanguage() {
        struct Case {
            const char* name;
            Language language;
            MessageKind kind;
            QMessageBox::StandardButtons buttons;
            QMessageBox::StandardButton press;
            QMessageBox::Icon want_icon;
            QStringList want_buttons; // in the order Yes, No, OK, Cancel, Yes to all, No to all
        };
        // The languages change in the middle and back again, which shows that captions follow the
        // latest choice and that nothing of the English set stays behind. The same kind appears
        // with different buttons, so icon and buttons are seen to be independent.
        const Case cases[] = {
            {"information",
             Language::Japanese,
             MessageKind::Information,
             QMessageBox::Ok,
             QMessageBox::Ok,
             QMessageBox::Information,
             {"OK"}},
            {"error",
             Language::Japanese,
             MessageKind::Error,
             QMessageBox::Ok,
             QMessageBox::Ok,
             QMessageBox::Critical,
             {"OK"}},
            {"warning",
             Language::Japanese,
             MessageKind::Warning,
             QMessageBox::Ok,
             QMessageBox::Ok,
             QMessageBox::Warning,
             {"OK"}},
            {"confirmation, no",
             Language::Japanese,
             MessageKind::Confirmation,
             QMessageBox::Yes | QMessageBox::No,
             QMessageBox::No,
             QMessageBox::Question,
             {"はい(&Y)", "いいえ(&N)"}},
            {"information, yes",
             Language::Japanese,
             MessageKind::Information,
             QMessageBox::Yes | QMessageBox::No,
             QMessageBox::Yes,
             QMessageBox::Information,
             {"はい(&Y)", "いいえ(&N)"}},
            {"three buttons, cancel",
             Language::Japanese,
             MessageKind::Confirmation,
             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
             QMessageBox::Cancel,
             QMessageBox::Question,
             {"はい(&Y)", "いいえ(&N)", "キャンセル"}},
            {"English, information",
             Language::English,
             MessageKind::Information,
             QMessageBox::Ok,
             QMessageBox::Ok,
             QMessageBox::Information,
             {"OK"}},
            {"English, yes or no",
             Language::English,
             MessageKind::Confirmation,
             QMessageBox::Yes | QMessageBox::No,
             QMessageBox::Yes,
             QMessageBox::Question,
             {"&Yes", "&No"}},
            {"English, three buttons, cancel",
             Language::English,
             MessageKind::Information,
             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
             QMessageBox::Cancel,
             QMessageBox::Information,
             {"&Yes", "&No", "Cancel"}},
            {"Japanese again after English",
             Language::Japanese,
             MessageKind::Confirmation,
             QMessageBox::Yes | QMessageBox::No,
             QMessageBox::No,
             QMessageBox::Question,
             {"はい(&Y)", "いいえ(&N)"}},
            {"five buttons, yes to all",
             Language::Japanese,
             MessageKind::Information,
             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::YesToAll |
                 QMessageBox::NoToAll,
             QMessageBox::YesToAll,
             QMessageBox::Information,
             {"はい(&Y)", "いいえ(&N)", "キャンセル", "すべてはい", "すべていいえ"}},
            {"five buttons, no to all",
             Language::Japanese,
             MessageKind::Information,
             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::YesToAll |
                 QMessageBox::NoToAll,
             QMessageBox::NoToAll,
             QMessageBox::Information,
             {"はい(&Y)", "いいえ(&N)", "キャンセル", "すべてはい", "すべていいえ"}},
        };
        for (const Case& c : cases) {
            QVERIFY2(UseLanguage(c.language), c.name);
            // A fresh record for each case, so that `found` cannot be left over from the box
            // before.
            ShownBox shown;
            InspectNextBox(shown, c.press);
            // The line break is given as \n\r and must reach the box as a plain \n; the check on
            // the text below compares with that.
            const QMessageBox::StandardButton answer =
                ShowMessage(nullptr, c.kind, "一行目\n\r二行目", c.buttons);
            QVERIFY2(shown.found, c.name);
            QVERIFY2(answer == c.press, c.name);
            QVERIFY2(shown.title == "Tessaly Ver 1.30", c.name);
            QVERIFY2(shown.text == "一行目\n二行目", qPrintable(shown.text));
            QVERIFY2(shown.icon == c.want_icon, c.name);
            QVERIFY2(shown.button_texts == c.want_buttons,
                     qPrintable(shown.button_texts.join(',')));
        }
    }

    // Presses No although Yes is the default, so the answer is seen to come from the button
    // pressed, while the default is checked by its caption.
    void questionsDefaultToYes() {
        ShownBox shown;
        InspectNextBox(shown, QMessageBox::No);
        QCOMPARE(AskYesNo(nullptr, "続行しますか"), QMessageBox::No);
        QVERIFY(shown.found);
        QCOMPARE(shown.default_text, QString("はい(&Y)"));
    }

    // While a seam is in place no real dialog opens, so these calls return at once and need no
    // timer. The innermost seam gets the requests.
    void replacementSeamGetsEveryRequestAndNests() {
        test::RecordingDialogs outer;
        // Declared after the object it refers to, so it is destroyed first and the seam is gone
        // before the recorder is.
        ScopedDialogSeam use_outer(outer);
        ShowInformation(nullptr, "保存が終了しました");
        {
            test::RecordingDialogs inner;
            ScopedDialogSeam use_inner(inner);
            // Answers are queued ahead of the questions, and each question uses up one of them.
            inner.Answer(QMessageBox::No);
            QCOMPARE(AskYesNoCancel(nullptr, "a\n\rb"), QMessageBox::No);
            QCOMPARE(AskYesNo(nullptr, "c"), QMessageBox::Yes); // nothing queued: the default
            ShowError(nullptr, "e");
            QCOMPARE(inner.Requests().size(), 3);
            QCOMPARE(inner.Requests()[0].text, QString("a\nb"));
            QCOMPARE(inner.Requests()[0].buttons,
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            QCOMPARE(inner.Requests()[2].kind, MessageKind::Error);
            QCOMPARE(inner.Requests()[2].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
        // Still one request: the three made in the block went to the inner recorder alone. From
        // here on the outer one is in use again, as the save requests below show.
        QCOMPARE(outer.Requests().size(), 1);
        QCOMPARE(outer.Requests()[0].kind, MessageKind::Information);
        QCOMPARE(outer.Requests()[0].text, QString("保存が終了しました"));

        outer.AnswerSave("/tmp/x.AVI");
        QCOMPARE(AskSaveFileName(nullptr, "", "/tmp/a.AVI", "AVIファイル (*.AVI)"),
                 std::optional<QString>("/tmp/x.AVI"));
        // The one queued name has been used, so this second request gets an empty optional, as if
        // the dialog had been cancelled. It is recorded all the same, hence two save requests.
        QCOMPARE(AskSaveFileName(nullptr, "", "/tmp/a.AVI", "AVIファイル (*.AVI)"),
                 std::optional<QString>());
        QCOMPARE(outer.SaveRequests().size(), 2);
        QCOMPARE(outer.SaveRequests()[0].initial_path, QString("/tmp/a.AVI"));

        // The filter chosen comes with the name; the first of the request's when none is given.
        outer.AnswerSave("/tmp/y", "GIF (*.GIF)");
        outer.AnswerSave("/tmp/z");
        const QString filters = "AVI (*.AVI);;GIF (*.GIF)";
        const std::optional<SaveFileAnswer> chosen =
            AskSaveFile(nullptr, "", "/tmp/a.AVI", filters);
        QVERIFY(chosen.has_value());
        QCOMPARE(chosen->file_name, QString("/tmp/y"));
        QCOMPARE(chosen->filter, QString("GIF (*.GIF)"));
        QCOMPARE(AskSaveFile(nullptr, "", "/tmp/a.AVI", filters)->filter, QString("AVI (*.AVI)"));
    }

    // Only the first pattern in the brackets counts, so "(*.GIF *.gif)" gives ".GIF". A bare star
    // names no extension, and neither does a filter without brackets; both give an empty string.
    void filterExtensionIsTheFirstPatterns() {
        struct Case {
            const char* filter;
            const char* want;
        };
        const Case cases[] = {
            {"AVIファイル (*.AVI)", ".AVI"},
            {"GIF (*.GIF *.gif)", ".GIF"},
            {"連番PNGファイル (*.PNG)", ".PNG"},
            {"All files (*)", ""},
            {"no pattern", ""},
        };
        for (const Case& c : cases) {
            QCOMPARE(FilterExtension(QString::fromUtf8(c.filter)), QString(c.want));
        }
    }

    // The real save dialog: picking another type gives the proposed name that type's
    // extension, and the answer tells the type picked.
    void realSaveDialogFollowsTheChosenType() {
        // A new, empty folder, so that no existing file can bring up a question about overwriting.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString filters = QString::fromUtf8("AVIファイル (*.AVI);;GIFファイル (*.GIF)");
        QString shown_name;
        QString changed_name;
        // Runs while AskSaveFile below is blocked in the dialog. It fills the two names by
        // reference, and they are compared after the call has returned.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            // These are the object names inside Qt's own file dialog. A native dialog of the
            // platform has no such children; then the dialog is rejected, so that the test fails
            // instead of waiting for ever.
            auto* name_box = dialog->findChild<QLineEdit*>("fileNameEdit");
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            if (name_box == nullptr || types == nullptr) {
                dialog->reject();
                return;
            }
            shown_name = name_box->text();
            types->setCurrentIndex(1);
            // setCurrentIndex does not emit activated, which Qt keeps for choices made by the
            // user, so it is emitted by hand. The name is read again right after it, as the new
            // extension is put in during this call.
            emit types->activated(1); // as a pick by the user
            changed_name = name_box->text();
            // accept is protected in QFileDialog, but as a slot it can be called by name.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const std::optional<SaveFileAnswer> answer =
            AskSaveFile(nullptr, "", folder.path() + "/clip.AVI", filters);
        QCOMPARE(shown_name, QString("clip.AVI"));
        QCOMPARE(changed_name, QString("clip.GIF"));
        QVERIFY(answer.has_value());
        // Both halves of the answer must follow the new choice: the path ends in .GIF although
        // .AVI was proposed, and the filter is the whole text of the second entry.
        QCOMPARE(answer->file_name, folder.path() + "/clip.GIF");
        QCOMPARE(answer->filter, QString::fromUtf8("GIFファイル (*.GIF)"));
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::DialogsTest)
#include "Dialogs_test.moc"
