#pragma once

#include "widgets/FolderTreeLinks.h"

#include <QByteArray>
#include <QComboBox>
#include <QPointer>
#include <QString>
#include <vector>

namespace tessaly {

class ShellIconProvider;
class TFolderView;

// One line of the path combo: a folder and its depth.
struct TComboData {
    QString IDList;       // the folder's absolute path, as shown
    int Level = 0;        // 0 for "/", 1 for the home folder and the mounted volumes, then one more
                          // per folder down the chain
    QByteArray RawIDList; // the folder's absolute path, raw (RawPaths.h)
};

// The path combo: "/", the home folder and the mounted volumes, and the chain of folders down to
// the folder that the linked tree shows, each line with its icon and indented by its depth in
// the drop-down. The closed combo shows its current line with the folder's open icon, the lines
// of the drop-down have their normal icons. Choosing a line selects that folder in the tree.
// Folders are kept by their raw paths too, so a chain through names that are no UTF-8 shows them
// as the tree does and leads back to them.
class TComboView : public QComboBox, public ComboViewLink {
    Q_OBJECT

public:
    explicit TComboView(QWidget* parent = nullptr);
    ~TComboView() override;

    // Rebuilds the lines with the chain down to folder (an absolute path) and selects its line.
    // Nothing happens while the combo itself is passing a choice to the tree.
    void ShowFolder(const QString& folder) override;
    void ShowRawFolder(const QByteArray& folder) override;

    TFolderView* FolderView() const { return folder_view_; }
    void SetFolderView(TFolderView* tree);
    bool Busy() const { return busy_; }

    // Where the lines' icons come from; the default one unless replaced. The provider is not
    // owned; none goes back to the default.
    ShellIconProvider* IconProvider() const { return icons_; }
    void SetIconProvider(ShellIconProvider* icons);

    // Also wide enough for the indentation of the deepest lines.
    void showPopup() override;

    const std::vector<TComboData>& Entries() const { return entries_; }
    // The line of a folder, adding the chain down to it under the longest root line that holds
    // it; -1 for a text that is no absolute path.
    int AddIDList(const QString& folder);
    int AddRawIDList(const QByteArray& folder);

protected:
    // The closed combo draws the current line with its open icon.
    void initStyleOption(QStyleOptionComboBox* option) const override;

signals:
    // The user chose a line.
    void OnChange(QObject* source);

private:
    void FillRoots();
    void ClearEntries();
    void InsertEntry(int line, const QByteArray& path, int level);
    void SetLineIcons(int line);
    void Change(int line);

    std::vector<TComboData> entries_;
    QPointer<TFolderView> folder_view_;
    ShellIconProvider* icons_;
    bool busy_ = false;
};

} // namespace tessaly
