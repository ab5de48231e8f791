#pragma once

#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QPersistentModelIndex>
#include <QSortFilterProxyModel>
#include <QStringList>

class QFileSystemModel;

namespace tessaly {

// The size column's text: whole kilobytes plus one, right-aligned to eight digits, so a file
// below 1,024 bytes (and a folder, counted as 0 bytes) shows "       1KB".
QString FileSizeText(qint64 size);
// The date column's text, "yy/mm/dd hh:nn" in local time.
QString FileDateText(const QDateTime& time);
// Whether a file name passes the extension list: an empty list passes everything; otherwise the
// name's extension (from its last dot, the dot included) must equal a line, ignoring the case
// of the letters a to z. Folders are not asked.
bool PassesMask(const QString& file_name, const QStringList& mask);

// The file list's model: every entry of one folder (hidden ones included) from a
// QFileSystemModel, with the four columns name, size, type and date, the extension mask, the
// link overlay on symbolic links, and sorting by value per column (folders first by name).
class FileListModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    enum Column { kName = 0, kSize = 1, kType = 2, kDate = 3, kColumns = 4 };

    explicit FileListModel(QObject* parent = nullptr);
    ~FileListModel() override;

    QFileSystemModel* FileSystem() const { return file_system_; }

    // Shows this folder's entries; the index of the folder, the view's root.
    QModelIndex SetFolder(const QString& path);
    QString Folder() const { return folder_; }

    const QStringList& Mask() const { return mask_; }
    void SetMask(const QStringList& mask);

    QString FilePath(const QModelIndex& index) const;
    QString FileName(const QModelIndex& index) const;
    bool IsFolder(const QModelIndex& index) const;
    bool IsLink(const QModelIndex& index) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    // An entry was renamed through the list (the label edit).
    void Renamed(const QString& old_name, const QString& new_name, bool is_folder);

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QIcon LinkIcon(const QIcon& base) const;
    QString TypeName(const QFileInfo& info) const;

    QFileSystemModel* file_system_;
    QString folder_;
    QPersistentModelIndex folder_index_;
    QStringList mask_;
    QMimeDatabase mime_;
    mutable QHash<qint64, QIcon> link_icons_;
    mutable QHash<QString, QString> type_names_;
};

} // namespace tessaly
