#include "widgets/FileListModel.h"

#include <QDateTime>
#include <QFileSystemModel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tessaly {

namespace {

QString AsciiUpper(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) {
            c = QChar(c.unicode() - 'a' + 'A');
        }
    }
    return result;
}

QString Extension(const QString& file_name) {
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : file_name.mid(dot);
}

int CompareNames(const QString& a, const QString& b) {
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    return order != 0 ? order : QString::compare(a, b, Qt::CaseSensitive);
}

} // namespace

QString FileSizeText(qint64 size) {
    const qint64 kilobytes = (size < 0 ? 0 : size) / 1024 + 1;
    return QString::asprintf("%8lld%s", static_cast<long long>(kilobytes), "KB");
}

QString FileDateText(const QDateTime& time) {
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yy/MM/dd hh:mm"))
                          : QString();
}

bool PassesMask(const QString& file_name, const QStringList& mask) {
    if (mask.isEmpty()) {
        return true;
    }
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
    : QSortFilterProxyModel(parent), file_system_(new QFileSystemModel(this)) {
    file_system_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    file_system_->setReadOnly(false);
    setSourceModel(file_system_);
    setDynamicSortFilter(true);
}

FileListModel::~FileListModel() = default;

QModelIndex FileListModel::SetFolder(const QString& path) {
    folder_ = path;
    const QModelIndex source = file_system_->setRootPath(path);
    folder_index_ = source;
    invalidateFilter();
    return mapFromSource(source);
}

void FileListModel::SetMask(const QStringList& mask) {
    mask_ = mask;
    invalidateFilter();
}

QString FileListModel::FilePath(const QModelIndex& index) const {
    return index.isValid() ? file_system_->filePath(mapToSource(index)) : QString();
}

QString FileListModel::FileName(const QModelIndex& index) const {
    return index.isValid() ? file_system_->fileName(mapToSource(index.siblingAtColumn(0)))
                           : QString();
}

bool FileListModel::IsFolder(const QModelIndex& index) const {
    return index.isValid() && file_system_->isDir(mapToSource(index.siblingAtColumn(0)));
}

bool FileListModel::IsLink(const QModelIndex& index) const {
    return index.isValid() &&
           file_system_->fileInfo(mapToSource(index.siblingAtColumn(0))).isSymLink();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const QModelIndex source = mapToSource(index);
    const QModelIndex name = source.siblingAtColumn(0);
    if (role == Qt::TextAlignmentRole) {
        return index.column() == kSize ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                       : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (index.column() == kName && role == Qt::DecorationRole) {
        const QIcon icon = qvariant_cast<QIcon>(QSortFilterProxyModel::data(index, role));
        return IsLink(index) ? LinkIcon(icon) : icon;
    }
    if (role != Qt::DisplayRole || index.column() == kName) {
        return QSortFilterProxyModel::data(index, role);
    }
    switch (index.column()) {
    case kSize:
        return FileSizeText(file_system_->isDir(name) ? 0 : file_system_->size(name));
    case kType:
        return TypeName(file_system_->fileInfo(name));
    case kDate:
        return FileDateText(file_system_->lastModified(name));
    default:
        return {};
    }
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != kName || role != Qt::EditRole) {
        return false;
    }
    const QString old_name = FileName(index);
    const QString new_name = value.toString();
    const bool is_folder = IsFolder(index);
    if (old_name == new_name) {
        return true;
    }
    if (!QSortFilterProxyModel::setData(index, value, role)) {
        return false;
    }
    // The file system model renames its node in place without reporting a change of data.
    invalidate();
    emit Renamed(old_name, new_name, is_folder);
    return true;
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }
    if (role == Qt::TextAlignmentRole) {
        return section == kSize ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) {
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }
    switch (section) {
    case kName:
        return QStringLiteral("名前");
    case kSize:
        return QStringLiteral("ｻｲｽﾞ");
    case kType:
        return QStringLiteral("ﾌｧｲﾙの種類");
    case kDate:
        return QStringLiteral("更新日時");
    default:
        return {};
    }
}

bool FileListModel::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
    // Only the entries of the folder shown are filtered; the folders above it stay, or the
    // folder itself could not be reached.
    if (!folder_index_.isValid() || source_parent != folder_index_) {
        return true;
    }
    const QModelIndex entry = file_system_->index(source_row, 0, source_parent);
    return file_system_->isDir(entry) || PassesMask(file_system_->fileName(entry), mask_);
}

bool FileListModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QModelIndex a = left.siblingAtColumn(0);
    const QModelIndex b = right.siblingAtColumn(0);
    const bool a_folder = file_system_->isDir(a);
    const bool b_folder = file_system_->isDir(b);
    int order = 0;
    switch (left.column()) {
    case kSize:
        order = a_folder == b_folder ? 0 : (a_folder ? -1 : 1);
        if (order == 0 && !a_folder) {
            const qint64 sa = file_system_->size(a);
            const qint64 sb = file_system_->size(b);
            order = sa < sb ? -1 : (sa > sb ? 1 : 0);
        }
        break;
    case kType:
        order = QString::compare(data(mapFromSource(left.siblingAtColumn(kType))).toString(),
                                 data(mapFromSource(right.siblingAtColumn(kType))).toString(),
                                 Qt::CaseInsensitive);
        break;
    case kDate: {
        const QDateTime ta = file_system_->lastModified(a);
        const QDateTime tb = file_system_->lastModified(b);
        order = ta < tb ? -1 : (tb < ta ? 1 : 0);
        break;
    }
    default:
        order = a_folder == b_folder ? 0 : (a_folder ? -1 : 1);
        break;
    }
    if (order == 0) {
        order = CompareNames(file_system_->fileName(a), file_system_->fileName(b));
    }
    return order < 0;
}

QString FileListModel::TypeName(const QFileInfo& info) const {
    // The type goes by the name alone, so one look-up serves every name with the same ending.
    const QString name = info.fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
    const QString key = info.isDir() ? QStringLiteral("/") : dot < 0 ? name : name.mid(dot);
    auto known = type_names_.find(key);
    if (known == type_names_.end()) {
        known = type_names_.insert(
            key, mime_.mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment());
    }
    return *known;
}

QIcon FileListModel::LinkIcon(const QIcon& base) const {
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
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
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
