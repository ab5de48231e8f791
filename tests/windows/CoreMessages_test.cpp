/*
 * Checks the wording of core errors in Japanese and English. Tables pair an Error or an errno
 * value with the wanted text, and a loop switches the language before asking for the texts, so the
 * order of those two steps matters. The last test throws through RunGuarded and reads the boxes
 * back from a recorder. The chosen language and the installed exception text are state that
 * outlives a test, so the tests set what they depend on themselves.
 */
#include "app/Translations.h"
#include "base/Error.h"
#include "support/gui/GuiTest.h"
#include "support/gui/RecordingDialogs.h"
#include "widgets/ErrorGuard.h"
#include "windows/CoreMessages.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tessaly {

class CoreMessagesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt runs this once, after the last test function. The language loops end on English, so
    // without this the process would finish with English still chosen.
    void cleanupTestCase() { UseLanguage(Language::Japanese); }

    // Each kind of core error in both languages, with the file on its own line and the entry
    // from the error's fields; the English reason, which the command line prints, shows only
    // for an error of no kind of its own.
    void eachKindIsTextOfTheWindowsLanguage() {
        struct Case {
            const char* name;
            Error error;
            const char* japanese;
            const char* english;
        };
        // The part after the colon comes from the errno value where there is one; without it the
        // kind picks a fixed reason, as the two CannotOpen rows show. What WithNumbers means
        // depends on the kind: (40000, 30) is a width and a height, while (256, 5) is a colour
        // limit and a frame. A frame of 0 stands for no frame, so (16, 0) gives the sentence about
        // the whole picture. An entry is reworded too: "entry 3" becomes "File 3".
        const Case cases[] = {
            {"open, errno",
             Error(ErrorKind::CannotOpen, "cannot open: x", "/d/A.ALD").WithSystemError(ENOENT),
             "/d/A.ALD\n開けません: ファイルまたはフォルダがありません",
             "/d/A.ALD\nCannot open: No such file or folder"},
            {"open, no errno", Error(ErrorKind::CannotOpen, "cannot open: x", "/d/A.ALD"),
             "/d/A.ALD\n開けません: 通常のファイルではありません",
             "/d/A.ALD\nCannot open: not a regular file"},
            {"read, errno",
             Error(ErrorKind::CannotRead, "cannot read: x", "A.ALD").WithSystemError(EIO),
             "A.ALD\n読み込めません: 入出力エラーが発生しました",
             "A.ALD\nCannot read: Input/output error"},
            {"read, changed", Error(ErrorKind::CannotRead, "cannot read: x", "A.ALD"),
             "A.ALD\n読み込めません: 読み込み中にファイルが変わりました",
             "A.ALD\nCannot read: the file changed while it was read"},
            {"write, errno",
             Error(ErrorKind::CannotWrite, "cannot create: x", "/o/A.BMP").WithSystemError(EACCES),
             "/o/A.BMP\n書き込めません: アクセスが拒否されました",
             "/o/A.BMP\nCannot write: Permission denied"},
            {"write, no space",
             Error(ErrorKind::CannotWrite, "cannot write: x", "/o/A.BMP").WithSystemError(ENOSPC),
             "/o/A.BMP\n書き込めません: ディスクの空き容量が足りません",
             "/o/A.BMP\nCannot write: No space left on the disk"},
            {"write, read-only",
             Error(ErrorKind::CannotWrite, "cannot write: x", "/o/A.BMP").WithSystemError(EROFS),
             "/o/A.BMP\n書き込めません: 読み取り専用のファイルシステムです",
             "/o/A.BMP\nCannot write: Read-only file system"},
            {"exists", Error(ErrorKind::OutputExists, "the file already exists", "/o/A.GIF"),
             "/o/A.GIF\nファイルがすでに存在するため、置き換えません",
             "/o/A.GIF\nThe file already exists; it is not replaced"},
            {"unsafe name",
             Error(ErrorKind::UnsafeName, "the name is refused", "GA.ALD", "entry 3 (../A.PMS)"),
             "GA.ALD\n3 番目のファイル (../A.PMS): 展開先フォルダの外を指す名前か、空の名前です",
             "GA.ALD\nFile 3 (../A.PMS): The name points outside the output folder, or is empty"},
            {"not an archive", Error(ErrorKind::NotAnArchive, "not an archive", "A.TXT"),
             "A.TXT\n対応形式の書庫ではありません", "A.TXT\nNot an archive of a supported kind"},
            {"damaged archive, entry without name",
             Error(ErrorKind::ArchiveDamaged, "the header is cut short", "CUT.ALD", "entry 3"),
             "CUT.ALD\n3 番目のファイル: 書庫が壊れています",
             "CUT.ALD\nFile 3: The archive is damaged"},
            {"not a picture", Error(ErrorKind::NotAPicture, "not a BMP file"),
             "対応形式の画像ではありません", "Not a picture of a supported kind"},
            {"damaged picture",
             Error(ErrorKind::PictureDamaged, "damaged QNT file", "GA.ALD", "entry 1 (A.QNT)"),
             "GA.ALD\n1 番目のファイル (A.QNT): 画像データが壊れているか、途中で終わっています",
             "GA.ALD\nFile 1 (A.QNT): The picture data is damaged or ends early"},
            {"unsupported picture", Error(ErrorKind::PictureUnsupported, "unsupported QNT file"),
             "対応していない種類の画像です", "This kind of picture is not supported"},
            {"too large", Error(ErrorKind::PictureTooLarge, "too large").WithNumbers(40000, 30),
             "画像が大きすぎます（40000 × 30 ピクセル）",
             "The picture is too large (40000 × 30 pixels)"},
            {"cannot convert", Error(ErrorKind::CannotConvert, "the position is negative"),
             "画像をこの形式に変換できません", "The picture cannot be converted to this format"},
            {"too many colours of a frame",
             Error(ErrorKind::TooManyColours, "frame 5 has more").WithNumbers(256, 5),
             "フレーム 5 の色数が、この形式に入る 256 色を超えています",
             "Frame 5 has more than the 256 colours this format holds"},
            {"too many colours", Error(ErrorKind::TooManyColours, "more").WithNumbers(16, 0),
             "色数が、この形式に入る 16 色を超えています",
             "The picture has more than the 16 colours this format holds"},
            {"output too large", Error(ErrorKind::OutputTooLarge, "exceeds 4 GiB", "/o/A.AVI"),
             "/o/A.AVI\nファイル形式の上限を超えるため書き込めません",
             "/o/A.AVI\nToo large for its file format; it cannot be written"},
            {"frames", Error(ErrorKind::FramesDoNotFit, "there are no frames to save", "/o/A.GIF"),
             "/o/A.GIF\n保存できるフレームがないか、フレームの大きさや色数が揃っていません",
             "/o/A.GIF\nThere are no frames to save, or the frames differ in size or colours"},
            {"plug-in", Error(ErrorKind::PlugInFailed, "the plug-in's header declares", "p.so"),
             "p.so\nプラグインが正しく動作しませんでした",
             "p.so\nThe plug-in did not work correctly"},
            {"manifest", Error(ErrorKind::ManifestInvalid, "not a manifest", "m.json"),
             "m.json\n展開記録が正しくありません", "m.json\nThe manifest cannot be used"},
            {"other keeps its reason", Error("SHA-256 is not available", "A.ALD", "set"),
             "A.ALD\nset: SHA-256 is not available", "A.ALD\nset: SHA-256 is not available"},
        };
        // The errors are built once, before the first switch, so one Error object has to yield
        // both texts. ErrorText must therefore look up the language when it is called.
        for (const Language language : {Language::Japanese, Language::English}) {
            QVERIFY(UseLanguage(language));
            for (const Case& c : cases) {
                const QString want =
                    QString::fromUtf8(language == Language::Japanese ? c.japanese : c.english);
                const QString got = ErrorText(c.error);
                // The row's name goes into the failure message, since the loop would otherwise
                // hide which case failed.
                QVERIFY2(got == want, qPrintable(QString::fromUtf8(c.name) + ": " + got));
            }
        }
    }

    // A file name that is no UTF-8 is shown as the other paths of the windows show it.
    void aFileThatIsNoUtf8IsShownByItsText() {
        QVERIFY(UseLanguage(Language::Japanese));
        // The folder is Shift-JIS: 83 51, 81 5B and 83 80 are the three characters of ゲーム. The
        // byte FF fits neither encoding and is shown as %FF, without spoiling the rest of the
        // path. A \x escape swallows the hex digits that follow it, so a new name needs a split
        // literal where the next character is 0-9 or A-F.
        const Error error =
            Error(ErrorKind::ArchiveDamaged, "damaged", "/d/\x83Q\x81[\x83\x80/bad\xff.ALD");
        QCOMPARE(ErrorText(error), QString::fromUtf8("/d/ゲーム/bad%FF.ALD\n書庫が壊れています"));
    }

    // Covers errno values without an Error around them. The wording is the same that follows the
    // colon in the core error texts.
    void systemErrorsInTheWindowsLanguage() {
        struct Case {
            int error;
            const char* japanese;
            const char* english;
        };
        // EMFILE is the limit of one process and ENFILE that of the system, yet both rows expect
        // the same words.
        const Case cases[] = {
            {ENOENT, "ファイルまたはフォルダがありません", "No such file or folder"},
            {EACCES, "アクセスが拒否されました", "Permission denied"},
            {EPERM, "操作が許可されていません", "Operation not permitted"},
            {ENOSPC, "ディスクの空き容量が足りません", "No space left on the disk"},
            {EROFS, "読み取り専用のファイルシステムです", "Read-only file system"},
            {EEXIST, "すでに存在します", "It already exists"},
            {EISDIR, "フォルダです", "It is a folder"},
            {ENOTDIR, "パスの途中がフォルダではありません", "A part of the path is not a folder"},
            {EIO, "入出力エラーが発生しました", "Input/output error"},
            {EMFILE, "開いているファイルが多すぎます", "Too many open files"},
            {ENFILE, "開いているファイルが多すぎます", "Too many open files"},
            {ENAMETOOLONG, "名前が長すぎます", "The name is too long"},
        };
        for (const Language language : {Language::Japanese, Language::English}) {
            QVERIFY(UseLanguage(language));
            for (const Case& c : cases) {
                QCOMPARE(
                    SystemErrorText(c.error),
                    QString::fromUtf8(language == Language::Japanese ? c.japanese : c.english));
            }
            // An uncommon one is the C library's own text.
            QCOMPARE(SystemErrorText(EXDEV), QString::fromLocal8Bit(std::strerror(EXDEV)));
        }
    }

    // The error boxes of guarded slots show a core error as the windows do, once a window has
    // put its texts in place; other exceptions keep their message.
    void guardedSlotsShowCoreErrorsInTheWindowsLanguage() {
        QVERIFY(UseLanguage(Language::English));
        test::RecordingDialogs dialogs;
        // Sends the message boxes to the recorder, so no real dialog waits for a click. It is
        // declared after the recorder and is therefore destroyed before it.
        const ScopedDialogSeam seam(dialogs);
        const Error error =
            Error(ErrorKind::CannotWrite, "cannot create: Permission denied", "/o/A.BMP")
                .WithSystemError(EACCES);
        // Clears a text function that an earlier window or test may have installed, so that the
        // first box shows the plain form: file, colon, message.
        SetExceptionText(nullptr);
        // The throw copies the const object, so the same error can be thrown again below.
        RunGuarded(nullptr, [&] { throw error; });
        // From here on the same error must read differently: the file on its own line and the
        // reason in the language of the windows.
        UseCoreErrorTexts();
        RunGuarded(nullptr, [&] { throw error; });
        RunGuarded(nullptr, [] { throw std::runtime_error("plain"); });
        // An int is no std::exception and has no message to show, so the box falls back to a fixed
        // sentence.
        RunGuarded(nullptr, [] { throw 3; });
        // Four runs give four boxes, in the order thrown. The count is checked first because the
        // checks below index into the list.
        QCOMPARE(dialogs.Requests().size(), 4);
        QCOMPARE(dialogs.Requests()[0].text, QString("/o/A.BMP: cannot create: Permission denied"));
        QCOMPARE(dialogs.Requests()[1].text, QString("/o/A.BMP\nCannot write: Permission denied"));
        QCOMPARE(dialogs.Requests()[2].text, QString("plain"));
        QCOMPARE(dialogs.Requests()[3].text, QString("An unexpected error occurred."));
    }
};

} // namespace tessaly

// The Q_OBJECT class is declared in a source file, so the .moc file has to be included below it;
// without that its meta-object code would be missing at link time.
TESSALY_GUI_TEST_MAIN(tessaly::CoreMessagesTest)
#include "CoreMessages_test.moc"
