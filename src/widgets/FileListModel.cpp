/*
 * Keeps one folder's entries in two lists, those shown and those the extension mask hides, and
 * presents the shown ones to Qt views as a flat table. Setting a folder reads it from disk, splits
 * the entries by the mask and sorts them inside a model reset; changing the mask redistributes the
 * entries already in memory. A notice from the folder watcher leads to a fresh read that is merged
 * into the shown rows, so selections and cached icons survive where nothing changed. A rename
 * typed into the name column goes to disk first and then into the list. Type names and icons are
 * looked up only when asked for and cached. The raw name identifies an entry throughout; its text
 * is for display, masking and sorting.
 */
#include "widgets/FileListModel.h"

#include "widgets/FolderEntries.h"
#include "widgets/FolderIcons.h"
#include "widgets/FolderWatcher.h"
#include "widgets/RawPaths.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSet>
#include <algorithm>

namespace tessaly {

namespace {

// Changes only a to z, so the result does not depend on the locale and accented letters still
// differ by case.
QString AsciiUpper(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) {
            c = QChar(c.unicode() - 'a' + 'A');
        }
    }
    return result;
}

// Counts from the last dot: "a.tar.gz" gives ".gz", and ".profile" gives the whole name. A name
// without a dot gives a null string.
QString Extension(const QString& file_name) {
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : file_name.mid(dot);
}

// Letter case decides only between names that are otherwise equal, so "a" sorts before "B", while
// "A" and "a" still get a fixed order.
int CompareNames(const QString& a, const QString& b) {
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    return order != 0 ? order : QString::compare(a, b, Qt::CaseSensitive);
}

