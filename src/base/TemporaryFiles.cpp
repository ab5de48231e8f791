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

// The registry: blocks of slots in a chain that only grows. A block, once linked in, is never
// moved or freed, so the handler walks the chain with atomic loads alone, however many files are
// in flight (a pool of workers holds a few outputs per worker). The first block is static and
// serves any ordinary run; the others are made by the thread that finds every slot taken.
constexpr std::size_t kBlockSlots = 32;
struct Block {
    std::array<Slot, kBlockSlots> slots;
    std::atomic<Block*> next{nullptr};
};
Block g_first_block;
static_assert(std::atomic<Block*>::is_always_lock_free, "the signal handler walks the chain");

// Calls `visit(slot)` for every slot of the chain, in order, until it answers true; gives the
// index of that slot, or -1.
template <typename Visit> int ForEachSlot(Visit visit) {
    int index = 0;
    for (Block* block = &g_first_block; block != nullptr;
         block = block->next.load(std::memory_order_acquire)) {
        for (Slot& slot : block->slots) {
            if (visit(slot))
                return index;
            ++index;
        }
    }
    return -1;
}

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporariesAndRaise(int signal_number) {
    const int saved_errno = errno;
    const pid_t self = ::getpid();
    ForEachSlot([self](Slot& slot) {
        int expected = kInUse;
        if (slot.state.compare_exchange_strong(expected, kRemoving) && slot.owner == self)
            ::unlink(slot.path);
        return false;
    });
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
    const auto claim = [&text](Slot& slot) {
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kClaimed))
            return false;
        slot.owner = ::getpid();
        std::memcpy(slot.path, text.c_str(), text.size() + 1);
        slot.state.store(kInUse, std::memory_order_release);
        return true;
    };
    for (;;) {
        const int index = ForEachSlot(claim);
        if (index >= 0)
            return index;
        // Every slot is taken: a block more, linked after the last one. A thread that links
        // its own first has its block used, and this one's is dropped unseen.
        std::unique_ptr<Block> block(new (std::nothrow) Block);
        if (!block)
            return -1;
        Block* last = &g_first_block;
        for (Block* next; (next = last->next.load(std::memory_order_acquire)) != nullptr;)
            last = next;
        Block* expected = nullptr;
        if (last->next.compare_exchange_strong(expected, block.get(), std::memory_order_acq_rel))
            block.release(); // owned by the chain for the life of the process
    }
}

void ReleaseTemporaryFile(int& slot) noexcept {
    if (slot < 0)
        return;
    Block* block = &g_first_block;
    for (int skip = slot / static_cast<int>(kBlockSlots); block != nullptr && skip > 0; --skip)
        block = block->next.load(std::memory_order_acquire);
    if (block != nullptr) {
        int expected = kInUse;
        // A slot the handler has taken stays taken: the process is ending.
        block->slots[static_cast<std::size_t>(slot) % kBlockSlots].state.compare_exchange_strong(
            expected, kFree);
    }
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
