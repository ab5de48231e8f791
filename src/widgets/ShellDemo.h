#pragma once

#include <QDialog>

namespace tessaly {

class TComboView;
class TFileView;
class TFolderView;
class TShellContextMenu;

// A window that shows the shell components together: the path combo above, the folder tree and
// the file list side by side, the context menu on both. No window of the program needs them;
// this one lets them be seen and tried.
class TShellDemoDialog : public QDialog {
    Q_OBJECT

public:
    explicit TShellDemoDialog(QWidget* parent = nullptr);
    ~TShellDemoDialog() override;

    TComboView* ComboView() const { return combo_; }
    TFolderView* FolderView() const { return tree_; }
    TFileView* FileView() const { return list_; }
    TShellContextMenu* ContextMenu() const { return menu_; }

private:
    TComboView* combo_;
    TFolderView* tree_;
    TFileView* list_;
    TShellContextMenu* menu_;
};

} // namespace tessaly