template <typename T> int CompareValues(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// A negative size counts as 0. The division drops the remainder before one is added: 1,023 bytes
// give 1KB, 1,024 give 2KB and 5,000 give 4 + 1 = 5KB.
QString FileSizeText(qint64 size) {
    const qint64 kilobytes = (size < 0 ? 0 : size) / 1024 + 1;
    return QString::asprintf("%8lld%s", static_cast<long long>(kilobytes), "KB");
}

// In Qt's format MM is the month and mm the minutes. An invalid time gives an empty cell.
QString FileDateText(const QDateTime& time) {
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yy/MM/dd hh:mm"))
                          : QString();
}

bool PassesMask(const QString& file_name, const QStringList& mask) {
    if (mask.isEmpty()) {
        return true;
    }
    // Both sides are raised to upper case, so a line ".gif" lets "A.GIF" through. A line must
    // carry its dot, since the extension compared has one, and a name without an extension fails
    // every non-empty mask.
    const QString extension = AsciiUpper(Extension(file_name));
    if (extension.isEmpty()) {
        return false;
    }
    for (const QString& line : mask) {
        if (AsciiUpper(line) == extension) {
            return true;
        }
    }
    return false;
}

FileListModel::FileListModel(QObject* parent)
    : QAbstractTableModel(parent), watcher_(new FolderWatcher(this)) {
    // The handle is compared when the notice arrives, so one that belongs to a folder left earlier
    // does not cause a read of the present one.
    connect(watcher_, &FolderWatcher::Changed, this, [this](int handle) {
        if (handle == watch_) {
            Refresh();
        }
    });
    // After an overflow single notices can no longer be relied on, so the folder is read again
    // whatever the handle.
    connect(watcher_, &FolderWatcher::Overflowed, this, &FileListModel::Refresh);
}

FileListModel::~FileListModel() = default;

QModelIndex FileListModel::SetFolder(const QString& path) {
    return SetRawFolder(RawPathOf(path));
}

QModelIndex FileListModel::SetRawFolder(const QByteArray& path) {
    beginResetModel();
    folder_ = path;
    // The watch starts before the read. A change made between the two then still brings a notice;
    // the other way round it could be missed.
    Watch();
    rows_.clear();
    masked_.clear();
    for (Entry& entry : Read()) {
        (Passes(entry) ? rows_ : masked_).push_back(std::move(entry));
    }
    // Sorts directly instead of through Sort(), whose layout signals have no place inside a model
    // reset.
    std::stable_sort(rows_.begin(), rows_.end(), [this](const Entry& a, const Entry& b) {
        return sort_order_ == Qt::AscendingOrder ? Less(a, b) : Less(b, a);
    });
    endResetModel();
    return {};
}

QString FileListModel::Folder() const {
    return PathText(folder_);
}

// Turning watching on does not read the folder. A caller that needs the changes made while it was
// off calls Refresh().
void FileListModel::SetWatching(bool on) {
    watching_ = on;
    Watch();
}

void FileListModel::Watch() {
    // The old watch is given up before a new one is taken, so the model holds at most one. A
    // handle of -1 stands for no watch, as when watching is off or no folder is set.
    watcher_->Unwatch(watch_);
    watch_ = watching_ && !folder_.isEmpty() ? watcher_->Watch(folder_) : -1;
}

std::vector<FileListModel::Entry> FileListModel::Read() const {
    std::vector<Entry> entries;
    if (folder_.isEmpty()) {
        return entries;
    }
    std::optional<std::vector<FolderEntry>> listing = ReadFolder(folder_, EntryKinds::Everything);
    // A folder that gives no listing counts as empty, so a Refresh() at that moment takes the
    // shown rows away.
    if (!listing) {
        return entries;
    }
    entries.reserve(listing->size());
    for (FolderEntry& item : *listing) {
        Entry entry;
        entry.name = std::move(item.name);
        entry.text = std::move(item.text);
        entry.is_folder = item.is_folder;
        entry.is_link = item.is_link;
        entry.size = item.size;
        entry.modified = item.modified;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Merges a fresh read into the shown rows in three steps: remove what is gone, update what
// differs, append what is new. Views get row signals rather than a reset, so their selection and
// scroll position can survive.
void FileListModel::Refresh() {
    std::vector<Entry> fresh = Read();
    QHash<QByteArray, std::size_t> on_disk;
    on_disk.reserve(static_cast<qsizetype>(fresh.size()));
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        on_disk.insert(fresh[i].name, i);
    }
    // Gone, or now hidden by the mask (a folder that became a file).
    const auto keeps = [&](const Entry& entry) {
        const auto found = on_disk.constFind(entry.name);
        return found != on_disk.constEnd() && Passes(fresh[*found]);
    };
    // Goes from the bottom up, so a removal does not shift the rows still to be checked, and joins
    // neighbours into one signal. With rows 1, 2 and 4 of 0 to 4 gone, it removes 4 to 4 and then
    // 1 to 2.
    for (int last = static_cast<int>(rows_.size()) - 1; last >= 0;) {
        if (keeps(rows_[last])) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !keeps(rows_[first - 1])) {
            --first;
        }
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
        last = first - 1;
    }
    bool changed = false;
    QSet<QByteArray> shown;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        Entry& entry = rows_[row];
        shown.insert(entry.name);
        // The look-up cannot miss, because the rows left after the removal are those whose names
        // are in the fresh read.
        const Entry& now = fresh[on_disk.value(entry.name)];
        if (entry.is_folder != now.is_folder || entry.is_link != now.is_link ||
            entry.size != now.size || entry.modified != now.modified) {
            entry.is_folder = now.is_folder;
            entry.is_link = now.is_link;
            entry.size = now.size;
            entry.modified = now.modified;
            // The type and icon may no longer fit, for instance when a file gave way to a folder
            // of the same name. Clearing them makes data() and TypeName() look them up again.
            entry.type.clear();
            entry.has_icon = false;
            const int at = static_cast<int>(row);
            emit dataChanged(index(at, 0), index(at, kColumns - 1));
            changed = true;
        }
    }
    std::vector<Entry> added;
    // The hidden entries are simply replaced, as no view holds rows for them. This loop moves
    // entries out of the fresh list, so it has to come after the comparison above.
    masked_.clear();
    for (Entry& entry : fresh) {
        if (!Passes(entry)) {
            masked_.push_back(std::move(entry));
        } else if (!shown.contains(entry.name)) {
            added.push_back(std::move(entry));
        }
    }
    if (!added.empty()) {
        const int first = static_cast<int>(rows_.size());
        beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
        std::move(added.begin(), added.end(), std::back_inserter(rows_));
        endInsertRows();
        changed = true;
    }
    // Removals alone leave the remaining rows in order, so only updated or added entries call for
    // a sort.
    if (changed) {
        Sort();
    }
}

// Works without reading the disk: shown and hidden entries are pooled, then split by the new mask.
// They are moved, so types and icons already looked up are kept.
void FileListModel::SetMask(const QStringList& mask) {
    beginResetModel();
    mask_ = mask;
    std::vector<Entry> all = std::move(rows_);
    std::move(masked_.begin(), masked_.end(), std::back_inserter(all));
    rows_.clear();
    masked_.clear();
    for (Entry& entry : all) {
        (Passes(entry) ? rows_ : masked_).push_back(std::move(entry));
    }
    std::stable_sort(rows_.begin(), rows_.end(), [this](const Entry& a, const Entry& b) {
        return sort_order_ == Qt::AscendingOrder ? Less(a, b) : Less(b, a);
    });
    endResetModel();
}

bool FileListModel::Passes(const Entry& entry) const {
    return entry.is_folder || PassesMask(entry.text, mask_);
}

