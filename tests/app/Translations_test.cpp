/*
 * Checks that the interface language is chosen from the setting and the locale as expected, and
 * that choosing it changes what is shown. Two tests run tables of cases through the choice itself;
 * the others switch the language, read texts back from Qt, widgets and exceptions, and look for
 * Japanese script in them. The program's source texts are Japanese, so script found under English
 * means an untranslated text, while none found under Japanese means the walk missed the texts.
 * Language, environment and settings file are shared by the whole process, so they are put back
 * after each test.
 */
#include "app/Translations.h"
#include "settings/Settings.h"
#include "support/TestData.h"
#include "support/gui/GuiTest.h"
#include "support/gui/MainWindowHarness.h"
#include "ui_MainWindow.h"
#include "widgets/Dialogs.h"
#include "widgets/FolderBrowseDialog.h"
#include "widgets/ShellContextMenu.h"
#include "widgets/TabList.h"
#include "windows/AboutDialog.h"
#include "windows/AnimationWindow.h"
#include "windows/MainWindow.h"
#include "windows/ViewerWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// Returns a string literal, so the pointer stays valid for test messages. The result also names
// the output folder of each language's run, so the two names must differ.
const char* NameOf(Language language) {
    return language == Language::Japanese ? "Japanese" : "English";
}

// Japanese script: CJK symbols and punctuation, kana, kanji, and the full- and half-width forms
// (half-width katakana among them).
bool HasJapanese(const QString& text) {
    // Works on UTF-16 units, so a character outside the basic plane arrives as two surrogates
    // (0xD800 to 0xDFFF) and matches no range. One matching unit is enough: in "はい(&Y)" the first,
    // U+306F, already falls in 0x3000 to 0x30FF.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) ||
            (u >= 0xFF00 && u <= 0xFFEF)) {
            return true;
        }
    }
    return false;
}

// "object, what: text" for every text in Japanese script that the widget and its children show:
// titles, captions, hints, group titles, combo items, placeholders, actions and the headers of
// item views. The lines of item views are the user's data (file and entry names) and are left
// out.
QStringList JapaneseTextsOf(QWidget* root) {
    QStringList found;
    // Shared filter of the walk: text without Japanese script, empty text included, adds nothing,
    // so an empty result means a fully non-Japanese widget tree.
    const auto note = [&found](const QObject* where, const char* what, const QString& text) {
        if (HasJapanese(text)) {
            // The four values go into one arg() call, which substitutes them in a single pass; a
            // "%1" inside a widget's text is therefore left alone.
            found << QStringLiteral("%1 (%2), %3: %4")
                         .arg(where->objectName(), where->metaObject()->className(),
                              QString::fromLatin1(what), text);
        }
    };
    // findChildren() searches recursively but leaves out the root itself, which is why the root is
    // put in front; its window title would otherwise go unread.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        note(widget, "title", widget->windowTitle());
        note(widget, "tool tip", widget->toolTip());
        note(widget, "status tip", widget->statusTip());
        note(widget, "what's this", widget->whatsThis());
        note(widget, "caption", test::CaptionOf(widget));
        if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
            note(widget, "group title", group->title());
        }
        if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i) {
                note(widget, "item", combo->itemText(i));
            }
        }
        if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            note(widget, "placeholder", edit->placeholderText());
        }
        if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
            // A view may have no model yet, in which case there are no headers to read.
            if (const QAbstractItemModel* model = view->model()) {
                for (int column = 0; column < model->columnCount(); ++column) {
                    note(widget, "header",
                         model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
                }
            }
        }
        for (const QAction* action : widget->actions()) {
            note(action, "action", action->text());
            // QAction falls back to its text when no tool tip was set, so one untranslated action
            // can be listed twice. That does no harm, because callers only ask whether the list is
            // empty.
            note(action, "action tip", action->toolTip());
        }
    }
    return found;
}

// The texts of the dialog that the main window's output-folder button opens, read while it is
// up; it is cancelled then.
QStringList JapaneseTextsOfTheBrowseDialog(TMainForm& form) {
    QStringList found;
    bool seen = false;
    // Queued before the button handler is called: the dialog runs its own event loop inside that
    // call, and the zero timer fires there, while the dialog is the active modal widget. Queued
    // after the call, it would come too late, since the call returns only once the dialog is
    // closed.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) {
            return;
        }
        seen = true;
        found = JapaneseTextsOf(dialog);
        // Rejecting ends the dialog's event loop and lets the blocked button handler return, with
        // no folder chosen.
        if (auto* window = qobject_cast<QDialog*>(dialog)) {
            window->reject();
        }
    });
    form.ReferToFolderBtnClick();
    // An empty list would pass as "no Japanese text" under English, so a dialog that never
    // appeared is reported as an entry and fails that run.
    if (!seen) {
        return {QStringLiteral("the browse dialog did not open")};
    }
    return found;
}

