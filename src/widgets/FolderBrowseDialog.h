#pragma once

// TBrowseDialog: asks the user for a folder in a small modal dialog of its own: a caption line, a
// field to type or paste a path into, a folder tree, a status line, OK and Cancel. Two events let
// the owner react while it is open (when it has opened, and whenever the selection changes):
// each may put a text in the status line and enable or disable OK.
//
// The tree lists folders by their raw paths (RawPaths.h), so names that are no UTF-8 show (in
// code page 932, or with %XX) and can be chosen: RawDirectory() gives the real bytes, Directory()
// the path as shown. Only folders with subfolders have an expand button; the start folder is
// selected and scrolled into view. A path typed into the field that names a folder selects it.
//
//     TBrowseDialog dialog(this);
//     dialog.SetCaption("アウトプットフォルダ選択");
//     dialog.SetDirectory(current);
//     if (dialog.Execute()) use(dialog.Directory());

#include <QByteArray>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTreeView;
class QWidget;

namespace tessaly {

enum TBrowseOption : std::uint8_t {
    biBrowseForComputer = 0,
    biBrowseForPrinter = 1,
    biDontGoBelowDomain = 2,
    biReturnFSAncestors = 3,
    biReturnOnlyFSDirs = 4,
    biStatusText = 5,
};

// A set of TBrowseOption, bit n for ordinal n; the default holds biReturnOnlyFSDirs (16).
class TBrowseOptions {
public:
    constexpr TBrowseOptions() = default;
    constexpr TBrowseOptions(std::initializer_list<TBrowseOption> options) {
        for (const TBrowseOption option : options) {
            bits_ |= static_cast<std::uint8_t>(1u << option);
        }
    }
    static constexpr TBrowseOptions FromByte(std::uint8_t bits) {
        TBrowseOptions options;
        options.bits_ = bits & 0x3F;
        return options;
    }
    constexpr bool Has(TBrowseOption option) const { return (bits_ >> option) & 1u; }
    constexpr std::uint8_t Byte() const { return bits_; }
    constexpr bool operator==(const TBrowseOptions&) const = default;

private:
    std::uint8_t bits_ = 0;
};

inline constexpr TBrowseOptions kDefaultBrowseOptions{biReturnOnlyFSDirs};

// The folder-dialog flag word of a set: the OR of each option's flag (BIF_BROWSEFORCOMPUTER
// 0x1000, BIF_BROWSEFORPRINTER 0x2000, BIF_DONTGOBELOWDOMAIN 0x2, BIF_RETURNFSANCESTORS 0x8,
// BIF_RETURNONLYFSDIRS 0x1, BIF_STATUSTEXT 0x4). Kept as data; only biReturnOnlyFSDirs and
// biStatusText change what the dialog shows.
std::uint32_t BrowseFlags(TBrowseOptions options);

// What an event asks of the OK button.
enum TOKButtonState : std::uint8_t { okNoChange = 0, okEnable = 1, okDisable = 2 };

class FolderTreeModel;
class TBrowseDialog;

// Sender, the dialog window, the folder's path (empty when the item has none); the event may
// set the status text (empty clears the line) and the OK button's state.
using TBrowseDialogEvent =
    std::function<void(TBrowseDialog& Sender, QWidget* Wnd, const QString& Path, QString& ShowText,
                       TOKButtonState& OKButtonState)>;

class TBrowseDialog : public QObject {
    Q_OBJECT

public:
    explicit TBrowseDialog(QObject* owner = nullptr);
    ~TBrowseDialog() override;

    // The display name of the folder chosen at the last confirmed Execute.
    const QString& DisplayName() const { return display_name_; }
    // On entry to Execute the folder to select; after a confirmed Execute the chosen folder: as
    // shown, and raw. Setting one sets the other.
    const QString& Directory() const { return directory_; }
    void SetDirectory(const QString& directory);
    const QByteArray& RawDirectory() const { return raw_directory_; }
    void SetRawDirectory(const QByteArray& directory);
    // The text above the tree.
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption) { caption_ = caption; }
    TBrowseOptions Options() const { return options_; }
    void SetOptions(TBrowseOptions options) { options_ = options; }
    // When not empty, the folder at the top of the tree; a path that is no folder means "/".
    const QString& Root() const { return root_; }
    void SetRoot(const QString& root) { root_ = root; }

    TBrowseDialogEvent OnInitialized;
    TBrowseDialogEvent OnSelectionChanged;

    // Shows the dialog modally; true when the user confirmed a folder. A cancel changes nothing.
    bool Execute();

    // The dialog while Execute shows it, else null (for tests and the events).
    QDialog* Window() const { return window_; }
    QTreeView* FolderTree() const { return tree_; }
    QLabel* StatusLine() const { return status_; }
    QLabel* CaptionLine() const { return caption_line_; }
    QLineEdit* PathField() const { return path_field_; }
    QDialogButtonBox* Buttons() const { return buttons_; }
    // Selects the folder at the path in the open dialog's tree (as the user would).
    void SelectFolder(const QString& path);
    void SelectRawFolder(const QByteArray& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The start rule: a path longer than 3 characters loses one trailing separator.
    static QString StartFolder(const QString& directory);
    QString SelectedFolder() const;
    QByteArray SelectedRawFolder() const;
    // The folder a text in the path field names, or empty.
    static QByteArray FieldFolder(const QString& text);
    void FollowField(const QString& text);
    void Raise(const TBrowseDialogEvent& event, const QString& path);

    QString display_name_;
    QString directory_;
    QByteArray raw_directory_;
    QString caption_;
    TBrowseOptions options_ = kDefaultBrowseOptions;
    QString root_;

    QPointer<QDialog> window_;
    QTreeView* tree_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* caption_line_ = nullptr;
    QLineEdit* path_field_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    FolderTreeModel* model_ = nullptr;
    // While the field's text moves the selection, the selection leaves the text alone.
    bool following_field_ = false;
};

} // namespace tessaly
