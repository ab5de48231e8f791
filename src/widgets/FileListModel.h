#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QStringList>
#include <vector>

namespace tessaly {

class FolderWatcher;

// The size column's text: whole kilobytes plus one, right-aligned to eight digits, so a file
// below 1,024 bytes (and a folder, counted as 0 bytes) shows "       1KB".
QString FileSizeText(qint64 size);
// The date column's text, "yy/mm/dd hh:nn" in local time.
QString FileDateText(const QDateTime& time);
// Whether a file name passes the extension list: an empty list passes everything; otherwise the
// name's extension (from its last dot, the dot included) must equal a line, ignoring the case
// of the letters a to z. Folders are not asked.
bool PassesMask(const QString& file_name, const QStringList& mask);

// The file list's model: every entry of one folder (hidden ones included), read by its raw path
// (RawPaths.h) so that names which are no UTF-8 show too, with the four columns name, size, type
// and date, the extension mask, the link overlay on symbolic links, and sorting by value per
// column (folders first by name). The folder is watched: entries made, removed, renamed or
// changed on disk appear, go or change by themselves.
class FileListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kName = 0, kSize = 1, kType = 2, kDate = 3, kColumns = 4 };
    enum Role {
        FilePathRole = Qt::UserRole + 1, // the path as shown (QString)
        RawPathRole = Qt::UserRole + 2,  // the raw path (QByteArray)
        SizeRole = Qt::UserRole + 3,     // the size in bytes, 0 for a folder (qint64)
    };

    explicit FileListModel(QObject* parent = nullptr);
    ~FileListModel() override;

    // Shows this folder's entries; the index of the folder, the view's root (the model is
    // flat: an invalid index).
    QModelIndex SetFolder(const QString& path);
    QModelIndex SetRawFolder(const QByteArray& path);
    // The folder shown, as shown and raw.
    QString Folder() const;
    const QByteArray& RawFolder() const { return folder_; }
    // Reads the folder again, keeping what did not change.
    void Refresh();

    const QStringList& Mask() const { return mask_; }
    void SetMask(const QStringList& mask);
    // Watching is on unless turned off.
    void SetWatching(bool on);

    QString FilePath(const QModelIndex& index) const;
    QByteArray RawFilePath(const QModelIndex& index) const;
    QString FileName(const QModelIndex& index) const;
    QByteArray RawFileName(const QModelIndex& index) const;
    bool IsFolder(const QModelIndex& index) const;
    bool IsLink(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Renames the entry on disk (the folder's raw path and the typed name, UTF-8); nothing that
    // exists is replaced.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // An entry was renamed through the list (the label edit).
    void Renamed(const QString& old_name, const QString& new_name, bool is_folder);

private:
    struct Entry {
        QByteArray name;
        QString text;
        bool is_folder = false;
        bool is_link = false;
        qint64 size = 0;
        QDateTime modified;
        mutable QString type;
        mutable QIcon icon;
        mutable bool has_icon = false;
    };

    std::vector<Entry> Read() const;
    void Watch();
    bool Passes(const Entry& entry) const;
    bool Less(const Entry& a, const Entry& b) const;
    void Sort();
    const Entry* EntryAt(const QModelIndex& index) const;
    QString TypeName(const Entry& entry) const;
    QIcon LinkIcon(const QIcon& base) const;

    QByteArray folder_;
    // The entries shown, in order, and those the mask hides.
    std::vector<Entry> rows_;
    std::vector<Entry> masked_;
    QStringList mask_;
    int sort_column_ = kName;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
    FolderWatcher* watcher_;
    int watch_ = -1;
    bool watching_ = true;
    QMimeDatabase mime_;
    mutable QHash<qint64, QIcon> link_icons_;
    mutable QHash<QString, QString> type_names_;
};

} // namespace tessaly
