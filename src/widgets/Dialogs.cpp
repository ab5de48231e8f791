/*
 * Shows message boxes and save dialogs through a replaceable `DialogSeam`. The free functions pack
 * their arguments into a request and pass it to `CurrentDialogSeam`, which is the replacement set
 * by the latest live `ScopedDialogSeam`, or else the Qt dialogs. The current seam is one plain
 * pointer shared by all callers, without a lock.
 */
#include "widgets/Dialogs.h"

#include "widgets/AppTitle.h"
#include "widgets/LineBreaks.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

namespace tessaly {
namespace {

QMessageBox::Icon IconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    }
    // Reached just for a value outside the cases above.
    return QMessageBox::NoIcon;
}

class RealDialogs final : public DialogSeam {
public:
    QMessageBox::StandardButton ShowMessage(const MessageRequest& request) override {
        QMessageBox box(IconOf(request.kind), QString::fromUtf8(kApplicationTitle), request.text,
                        request.buttons, request.parent);
        // NoButton leaves the choice of the default to Qt.
        if (request.default_button != QMessageBox::NoButton) {
            box.setDefaultButton(request.default_button);
        }
        // Qt's own words for these buttons carry accelerators and differ from the program's.
        if (QAbstractButton* all = box.button(QMessageBox::YesToAll)) {
            // `button` gives null unless the request asked for this button, so other boxes skip
            // this.
            all->setText(QCoreApplication::translate("Dialogs", "すべてはい"));
        }
        if (QAbstractButton* none = box.button(QMessageBox::NoToAll)) {
            none->setText(QCoreApplication::translate("Dialogs", "すべていいえ"));
        }
        box.exec();
        return box.standardButton(box.clickedButton());
    }

    // Shows the same dialog as `AskSaveFile` and drops the chosen filter. The base class goes the
    // other way, its `AskSaveFile` calling `AskSaveFileName`, so this class must override both or
    // the two would call each other without end.
    std::optional<QString> AskSaveFileName(const SaveFileRequest& request) override {
        const std::optional<SaveFileAnswer> answer = AskSaveFile(request);
        return answer ? std::optional<QString>(answer->file_name) : std::nullopt;
    }

    std::optional<SaveFileAnswer> AskSaveFile(const SaveFileRequest& request) override {
        QFileDialog dialog(request.parent, request.caption);
        // `FollowTheChosenFilter` looks for a child widget of the dialog, which exists in Qt's own
        // dialog but not in a native one.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(request.filter);
        dialog.selectFile(request.initial_path);
        FollowTheChosenFilter(dialog);
        // Cancelling and accepting without a file give the same answer: no value.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return SaveFileAnswer{dialog.selectedFiles().front(), dialog.selectedNameFilter()};
    }

private:
    // A name in the name box that ends in one filter's extension takes the extension of the
    // filter chosen instead, so the name proposed follows the type picked.
    static void FollowTheChosenFilter(QFileDialog& dialog) {
        // The dialog is also the context object, so the connection ends with it and the captured
        // reference can't outlive it.
        QObject::connect(
            &dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
                // This is the object name Qt gives the name box inside its dialog. If it isn't
                // found, the name just stays as typed.
                auto* name_box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                const QString extension = FilterExtension(filter);
                // A filter such as "All (*)" names no extension, so choosing it leaves the name
                // alone.
                if (name_box == nullptr || extension.isEmpty()) {
                    return;
                }
                const QString name = name_box->text();
                for (const QString& other : dialog.nameFilters()) {
                    const QString old = FilterExtension(other);
                    if (!old.isEmpty() && name.endsWith(old, Qt::CaseInsensitive)) {
                        // With "clip.AVI" in the box and GIF chosen, the filter for ".avi" matches
                        // in spite of the case; the last 4 of 8 characters go and the name becomes
                        // "clip.gif". The return stops a second filter from changing the name
                        // again.
                        name_box->setText(name.left(name.size() - old.size()) + extension);
                        return;
                    }
                }
            });
    }
};

RealDialogs& RealSeam() {
    static RealDialogs seam;
    return seam;
}

// Not owned; null stands for the Qt dialogs.
DialogSeam* current_seam = nullptr;

} // namespace

// Fallback for a seam that answers with a name alone: it reports the first filter as chosen, so
// "AVI (*.avi);;GIF (*.gif)" gives "AVI (*.avi)".
std::optional<SaveFileAnswer> DialogSeam::AskSaveFile(const SaveFileRequest& request) {
    const std::optional<QString> name = AskSaveFileName(request);
    if (!name) {
        return std::nullopt;
    }
    return SaveFileAnswer{*name, request.filter.section(QStringLiteral(";;"), 0, 0)};
}

DialogSeam& CurrentDialogSeam() {
    return current_seam != nullptr ? *current_seam : RealSeam();
}

// Remembers the seam in force, so scopes can nest. They must end in reverse order, and the
// replacement must live at least as long as its scope.
ScopedDialogSeam::ScopedDialogSeam(DialogSeam& replacement) : previous_(current_seam) {
    current_seam = &replacement;
}

ScopedDialogSeam::~ScopedDialogSeam() {
    current_seam = previous_;
}

QMessageBox::StandardButton ShowMessage(QWidget* parent, MessageKind kind, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) {
    MessageRequest request;
    request.parent = parent;
    request.kind = kind;
    // Done before the seam is called, so a replacement receives the same text as the Qt box.
    request.text = NormalizeLineBreaks(text);
    request.buttons = buttons;
    request.default_button = default_button;
    return CurrentDialogSeam().ShowMessage(request);
}

void ShowInformation(QWidget* parent, const QString& text) {
    ShowMessage(parent, MessageKind::Information, text);
}

void ShowError(QWidget* parent, const QString& text) {
    ShowMessage(parent, MessageKind::Error, text);
}

QMessageBox::StandardButton AskYesNo(QWidget* parent, const QString& text, MessageKind kind) {
    return ShowMessage(parent, kind, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

QMessageBox::StandardButton AskYesNoCancel(QWidget* parent, const QString& text, MessageKind kind) {
    return ShowMessage(parent, kind, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                       QMessageBox::Yes);
}

std::optional<QString> AskSaveFileName(QWidget* parent, const QString& caption,
                                       const QString& initial_path, const QString& filter) {
    SaveFileRequest request;
    request.parent = parent;
    request.caption = caption;
    request.initial_path = initial_path;
    request.filter = filter;
    return CurrentDialogSeam().AskSaveFileName(request);
}

std::optional<SaveFileAnswer> AskSaveFile(QWidget* parent, const QString& caption,
                                          const QString& initial_path, const QString& filter) {
    SaveFileRequest request;
    request.parent = parent;
    request.caption = caption;
    request.initial_path = initial_path;
    request.filter = filter;
    return CurrentDialogSeam().AskSaveFile(request);
}

QString FilterExtension(const QString& filter) {
    // Takes the first pattern in the parentheses, up to a space, `*` or `)`: "Images (*.png
    // *.bmp)" gives ".png" and "(*.tar.gz)" gives ".tar.gz". For "(*)" and "(*.*)" there is no
    // match, and the result is empty.
    static const QRegularExpression pattern(QStringLiteral("\\(\\*(\\.[^ *)]+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace tessaly
