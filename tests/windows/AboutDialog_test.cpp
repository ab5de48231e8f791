/*
 * Checks the version dialog: its designed texts, fonts and places, labels wide enough for their
 * text, the ways to close it, and the second dialog it opens. ShowVersion and the demo button's
 * click run a modal loop and return only when the dialog is closed. The tests therefore queue a
 * zero timer first, and its callback looks at the open dialog and closes it from inside that loop.
 */
#include "support/gui/GuiTest.h"
#include "ui_AboutDialog.h"
#include "widgets/ShellDemo.h"
#include "windows/AboutDialog.h"

#include <QTimer>
#include <functional>

namespace tessaly {

class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    void design() {
        TAboutBox about;
        auto& ui = about.Controls();
        QCOMPARE(about.windowTitle(), QString::fromUtf8("ﾊﾞｰｼﾞｮﾝ情報"));
        QCOMPARE(about.size(), QSize(301, 156));
        QCOMPARE(ui.SoftTitleLbl->text(), QString("Tessaly"));
        QCOMPARE(ui.SoftTitleLbl->font().pixelSize(), 24);
        QVERIFY(ui.SoftTitleLbl->font().bold());
        QCOMPARE(ui.VersionLbl->font().pixelSize(), 13);
        QVERIFY(!ui.CopyrightLbl->text().isEmpty());
        QVERIFY(!ui.ProgramIcon->pixmap().isNull());
        QCOMPARE(ui.ProgramIcon->geometry(), QRect(16, 24, 33, 33));
        QVERIFY(ui.OKButton->isDefault());
    }

    // Every text of the dialog is seen whole: a label is at least as wide as its text.
    void labelsShowTheirWholeText() {
        TAboutBox about;
        auto& ui = about.Controls();
        // Must be queued before ShowVersion: the callback runs in the dialog's loop, and without
        // it the call would not return.
        QTimer::singleShot(0, [&] { about.reject(); });
        about.ShowVersion("Ver.1.50");
        const QLabel* labels[] = {ui.SoftTitleLbl, ui.VersionLbl, ui.CopyrightLbl};
        for (const QLabel* label : labels) {
            // Measured with the label's own font, since the title and the version differ in size.
            const int text_width = label->fontMetrics().horizontalAdvance(label->text());
            QVERIFY2(label->width() >= text_width, qPrintable(label->objectName()));
            QVERIFY2(ui.Panel1->rect().contains(label->geometry()),
                     qPrintable(label->objectName()));
        }
        // Design positions stay.
        QCOMPARE(ui.CopyrightLbl->pos(), QPoint(208, 72));
        QCOMPARE(ui.VersionLbl->pos(), QPoint(128, 56));
    }

    void showVersionAndEveryWayOfClosing() {
        struct Case {
            const char* name;
            std::function<void(TAboutBox&)> close;
        };
        const Case cases[] = {
            {"Enter", [](TAboutBox& box) { QTest::keyClick(&box, Qt::Key_Return); }},
            {"OK", [](TAboutBox& box) { box.Controls().OKButton->click(); }},
            {"close box", [](TAboutBox& box) { box.close(); }},
        };
        for (const Case& c : cases) {
            TAboutBox about;
            QString shown;
            bool modal = false;
            QTimer::singleShot(0, [&] {
                // Read while the dialog is open; once ShowVersion has returned, the dialog is no
                // longer the active modal widget.
                modal = QApplication::activeModalWidget() == &about;
                shown = about.Controls().VersionLbl->text();
                c.close(about);
            });
            about.ShowVersion("Ver.9.99");
            QVERIFY2(modal, c.name);
            QVERIFY2(shown == "Ver.9.99", c.name);
            // The dialog is hidden, not destroyed, so its label can still be read below.
            QVERIFY2(!about.isVisible(), c.name);
            // The label keeps the last text set.
            QVERIFY2(about.Controls().VersionLbl->text() == "Ver.9.99", c.name);
        }
    }

    void shellDemoOpensOverTheDialog() {
        TAboutBox about;
        TShellDemoDialog* demo = nullptr;
        QTimer::singleShot(0, [&] {
            // The cast gives null when the modal dialog is of another class, and the check after
            // the click then fails.
            demo = qobject_cast<TShellDemoDialog*>(QApplication::activeModalWidget());
            if (demo)
                demo->reject();
        });
        about.Controls().ShellDemoBtn->click();
        QVERIFY(demo != nullptr);
        QVERIFY(!about.Controls().OKButton->geometry().intersects(
            about.Controls().ShellDemoBtn->geometry()));
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::AboutBoxTest)
#include "AboutDialog_test.moc"