// The captions of the folder list's context menu for a file, read while it is up.
QStringList JapaneseTextsOfTheContextMenu(const fs::path& folder, const QString& file) {
    QWidget window;
    window.resize(200, 200);
    TShellContextMenu menu;
    QStringList found;
    bool seen = false;
    QObject::connect(
        &menu, &TShellContextMenu::AboutToPopup, &menu,
        [&](QMenu* shown) {
            // The timer lets the signal's handler return before the menu is read and closed. The
            // menu is the timer's context object, so the lambda is dropped if the menu is
            // destroyed first, and its pointer is copied because the parameter is gone by then.
            QTimer::singleShot(0, shown, [&, shown] {
                seen = true;
                found = JapaneseTextsOf(shown);
                shown->close();
            });
        },
        Qt::SingleShotConnection);
    menu.Popup(&window, QString::fromStdString(folder.string()), QPoint(10, 10), {file});
    if (!seen) {
        return {QStringLiteral("the context menu did not open")};
    }
    return found;
}

// Texts of a message box with the buttons of the overwrite question (the window tests record
// the program's messages instead of showing them; tests/widgets/Dialogs_test.cpp shows them).
QStringList JapaneseTextsOfAQuestionBox() {
    // The box is never shown: its standard buttons get their captions when it is built. Title and
    // message hold no Japanese script, so only the buttons can add to the result.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tessaly"), QStringLiteral("question"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    return JapaneseTextsOf(&box);
}

// The messages of the main window that a user meets first: the count of an opened archive, an
// overwrite question, the end of extracting, a file that is no archive and an output folder that
// does not exist. Returns the texts shown, message boxes and status line.
QStringList MainWindowMessages(test::MainWindowHarness& window, const fs::path& output) {
    QStringList texts;
    // The position in FileNames is used as the row in the file view, so both must be in the same
    // order. A missing name would give -1, which selects no row.
    const int line = window.form->FileNames.indexOf(QStringLiteral("FIXA.ALD"));
    window.ui().FileView->setCurrentRow(line);
    window.form->OpenFileBtnClick();
    texts << window.ui().StatusPnl1->text();
    window.SelectLines({0});
    // The order matters: the first click needs an output folder without the extracted file, the
    // second needs the file that the first one wrote.
    window.ui().UnAldBtn->click(); // writes the file
    window.ui().UnAldBtn->click(); // asks before replacing it
    texts << window.ui().StatusPnl1->text();
    window.ui().InnerListBox->setCurrentRow(1);
    window.form->InnerListBoxClick();
    texts << window.ui().StatusPnl1->text();
    // Comes after both extractions because it deletes their results along with the folder; the
    // caller must hand over a folder that nothing else needs afterwards.
    fs::remove_all(output);
    window.ui().UnAldBtn->click(); // the output folder is gone
    const int not_archive = window.form->FileNames.indexOf(QStringLiteral("NOTES.DAT"));
    window.ui().FileView->setCurrentRow(not_archive);
    window.form->OpenFileBtnClick();
    // The recorded requests are read once at the end, so their texts follow the status lines in
    // the result instead of standing in the order of the user's steps.
    for (const MessageRequest& request : window.dialogs.Requests()) {
        texts << request.text;
    }
    return texts;
}

} // namespace

