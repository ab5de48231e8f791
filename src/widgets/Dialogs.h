#pragma once

// The one way this program asks the user anything.
//
// Every message box, every yes/no question and every save-file chooser goes through the
// functions below (ShowMessage, ShowInformation, ShowError, AskYesNo, AskYesNoCancel,
// AskSaveFileName). They normalise the text's line breaks (LF CR, CR LF and a lone CR become
// '\n') and hand one request to the current DialogSeam. The default seam shows a real
// QMessageBox titled "Tessaly Ver 1.30" with the kind's icon, or Qt's non-native save dialog.
//
// Window code never calls QMessageBox or QFileDialog itself. Tests replace the seam for their
// scope, record what would have been shown and answer it:
//
//     RecordingDialogs dialogs;             // tests/gui/support/RecordingDialogs.h
//     dialogs.Answer(QMessageBox::No);      // answers to questions, in order
//     ScopedDialogSeam use(dialogs);
//     window.AnimationBoxExit();            // ... asks, gets No
//     QCOMPARE(dialogs.Requests()[0].text, "...");
//
// Everything here runs on the window thread.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace tessaly {

// The icon of a message box: information, warning, error (critical) or confirmation (question).
enum class MessageKind { Information, Warning, Error, Confirmation };

struct MessageRequest {
    QWidget* parent = nullptr;
    MessageKind kind = MessageKind::Information;
    QString text; // line breaks already normalised
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

struct SaveFileRequest {
    QWidget* parent = nullptr;
    QString caption;
    QString initial_path; // folder and file name proposed
    QString filter;       // Qt filter text, e.g. "AVIファイル (*.AVI)"; several joined by ";;"
};

// The file name chosen in a save dialog and the filter (one of the request's) chosen with it.
struct SaveFileAnswer {
    QString file_name;
    QString filter;
};

class DialogSeam {
public:
    virtual ~DialogSeam() = default;
    // Shows the message modally and returns the button that closed it.
    virtual QMessageBox::StandardButton ShowMessage(const MessageRequest& request) = 0;
    // Asks for a file name to save to (the overwrite question included); nullopt on cancel.
    virtual std::optional<QString> AskSaveFileName(const SaveFileRequest& request) = 0;
    // The same, telling which filter was chosen too; a seam that cannot tell names the first.
    virtual std::optional<SaveFileAnswer> AskSaveFile(const SaveFileRequest& request);
};

// The seam in use: the replacement installed last, or the real dialogs.
DialogSeam& CurrentDialogSeam();

// Makes `replacement` the current seam while this object lives; scopes nest.
class ScopedDialogSeam {
public:
    explicit ScopedDialogSeam(DialogSeam& replacement);
    ~ScopedDialogSeam();
    ScopedDialogSeam(const ScopedDialogSeam&) = delete;
    ScopedDialogSeam& operator=(const ScopedDialogSeam&) = delete;

private:
    DialogSeam* previous_;
};

QMessageBox::StandardButton
ShowMessage(QWidget* parent, MessageKind kind, const QString& text,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
            QMessageBox::StandardButton default_button = QMessageBox::NoButton);
// Information icon, OK.
void ShowInformation(QWidget* parent, const QString& text);
// Error icon, OK.
void ShowError(QWidget* parent, const QString& text);
// Yes and No (Yes is the default); the kind decides the icon.
QMessageBox::StandardButton AskYesNo(QWidget* parent, const QString& text,
                                     MessageKind kind = MessageKind::Confirmation);
// Yes, No and Cancel (Yes is the default).
QMessageBox::StandardButton AskYesNoCancel(QWidget* parent, const QString& text,
                                           MessageKind kind = MessageKind::Confirmation);
std::optional<QString> AskSaveFileName(QWidget* parent, const QString& caption,
                                       const QString& initial_path, const QString& filter);
// The same with the filter chosen.
std::optional<SaveFileAnswer> AskSaveFile(QWidget* parent, const QString& caption,
                                          const QString& initial_path, const QString& filter);
// The extension of a filter's first pattern, with its dot: ".GIF" for "GIF (*.GIF *.gif)";
// empty when the filter names none.
QString FilterExtension(const QString& filter);

} // namespace tessaly
