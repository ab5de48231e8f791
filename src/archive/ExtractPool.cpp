/*
 * Worker threads turn jobs into prepared entries, and the thread that calls `Pump` finishes them
 * strictly in job order. The two sides share `next_`, `delivered_`, `prepared_` and `redo_` under
 * `mutex_`: a worker takes a task, prepares it without the lock and stores the result under its
 * index, where `Pump` picks it up once `delivered_` reaches it. Finishing may ask for a second
 * preparation, which goes back through `redo_` while `delivered_` stays put. With no workers,
 * `Pump` runs both halves itself.
 */
#include "archive/ExtractPool.h"

#include <algorithm>
#include <utility>

namespace tessaly {
namespace {

// How many entries each worker may have prepared ahead of the one being finished: enough to
// keep it busy while an earlier, larger entry is still being written.
constexpr std::size_t kAheadPerWorker = 4;

} // namespace

// `hardware_concurrency` may return 0 when the count is unknown; the pool then still gets one
// worker.
int ExtractPool::DefaultWorkers() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// The jobs keep pointers to the archive, folder and run given here, so these must outlive them.
std::vector<ExtractPool::Job> JobsOf(const TUnAld& archive,
                                     const std::vector<std::int32_t>& entries,
                                     const std::filesystem::path& folder, ExtractRun& run) {
    std::vector<ExtractPool::Job> jobs;
    jobs.reserve(entries.size());
    for (const std::int32_t entry : entries)
        jobs.push_back({&archive, entry, &folder, &run});
    return jobs;
}

} // namespace

// The jobs point at the member `folder_`, not at the parameter, which has been moved from. This
// relies on `folder_` being declared before `jobs_`, since members are initialised in declaration
// order.
ExtractPool::ExtractPool(const TUnAld& archive, std::vector<std::int32_t> entries,
                         std::filesystem::path folder, ExtractOptions options, ExtractRun& run,
                         int workers)
    : folder_(std::move(folder)), jobs_(JobsOf(archive, entries, folder_, run)),
      options_(std::move(options)), workers_(std::max(workers, 0)),
      ahead_(kAheadPerWorker * static_cast<std::size_t>(std::max(workers, 1))) {
    // The archive gets a pair even without a plug-in, its decoder then left empty, so that the
    // lookup in `Prepare` always finds one.
    decoders_.emplace_back(&archive, PluginImageDecoder());
    if (archive.PluginDecoder) {
        decoders_.back().second = [this, plugin = archive.PluginDecoder](
                                      const std::filesystem::path& path,
                                      std::span<const std::uint8_t> data, Bitmap& bitmap) {
            const std::lock_guard lock(plugin_mutex_);
            return plugin(path, data, bitmap);
        };
    }
}

ExtractPool::ExtractPool(std::vector<Job> jobs, ExtractOptions options, int workers)
    : jobs_(std::move(jobs)), options_(std::move(options)), workers_(std::max(workers, 0)),
      ahead_(kAheadPerWorker * static_cast<std::size_t>(std::max(workers, 1))) {
    for (const Job& job : jobs_) {
        // One decoder per archive, however many jobs name it; the linear search runs over distinct
        // archives, not jobs.
        const auto known = std::find_if(decoders_.begin(), decoders_.end(),
                                        [&](const auto& d) { return d.first == job.archive; });
        if (known != decoders_.end())
            continue;
        decoders_.emplace_back(job.archive, PluginImageDecoder());
        if (job.archive->PluginDecoder) {
            decoders_.back().second = [this, plugin = job.archive->PluginDecoder](
                                          const std::filesystem::path& path,
                                          std::span<const std::uint8_t> data, Bitmap& bitmap) {
                // One mutex serves the wrappers of all archives, so plug-in calls from different
                // archives exclude each other too.
                const std::lock_guard lock(plugin_mutex_);
                return plugin(path, data, bitmap);
            };
        }
    }
}

// Runs on several workers at once without `mutex_`: `jobs_`, `decoders_` and `options_` do not
// change after construction.
PreparedEntry ExtractPool::Prepare(std::size_t index, bool replace) const {
    const Job& job = jobs_[index];
    const auto decoder = std::find_if(decoders_.begin(), decoders_.end(),
                                      [&](const auto& d) { return d.first == job.archive; });
    return job.archive->PrepareEntry(job.entry, *job.folder, options_, decoder->second, replace);
}

