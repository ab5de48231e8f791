#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

class QSocketNotifier;

namespace tessaly {

// Watches folders, by their raw paths, with the kernel's inotify: an entry made, removed, renamed
// or changed in a watched folder, or the folder itself removed or moved, is reported as a change
// of that folder. The reports of a burst of changes (a copy, an unpacking) are gathered for a
// short pause, each folder reported once.
//
// One folder watched twice, also by two paths (a link), has one handle, counted: it stays
// watched until it has been unwatched as often. Where inotify is not to be had (or its limits
// are reached) a folder is simply not watched.
class FolderWatcher : public QObject {
    Q_OBJECT

public:
    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;

    // Starts watching a folder; its handle, or -1 when it cannot be watched.
    int Watch(const QByteArray& folder);
    // Stops one watch of the folder with this handle; -1 is ignored.
    void Unwatch(int handle);
    // The folders being watched.
    int Count() const { return static_cast<int>(counts_.size()); }

signals:
    // Something changed in the folder with this handle (or the folder itself went).
    void Changed(int handle);
    // Changes were lost (the kernel's queue ran over): every folder may have changed.
    void Overflowed();

private:
    void ReadEvents();
    void Report();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QHash<int, int> counts_;
    QSet<int> pending_;
    bool overflowed_ = false;
    QTimer pause_;
};

} // namespace tessaly
