#pragma once

#include "archive/ArchiveReader.h"
#include "archive/ExtractRun.h"
#include "archive/PreparedEntry.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tessaly {

// Extracts entries of one archive as `TUnAld::ExtractEntry` does one after the other, with the
// reading, converting and writing spread over worker threads. Every output is written under no
// name by a worker and put in place by the thread that calls `Pump`, in entry order, so the
// files, the questions and the results are those of the one-by-one run, on every run. Calls into
// image plug-ins are made one at a time (plug-ins need not be safe to call from threads); the
// program's own decoders run side by side. At most a few entries per worker are ahead of the
// last one finished, so memory stays bounded however many entries there are.
//
// The archive must stay open and unchanged while the pool exists. A front end with an event
// loop calls `Start`, then `Pump` whenever `OnReady` says there is something to finish; one
// without calls `Run`.
class ExtractPool {
public:
    // One entry of the volumes of a set: the archive it is in, its number there, the folder its
    // output goes to and the record of the run it is of.
    struct Job {
        const TUnAld* archive = nullptr;
        std::int32_t entry = 0;
        const std::filesystem::path* folder = nullptr;
        ExtractRun* run = nullptr;
    };

    // Entries are extracted in the order given. `workers` threads prepare them; with none, `Pump`
    // does all the work itself, one entry per call.
    ExtractPool(const TUnAld& archive, std::vector<std::int32_t> entries,
                std::filesystem::path folder, ExtractOptions options, ExtractRun& run, int workers);
    // The same over entries of several archives, in the order given, each put in place as the
    // one-by-one run of its own archive would, into its own folder and run. The archives, the
    // folders and the runs must outlive the pool. A plug-in is called one at a time whichever
    // archive's it is.
    ExtractPool(std::vector<Job> jobs, ExtractOptions options, int workers);
    // Stops the workers; outputs not yet put in place leave nothing behind.
    ~ExtractPool();
    ExtractPool(const ExtractPool&) = delete;
    ExtractPool& operator=(const ExtractPool&) = delete;

    // The machine's cores: the default number of workers.
    static int DefaultWorkers();

    // Asked on the thread that calls `Pump`, in entry order, before a file that has an entry's
    // output name is replaced (not for the archive itself or the run's own files). Unset: No.
    std::function<OverwriteAnswer(std::int32_t entry, const std::filesystem::path& path)>
        OnConfirmOverwrite;
    // Each entry's result, on the thread that calls `Pump`, in entry order; `error` is set (and
    // `result` empty) when the entry failed, with what `ExtractEntry` would have raised.
    std::function<void(std::int32_t entry, const ExtractResult& result, std::exception_ptr error)>
        OnResult;
    // Called on a worker thread when `Pump` has something to finish; for waking an event loop.
    std::function<void()> OnReady;

    // Starts the workers; the callbacks are to be set before.
    void Start();
    // Finishes what is ready, in entry order, calling the callbacks; true once every entry that
    // was started is finished and no more will start (all of them, or those before a cancel).
    bool Pump();
    // Starts and pumps, waiting in between, until all is done.
    void Run();
    // From any thread: no entry starts after this; those started are finished and reported.
    void Cancel();
    // From the thread that calls `Pump` (a callback too): `Pump` returns true after the entry
    // it is finishing (once it is done, when its question asked for it to be prepared again),
    // and nothing more is put in place or reported; what the workers prepared
    // ahead leaves nothing behind. For a user's stop: the run ends after the current entry.
    void Stop();
    bool Cancelled() const { return cancelled_.load(); }

    // How many entries are to be extracted, and how many results were given so far.
    std::size_t Size() const { return jobs_.size(); }
    std::size_t Finished() const;

private:
    struct Task {
        std::size_t index = 0; // into `entries_`
        bool replace = false;
    };

    void Work();
    bool DoneLocked() const;
    bool ReadyLocked() const;
    // Finishes the prepared entry at `delivered_`; false when it must be prepared again.
    bool FinishNext(PreparedEntry& prepared);

    // Prepares the job at `index` of `jobs_`.
    PreparedEntry Prepare(std::size_t index, bool replace) const;

    const std::filesystem::path folder_; // of the jobs of the one-archive pool
    std::vector<Job> jobs_;
    const ExtractOptions options_;
    const int workers_;
    const std::size_t ahead_; // how far workers may run ahead of the last entry finished
    std::mutex plugin_mutex_;
    // Each archive's plug-in decoder, called under `plugin_mutex_`; by archive, in the order
    // the archives first come in `jobs_`.
    std::vector<std::pair<const TUnAld*, PluginImageDecoder>> decoders_;

    mutable std::mutex mutex_;
    std::condition_variable work_;  // workers wait here for tasks
    std::condition_variable ready_; // `Run` waits here for prepared entries
    std::size_t next_ = 0;          // the next entry no worker has taken
    std::size_t delivered_ = 0;     // results given so far
    std::vector<Task> redo_;        // entries to be prepared again, at most one at a time
    bool awaiting_redo_ = false;    // `delivered_` waits for its redo
    std::map<std::size_t, PreparedEntry> prepared_;
    std::atomic<bool> cancelled_{false};
    bool stopped_ = false; // by `Stop`
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace tessaly
