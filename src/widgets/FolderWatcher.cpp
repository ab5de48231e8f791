/*
 * Turns inotify events into Qt signals in two stages. ReadEvents empties the non-blocking
 * descriptor when the notifier fires, gathers the handles in pending_ and starts the pause;
 * Report, run by its timeout, emits them. Watch and Unwatch keep the number of users per handle in
 * counts_, and ReadEvents drops events whose handle is missing there.
 */
#include "widgets/FolderWatcher.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace tessaly {

namespace {

constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_ONLYDIR;
constexpr int kPauseMs = 50;

} // namespace

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent) {
    pause_.setSingleShot(true);
    pause_.setInterval(kPauseMs);
    connect(&pause_, &QTimer::timeout, this, &FolderWatcher::Report);
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &FolderWatcher::ReadEvents);
    }
}

FolderWatcher::~FolderWatcher() {
    if (fd_ >= 0) {
        // The notifier goes first, while the descriptor it listens on is still open.
        delete notifier_;
        ::close(fd_);
    }
}

int FolderWatcher::Watch(const QByteArray& folder) {
    if (fd_ < 0) {
        return -1;
    }
    const int handle = ::inotify_add_watch(fd_, folder.constData(), kEvents);
    // inotify gives a folder already watched the same handle: two Watch calls make the count 2,
    // and only the second Unwatch ends the kernel's watch.
    if (handle >= 0) {
        ++counts_[handle];
    }
    return handle;
}

void FolderWatcher::Unwatch(int handle) {
    const auto count = counts_.find(handle);
    if (count == counts_.end()) {
        return;
    }
    if (--*count == 0) {
        counts_.erase(count);
        ::inotify_rm_watch(fd_, handle);
    }
}

void FolderWatcher::ReadEvents() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        // With IN_NONBLOCK an empty queue makes read return -1, which ends the loop.
        if (length <= 0) {
            break;
        }
        for (ssize_t at = 0; at < length;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            // An overflow event carries no folder's handle (wd is -1), so it must be caught before
            // the lookup in counts_ drops it.
            if (event.mask & IN_Q_OVERFLOW) {
                overflowed_ = true;
                continue;
            }
            if (!counts_.contains(event.wd)) {
                continue; // unwatched meanwhile
            }
            if (event.mask & IN_IGNORED) {
                // The kernel dropped the watch (the folder went); the handle is no more.
                counts_.remove(event.wd);
            }
            pending_.insert(event.wd);
        }
    }
    // A running pause is not restarted, so a steady stream of changes cannot put the report off
    // for ever.
    if (!pause_.isActive()) {
        pause_.start();
    }
}

void FolderWatcher::Report() {
    const QSet<int> handles = std::exchange(pending_, {});
    if (std::exchange(overflowed_, false)) {
        emit Overflowed();
    }
    for (const int handle : handles) {
        emit Changed(handle);
    }
}

} // namespace tessaly