// The pointer leads into the shown rows and holds only until they are next changed or sorted.
// Indexes of another model, such as a proxy, and rows past the end give null; the column is not
// checked.
const FileListModel::Entry* FileListModel::EntryAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this ||
        index.row() >= static_cast<int>(rows_.size())) {
        return nullptr;
    }
    return &rows_[static_cast<std::size_t>(index.row())];
}

QString FileListModel::FilePath(const QModelIndex& index) const {
    const Entry* entry = EntryAt(index);
    return entry != nullptr ? PathText(JoinRawPath(folder_, entry->name)) : QString();
}

QByteArray FileListModel::RawFilePath(const QModelIndex& index) const {
    const Entry* entry = EntryAt(index);
    return entry != nullptr ? JoinRawPath(folder_, entry->name) : QByteArray();
}

QString FileListModel::FileName(const QModelIndex& index) const {
    const Entry* entry = EntryAt(index);
    return entry != nullptr ? entry->text : QString();
}

QByteArray FileListModel::RawFileName(const QModelIndex& index) const {
    const Entry* entry = EntryAt(index);
    return entry != nullptr ? entry->name : QByteArray();
}

// False for an invalid index too, so a false answer alone does not prove that there is a file.
bool FileListModel::IsFolder(const QModelIndex& index) const {
    const Entry* entry = EntryAt(index);
    return entry != nullptr && entry->is_folder;
}

bool FileListModel::IsLink(const QModelIndex& index) const {
    const Entry* entry = EntryAt(index);
    return entry != nullptr && entry->is_link;
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    const Entry* entry = EntryAt(index);
    if (entry == nullptr) {
        return {};
    }
    switch (role) {
    case Qt::TextAlignmentRole:
        return index.column() == kSize ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                       : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::DecorationRole:
        if (index.column() != kName) {
            return {};
        }
        // The icon is fetched the first time the name cell is drawn, so a large folder opens
        // without looking up an icon for every entry. The cache fields are mutable because data()
        // is const.
        if (!entry->has_icon) {
            const QIcon icon = NormalIconOf(DefaultShellIcons(), JoinRawPath(folder_, entry->name),
                                            entry->is_folder);
            entry->icon = entry->is_link ? LinkIcon(icon) : icon;
            entry->has_icon = true;
        }
        return entry->icon;
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case kName:
            return entry->text;
        case kSize:
            return FileSizeText(entry->is_folder ? 0 : entry->size);
        case kType:
            return TypeName(*entry);
        case kDate:
            return FileDateText(entry->modified);
        default:
            return {};
        }
    case FilePathRole:
        return FilePath(index);
    case RawPathRole:
        return RawFilePath(index);
    case SizeRole:
        return entry->is_folder ? qint64(0) : entry->size;
    default:
        return {};
    }
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const Entry* found = EntryAt(index);
    if (found == nullptr || index.column() != kName || role != Qt::EditRole) {
        return false;
    }
    Entry& entry = rows_[static_cast<std::size_t>(index.row())];
    const QString old_name = entry.text;
    const QString typed = value.toString();
    // An unchanged text counts as success without touching the disk, so closing the editor does
    // not rewrite a raw name that its text may not reproduce exactly.
    if (typed == old_name) {
        return true;
    }
    if (!IsPlainName(typed)) {
        return false;
    }
    const QByteArray new_name = RawPathOf(typed);
    if (!RenameEntry(folder_, entry.name, new_name)) {
        return false;
    }
    const bool is_folder = entry.is_folder;
    // The row takes its new name at once. When the watcher's notice leads to a Refresh(), the name
    // is already known and the entry is not added a second time.
    entry.name = new_name;
    entry.text = NameText(new_name);
    entry.type.clear();
    entry.has_icon = false;
    // Copied now because the reference stops meaning this entry below: Sort() may put another one
    // in its place, and hiding it moves it out.
    const QString new_text = entry.text;
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(kColumns - 1));
    // A new extension can fail the mask: with the mask ".gif", renaming "a.gif" to "a.txt" moves
    // the entry to the hidden ones. Folders always stay.
    if (!Passes(entry)) {
        beginRemoveRows({}, index.row(), index.row());
        masked_.push_back(std::move(entry));
        rows_.erase(rows_.begin() + index.row());
        endRemoveRows();
    } else {
        Sort();
    }
    emit Renamed(old_name, new_text, is_folder);
    return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    if (EntryAt(index) == nullptr) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == kName) {
        result |= Qt::ItemIsEditable;
    }
    return result;
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::TextAlignmentRole) {
        return section == kSize ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case kName:
        return tr("名前");
    case kSize:
        return tr("ｻｲｽﾞ");
    case kType:
        return tr("ﾌｧｲﾙの種類");
    case kDate:
        return tr("更新日時");
    default:
        return {};
    }
}