ExtractPool::~ExtractPool() {
    {
        // Set under the lock so that a worker between testing its condition and going to sleep
        // cannot miss the wake-up. A worker busy preparing ends that entry first, and the join
        // waits for it.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

// A second call does nothing once threads exist, so `Run` and `Pump` can both call it. With no
// workers the loop starts none.
void ExtractPool::Start() {
    if (!threads_.empty())
        return;
    for (int i = 0; i < workers_; ++i)
        threads_.emplace_back([this] { Work(); });
}

void ExtractPool::Work() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [&] {
                // A redo is taken even after a cancel and whatever the distance ahead, because
                // `Pump` cannot pass that entry without it. New entries keep to the window: with 4
                // workers `ahead_` is 16, so at `delivered_` 10 the last index that may start is
                // 25.
                return stopping_ || !redo_.empty() ||
                       (!cancelled_ && next_ < jobs_.size() && next_ < delivered_ + ahead_);
            });
            if (stopping_)
                return;
            if (!redo_.empty()) {
                task = redo_.back();
                redo_.pop_back();
            } else {
                task.index = next_++;
            }
        }
        PreparedEntry prepared;
        try {
            prepared = Prepare(task.index, task.replace);
        } catch (...) {
            // An exception leaving a thread function would end the program, so it travels in the
            // prepared entry to the pumping thread.
            prepared = {};
            prepared.entry = jobs_[task.index].entry;
            prepared.error = std::current_exception();
        }
        bool next_to_finish = false;
        {
            const std::lock_guard lock(mutex_);
            prepared_.emplace(task.index, std::move(prepared));
            next_to_finish = task.index == delivered_;
        }
        // Only the entry `Pump` finishes next wakes it; the others wait for their turn there.
        if (next_to_finish)
            ready_.notify_one();
        // Called without the lock, so the callback may call back into the pool. It comes after
        // every preparation, also for entries whose turn has not come; `Pump` then just returns
        // false.
        if (OnReady)
            OnReady();
    }
}

void ExtractPool::Cancel() {
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    ready_.notify_all();
}

std::size_t ExtractPool::Finished() const {
    const std::lock_guard lock(mutex_);
    return delivered_;
}

void ExtractPool::Stop() {
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
        stopped_ = true;
    }
    ready_.notify_all();
    work_.notify_all();
}

// The caller must hold `mutex_`, which is not recursive.
bool ExtractPool::DoneLocked() const {
    if (delivered_ == jobs_.size())
        return true;
    // After a stop only the entry being finished is: one whose question was answered Yes waits
    // for its second preparation.
    if (stopped_)
        return !awaiting_redo_;
    // After a cancel nothing starts: done once everything started is finished.
    return cancelled_ && delivered_ == next_ && !awaiting_redo_;
}

bool ExtractPool::ReadyLocked() const {
    return DoneLocked() || prepared_.count(delivered_) > 0;
}

bool ExtractPool::FinishNext(PreparedEntry& prepared) {
    // `delivered_` is read here without the lock because only the pumping thread changes it.
    const Job& job = jobs_[delivered_];
    const std::int32_t entry = job.entry;
    const OverwriteQuestion ask = [&](const std::filesystem::path& path) {
        return OnConfirmOverwrite ? OnConfirmOverwrite(entry, path) : OverwriteAnswer::No;
    };
    FinishedEntry finished = job.archive->FinishEntry(prepared, *job.run, ask);
    if (finished.redo) {
        const Task task{delivered_, finished.replace};
        // Without workers the new preparation replaces `prepared` in place, and the caller's loop
        // finishes it again.
        if (workers_ == 0) {
            prepared = Prepare(delivered_, task.replace);
            return false;
        }
        {
            const std::lock_guard lock(mutex_);
            redo_.push_back(task);
            awaiting_redo_ = true;
        }
        work_.notify_one();
        return false;
    }
    // Reported before `delivered_` moves on, so `Finished` called from the callback does not count
    // this entry yet. No lock is held, so the callback may call `Cancel` or `Stop`.
    if (OnResult)
        OnResult(entry, finished.result, finished.error);
    {
        const std::lock_guard lock(mutex_);
        ++delivered_;
        awaiting_redo_ = false;
    }
    // One result given lets one more entry start: one idle worker is enough to wake.
    work_.notify_one();
    return true;
}

bool ExtractPool::Pump() {
    if (workers_ == 0) {
        // Everything on this thread: the next entry, prepared and finished.
        {
            const std::lock_guard lock(mutex_);
            if (DoneLocked())
                return true;
            // Counts the entry as started, so that `delivered_` equals `next_` again after it is
            // finished, as the test for a cancelled run in `DoneLocked` needs.
            ++next_;
        }
        PreparedEntry prepared = Prepare(delivered_, false);
        while (!FinishNext(prepared)) {
        }
        const std::lock_guard lock(mutex_);
        return DoneLocked();
    }
    Start();
    for (;;) {
        PreparedEntry prepared;
        {
            const std::lock_guard lock(mutex_);
            if (DoneLocked()) {
                // Lets the idle workers leave their loop; the threads are joined only in the
                // destructor.
                stopping_ = true;
                work_.notify_all();
                return true;
            }
            const auto found = prepared_.find(delivered_);
            if (found == prepared_.end())
                return false;
            // Taken out of the map before finishing: the callbacks then run without the lock, and
            // a redo can store its result under the same index, which `emplace` would refuse if
            // the old one were still there.
            prepared = std::move(found->second);
            prepared_.erase(found);
        }
        // The result can be ignored: after a redo request `delivered_` is unchanged, so the next
        // round looks for the same index again.
        FinishNext(prepared);
    }
}

void ExtractPool::Run() {
    Start();
    while (!Pump()) {
        if (workers_ == 0)
            continue; // each call did one entry
        std::unique_lock lock(mutex_);
        // The condition is tested under the lock before sleeping, so an entry that became ready
        // after `Pump` returned is not missed.
        ready_.wait(lock, [&] { return ReadyLocked(); });
    }
}

} // namespace tessaly
