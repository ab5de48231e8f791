/*
 * Makes the dialog's four components as its children, lays them out and links them, with the tree
 * in the middle: it is given the file list and the menu, and the combo is given the tree.
 */
#include "widgets/ShellDemo.h"

#include "widgets/FileView.h"
#include "widgets/FolderTree.h"
#include "widgets/PathCombo.h"
#include "widgets/ShellContextMenu.h"

#include <QDir>
#include <QSplitter>
#include <QVBoxLayout>

namespace tessaly {

TShellDemoDialog::TShellDemoDialog(QWidget* parent)
    : QDialog(parent), combo_(new TComboView(this)), tree_(new TFolderView(this)),
      list_(new TFileView(this)), menu_(new TShellContextMenu(this)) {
    setWindowTitle(QStringLiteral("Shell components"));
    auto* splitter = new QSplitter(this);
    splitter->addWidget(tree_);
    splitter->addWidget(list_);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(combo_);
    layout->addWidget(splitter, 1);
    resize(720, 480);

    tree_->SetFileView(list_);
    tree_->SetContextMenu(menu_);
    list_->SetContextMenu(menu_);
    combo_->SetFolderView(tree_);
    // Loaded and the first selection come after the links, so the list, menu and combo are already
    // attached.
    tree_->Loaded();
    tree_->SetSelectedPath(QDir::homePath());
}

TShellDemoDialog::~TShellDemoDialog() = default;

} // namespace tessaly