// Qt Test runs the private slots as test functions in the order of declaration, except cleanup(),
// which it calls after each of them.
class TranslationsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs even when a test stopped early at a failed check, so the next one starts with a
    // Japanese environment, no settings file and the Japanese interface whatever the last one left
    // behind.
    void cleanup() {
        ::setenv("LANGUAGE", "ja", 1);
        QFile::remove(test::ProgramSettingsFile());
        UseLanguage(Language::Japanese);
    }

    // Passes setting and locale as arguments, so the real environment plays no part. The setting
    // wins if it is a known language; then come LANGUAGE, LC_ALL, LC_MESSAGES and LANG, the order
    // of the fields in the braces.
    void languageFromTheSettingAndTheLocale() {
        struct Case {
            const char* name;
            const char* setting;
            LocaleVariables locale;
            Language want;
        };
        // LANGUAGE is a list whose first known entry decides: "fr:ja_JP:en" skips "fr" and gives
        // Japanese, although "en" follows. "fr:de" holds no known entry, so LANG decides. The
        // other variables behave differently: LC_ALL set to "C" means English and ends the search,
        // even with Japanese values after it.
        const Case cases[] = {
            {"nothing set", "", {}, Language::English},
            {"Japanese LANG", "", {"", "", "", "ja_JP.UTF-8"}, Language::Japanese},
            {"bare ja", "", {"", "", "", "ja"}, Language::Japanese},
            {"English LANG", "", {"", "", "", "en_US.UTF-8"}, Language::English},
            {"German LANG", "", {"", "", "", "de_DE.UTF-8"}, Language::English},
            {"C locale", "", {"", "", "", "C"}, Language::English},
            {"C.UTF-8", "", {"", "", "", "C.UTF-8"}, Language::English},
            {"POSIX", "", {"", "", "", "POSIX"}, Language::English},
            {"a code that only starts like ja", "", {"", "", "", "jam_JM"}, Language::English},
            {"LC_ALL over LANG", "", {"", "ja_JP.UTF-8", "", "en_US.UTF-8"}, Language::Japanese},
            {"LC_ALL English over Japanese LANG",
             "",
             {"", "en_GB.UTF-8", "", "ja_JP.UTF-8"},
             Language::English},
            {"LC_MESSAGES over LANG", "", {"", "", "ja_JP.eucJP", "en_US"}, Language::Japanese},
            {"LC_ALL over LC_MESSAGES", "", {"", "C", "ja_JP", "ja_JP"}, Language::English},
            {"LANGUAGE over everything", "", {"ja", "en_US", "en_US", "en_US"}, Language::Japanese},
            {"LANGUAGE English", "", {"en_GB:ja", "", "", "ja_JP.UTF-8"}, Language::English},
            {"first known language of LANGUAGE",
             "",
             {"fr:ja_JP:en", "", "", "en_US"},
             Language::Japanese},
            {"LANGUAGE of unknown languages only",
             "",
             {"fr:de", "", "", "ja_JP"},
             Language::Japanese},
            {"empty entries of LANGUAGE", "", {"::en", "", "", "ja_JP"}, Language::English},
            {"setting ja", "ja", {"en", "en_US", "en_US", "en_US"}, Language::Japanese},
            {"setting en", "en", {"ja", "ja_JP", "ja_JP", "ja_JP"}, Language::English},
            {"unknown setting", "fr", {"", "", "", "ja_JP.UTF-8"}, Language::Japanese},
        };
        for (const Case& c : cases) {
            QVERIFY2(ChooseLanguage(c.setting, c.locale) == c.want, c.name);
        }
    }

    // The program's own choice reads the "Language" key of the settings and the environment.
    void theProgramReadsTheSettingsKeyAndTheEnvironment() {
        struct Case {
            const char* name;
            const char* stored; // nullptr: no key
            const char* language_variable;
            const char* want_setting;
            Language want;
        };
        // " EN " shows that the stored value is trimmed and lower-cased. "de" comes back unchanged
        // from loading and is passed over only when the language is chosen, where the locale "en"
        // then decides.
        const Case cases[] = {
            {"no key, Japanese locale", nullptr, "ja", "", Language::Japanese},
            {"no key, English locale", nullptr, "en", "", Language::English},
            {"en over a Japanese locale", "en", "ja", "en", Language::English},
            {"ja over an English locale", "ja", "en", "ja", Language::Japanese},
            {"written loosely", " EN ", "ja", "en", Language::English},
            {"an unknown value", "de", "en", "de", Language::English},
        };
        for (const Case& c : cases) {
            {
                // The inner scope closes this QSettings object before the program's code reads the
                // file. clear() drops the key of the previous row, which a row without a key would
                // otherwise inherit, and sync() writes the result out.
                QSettings settings(test::ProgramSettingsFile(), QSettings::IniFormat);
                settings.clear();
                if (c.stored != nullptr) {
                    settings.setValue("Setup/Language", QString::fromUtf8(c.stored));
                }
                settings.sync();
            }
            ::setenv("LANGUAGE", c.language_variable, 1);
            QVERIFY2(LoadLanguageSetting() == c.want_setting, c.name);
            QVERIFY2(ChooseLanguage() == c.want, c.name);
        }
    }

    // Switching languages replaces the program's texts and Qt's own; the program's English is
    // built in.
    void useLanguageSwitchesTheProgramsAndQtsTexts() {
        struct Case {
            Language language;
            bool program_translated;
            QString yes;
        };
        // English comes again after Japanese, so the table also covers switching back, which must
        // replace the Japanese texts of Qt and bring back the program's translation.
        const Case cases[] = {
            {Language::English, true, "&Yes"},
            {Language::Japanese, false, QString::fromUtf8("はい(&Y)")},
            {Language::English, true, "&Yes"},
        };
        // The Japanese source text is itself the lookup key, and translate() returns the key when
        // no translator knows it. Under Japanese the text shown is therefore expected to equal
        // this string.
        const char* source = "フォルダーの参照";
        for (const Case& c : cases) {
            QVERIFY2(UseLanguage(c.language), NameOf(c.language));
            const QString shown = QCoreApplication::translate("tessaly::TBrowseDialog", source);
            QVERIFY2((shown != QString::fromUtf8(source)) == c.program_translated,
                     qPrintable(shown));
            // A text that merely differs from the source is not enough: under English it must also
            // be free of Japanese script.
            QVERIFY2(HasJapanese(shown) != c.program_translated, qPrintable(shown));
            // A new box for each case, because the captions are fetched when the buttons are
            // created.
            QMessageBox box(QMessageBox::Question, "t", "x", QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(box.button(QMessageBox::Yes)->text(), c.yes);
        }
    }

    // Under English no window shows Japanese script; under Japanese the same walk finds the
    // design's texts in each, so it does look at them.
    void everyWindowFollowsTheLanguage() {
        test::TempDir folder;
        test::TempDir output;
        fs::copy_file(test::FixturePath("archives/FIXA.ALD"), folder.path() / "FIXA.ALD");
        test::WriteFileBytes(folder.path() / "NOTES.DAT", std::vector<std::uint8_t>(512, 0));
        // Windows are built inside the loop, after the switch, so each takes its texts in the
        // language under test.
        for (const Language language : {Language::English, Language::Japanese}) {
            QVERIFY(UseLanguage(language));
            const bool english = language == Language::English;
            struct Window {
                const char* name;
                std::function<QStringList()> japanese_texts;
            };
            // One folder per language: the messages step deletes its folder, and its first
            // extraction must not meet a file left by the other run.
            const fs::path output_folder = output.path() / NameOf(language);
            fs::create_directories(output_folder);
            test::MainWindowHarness main_window(test::ToQString(folder.path()),
                                                test::ToQString(output_folder));
            // The entries are functions so that each window is built only when its turn comes. The
            // messages step stands last because it opens an archive in the shared main window and
            // removes the output folder, which would change what the earlier entries see.
            const Window windows[] = {
                {"main window", [&] { return JapaneseTextsOf(main_window.form.get()); }},
                {"viewer",
                 [] {
                     TViewerForm viewer;
                     return JapaneseTextsOf(&viewer);
                 }},
                {"animation window",
                 [] {
                     TAnimationForm animation;
                     return JapaneseTextsOf(&animation);
                 }},
                {"about box",
                 [] {
                     TAboutBox about;
                     return JapaneseTextsOf(&about);
                 }},
                {"browse dialog",
                 [&] { return JapaneseTextsOfTheBrowseDialog(*main_window.form); }},
                {"context menu",
                 [&] { return JapaneseTextsOfTheContextMenu(folder.path(), "FIXA.ALD"); }},
                {"message box buttons", [] { return JapaneseTextsOfAQuestionBox(); }},
                {"main window's messages",
                 [&] {
                     QStringList found;
                     for (const QString& text : MainWindowMessages(main_window, output_folder)) {
                         // Empty texts count as findings too, so under English a step that left
                         // the status line blank fails instead of passing as free of Japanese.
                         if (text.isEmpty() || HasJapanese(text)) {
                             found << text;
                         }
                     }
                     return found;
                 }},
            };
            for (const Window& window : windows) {
                const QStringList found = window.japanese_texts();
                const QString where = QStringLiteral("%1 under %2: %3")
                                          .arg(window.name, NameOf(language), found.join(" | "));
                // One check for both directions: English needs an empty list, Japanese at least
                // one finding. Each window is judged separately, so one that is skipped by the
                // walk cannot hide behind another.
                QVERIFY2(found.isEmpty() == english, qPrintable(where));
            }
        }
    }

    // The errors of the tab list carry their message in the interface's language.
    void listErrorsFollowTheLanguage() {
        for (const Language language : {Language::English, Language::Japanese}) {
            QVERIFY(UseLanguage(language));
            try {
                // 2 to the 40th, about 1.1 million million pixels, is far beyond 32 bits and must
                // be refused. The shift is done on a 64-bit value because a plain int could not
                // hold it.
                PixelsToDialogUnits(std::int64_t{1} << 40, 1);
                QFAIL("no error");
            } catch (const ListError& error) {
                const QString text = QString::fromUtf8(error.what());
                QVERIFY2(HasJapanese(text) == (language == Language::Japanese), error.what());
                // The expected start is looked up at run time in the current language, so the same
                // line serves both runs. Only the beginning is compared, which leaves room for
                // details after the message.
                QVERIFY2(text.startsWith(QCoreApplication::translate("tessaly::TTabListBox",
                                                                     kTabValueOutOfRange)),
                         error.what());
            }
        }
    }
};

} // namespace tessaly

// The moc output is included below because the Q_OBJECT class is defined in this source file
// rather than in a header, and its meta-object code needs to see the full class.
TESSALY_GUI_TEST_MAIN(tessaly::TranslationsTest)
#include "Translations_test.moc"