void FileListModel::sort(int column, Qt::SortOrder order) {
    // Views may pass -1 for no sort column; the present order is then kept.
    if (column < 0 || column >= kColumns) {
        return;
    }
    sort_column_ = column;
    sort_order_ = order;
    Sort();
}

void FileListModel::Sort() {
    // Must come before the persistent indexes are listed, since selections and proxies may create
    // theirs in answer to this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<QByteArray> names;
    names.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before) {
        // Notes the raw name behind each persistent index, as names are unique within a folder and
        // outlast the reordering. If "b" was selected at row 0 and sorting puts "a" first, its
        // index is moved to row 1.
        names.push_back(rows_[static_cast<std::size_t>(index.row())].name);
    }
    std::stable_sort(rows_.begin(), rows_.end(), [this](const Entry& a, const Entry& b) {
        return sort_order_ == Qt::AscendingOrder ? Less(a, b) : Less(b, a);
    });
    QHash<QByteArray, int> row_of;
    row_of.reserve(static_cast<qsizetype>(rows_.size()));
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        row_of.insert(rows_[row].name, static_cast<int>(row));
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        after << index(row_of.value(names[static_cast<std::size_t>(i)]), before[i].column());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Name and size put folders first; type and date mix them with files. Descending order swaps the
// arguments, so folders then come last. Ties fall to the text and finally to the raw name, so two
// different entries never compare equal.
bool FileListModel::Less(const Entry& a, const Entry& b) const {
    int order = 0;
    const int folders_first = a.is_folder == b.is_folder ? 0 : (a.is_folder ? -1 : 1);
    switch (sort_column_) {
    case kSize:
        order = folders_first;
        if (order == 0 && !a.is_folder) {
            order = CompareValues(a.size, b.size);
        }
        break;
    case kType:
        order = QString::compare(TypeName(a), TypeName(b), Qt::CaseInsensitive);
        break;
    case kDate:
        order = CompareValues(a.modified, b.modified);
        break;
    default:
        order = folders_first;
        break;
    }
    if (order == 0) {
        order = CompareNames(a.text, b.text);
    }
    if (order == 0) {
        order = CompareValues(a.name, b.name);
    }
    return order < 0;
}

QString FileListModel::TypeName(const Entry& entry) const {
    if (!entry.type.isNull()) {
        return entry.type;
    }
    // The type goes by the name alone, so one look-up serves every name with the same ending.
    const QString& name = entry.text;
    // The search starts at the second character, so the leading dot of a hidden file starts no
    // ending: ".profile" is looked up whole, and "a.tar.gz" under ".tar.gz", which keeps double
    // endings apart from ".gz".
    const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
    // A file name cannot contain "/", so the folders' key never meets a file's.
    const QString key = entry.is_folder ? QStringLiteral("/") : dot < 0 ? name : name.mid(dot);
    auto known = type_names_.find(key);
    if (known == type_names_.end()) {
        const QMimeType type = entry.is_folder
                                   ? mime_.mimeTypeForName(QStringLiteral("inode/directory"))
                                   : mime_.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        known = type_names_.insert(key, type.comment());
    }
    entry.type = *known;
    return entry.type;
}

QIcon FileListModel::LinkIcon(const QIcon& base) const {
    // Copies of one icon share its cache key, so the mark is drawn once for them and reused.
    const qint64 key = base.cacheKey();
    auto known = link_icons_.find(key);
    if (known != link_icons_.end()) {
        return *known;
    }
    // A small curved arrow in a white box at the lower left, the usual mark of a link.
    QPixmap pixmap = base.pixmap(16, 16);
    if (pixmap.isNull()) {
        pixmap = QPixmap(16, 16);
        pixmap.fill(Qt::transparent);
    }
    {
        // The painter lives in its own block so that it has finished with the pixmap before the
        // icon is made from it.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel offsets centre the one-pixel outline on whole pixels: it covers columns 0
        // to 7 and rows 8 to 15, exactly the lower left quarter of the 16 by 16 picture.
        const QRectF box(0.5, 8.5, 7, 7);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::white);
        painter.drawRect(box);
        QPainterPath arrow;
        arrow.moveTo(2, 14);
        arrow.quadTo(2, 10.5, 6, 10.5);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(arrow);
        painter.setBrush(Qt::black);
        painter.drawPolygon(QPolygonF({QPointF(5, 9), QPointF(7.5, 10.5), QPointF(5, 12)}));
    }
    const QIcon icon(pixmap);
    link_icons_.insert(key, icon);
    return icon;
}

} // namespace tessaly
