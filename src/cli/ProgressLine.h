#pragma once

#include <chrono>
#include <cstddef>

namespace tessaly::cli {

// A one-line progress indicator on standard error, "extracting 120 of 500 entries (24 %)",
// redrawn in place. It appears only on a terminal, and only once the run has taken a second, so
// short runs and redirected output never see it; a message line is printed after `Clear`.
class ProgressLine {
public:
    // The time a run takes before the line appears.
    static constexpr std::chrono::milliseconds kQuietStart{1000};

    // `total` entries; `shown` false keeps it off (--quiet). It is drawn on `descriptor` when
    // that is a terminal, once `quiet_start` has passed.
    ProgressLine(std::size_t total, bool shown, int descriptor = 2,
                 std::chrono::milliseconds quiet_start = kQuietStart);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // `done` entries are finished: redrawn, at most every tenth of a second.
    void Update(std::size_t done);
    // Takes the line off the terminal, so that the next output starts at its left.
    void Clear();

private:
    std::size_t total_;
    int descriptor_;
    bool enabled_;
    std::chrono::milliseconds quiet_start_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

} // namespace tessaly::cli
