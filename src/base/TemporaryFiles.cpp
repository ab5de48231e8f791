#include "base/TemporaryFiles.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <unistd.h>

namespace tessaly {
namespace {

constexpr std::string_view kPrefix = ".tessaly-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandomDigits = 12;

// One registered file. The state moves Free -> Claimed (being filled) -> InUse -> Free; the
// signal handler takes an InUse slot as Removing, after which no one reuses it (the process is
// ending). A child made by fork inherits the slots of its parent, so each names its owner.
enum SlotState : int { kFree, kClaimed, kInUse, kRemoving };
struct Slot {
    std::atomic<int> state{kFree};
    pid_t owner = 0;
    char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slots");

// The files in flight at once: one per output being written, a few in any real run.
constexpr std::size_t kSlots = 32;
std::array<Slot, kSlots> g_slots;

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporariesAndRaise(int signal_number) {
    const int saved_errno = errno;
    const pid_t self = ::getpid();
    for (Slot& slot : g_slots) {
        int expected = kInUse;
        if (slot.state.compare_exchange_strong(expected, kRemoving) && slot.owner == self)
            ::unlink(slot.path);
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
    errno = saved_errno;
    // Blocked while this handler runs, it takes its default action as the handler returns.
    ::raise(signal_number);
}

// Takes over the signals whose action is the default; a program's own handlers, and signals it
// ignores (a SIGHUP under nohup), stay as they are.
void InstallHandlers() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndRaise;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : kSignals)
        sigaddset(&action.sa_mask, signal_number);
    for (const int signal_number : kSignals) {
        struct sigaction old {};
        if (::sigaction(signal_number, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
            old.sa_handler == SIG_DFL)
            ::sigaction(signal_number, &action, nullptr);
    }
}

bool AllOf(std::string_view text, bool (*in_class)(char)) {
    for (const char c : text) {
        if (!in_class(c))
            return false;
    }
    return true;
}

} // namespace

std::string TemporaryFileName() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    char name[64];
    std::snprintf(name, sizeof name, ".tessaly-%ld-%012llx.tmp", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
    return name;
}

std::optional<long> TemporaryFileOwner(std::string_view name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix))
        return std::nullopt;
    name.remove_prefix(kPrefix.size());
    name.remove_suffix(kSuffix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 10)
        return std::nullopt;
    const std::string_view pid = name.substr(0, dash);
    const std::string_view random = name.substr(dash + 1);
    if (random.size() != kRandomDigits ||
        !AllOf(pid, [](char c) { return c >= '0' && c <= '9'; }) ||
        !AllOf(random, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return std::nullopt;
    long value = 0;
    for (const char c : pid)
        value = value * 10 + (c - '0');
    if (value < 1 || value > INT_MAX)
        return std::nullopt;
    return value;
}

int RegisterTemporaryFile(const std::filesystem::path& path) noexcept {
    static std::once_flag installed;
    try {
        std::call_once(installed, InstallHandlers);
    } catch (...) {
        return -1;
    }
    const std::string& text = path.native();
    if (text.size() >= PATH_MAX)
        return -1;
    for (std::size_t i = 0; i < g_slots.size(); ++i) {
        Slot& slot = g_slots[i];
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kClaimed))
            continue;
        slot.owner = ::getpid();
        std::memcpy(slot.path, text.c_str(), text.size() + 1);
        slot.state.store(kInUse, std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1;
}

void ReleaseTemporaryFile(int& slot) noexcept {
    if (slot < 0 || static_cast<std::size_t>(slot) >= g_slots.size())
        return;
    int expected = kInUse;
    // A slot the handler has taken stays taken: the process is ending.
    g_slots[static_cast<std::size_t>(slot)].state.compare_exchange_strong(expected, kFree);
    slot = -1;
}

void RemoveStaleTemporaryFiles(const std::filesystem::path& folder) noexcept {
    try {
        const std::unique_ptr<DIR, int (*)(DIR*)> dir(
            ::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
        if (!dir)
            return;
        const long self = static_cast<long>(::getpid());
        while (const dirent* item = ::readdir(dir.get())) {
            const std::optional<long> owner = TemporaryFileOwner(item->d_name);
            if (!owner || *owner == self)
                continue;
            if (::kill(static_cast<pid_t>(*owner), 0) == -1 && errno == ESRCH)
                ::unlink((folder / item->d_name).c_str()); // a name only: never a folder's
        }
    } catch (...) {
        // Out of memory for a path: the files stay for another run.
    }
}

void RemoveStaleTemporaryFilesOnce(const std::filesystem::path& folder) noexcept {
    static std::mutex mutex;
    static std::set<std::string> done;
    try {
        {
            const std::lock_guard lock(mutex);
            if (!done.insert(folder.native()).second)
                return;
        }
        RemoveStaleTemporaryFiles(folder);
    } catch (...) {
    }
}

} // namespace tessaly
