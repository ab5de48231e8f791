#pragma once

#include "support/TestData.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tessaly::test {

// What a run of tessaly-cli gave: its exit code (128 + the signal when a signal ended it) and
// everything it wrote to stdout and stderr.
struct CliRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// How a program is started.
struct RunOptions {
    // A limit of the address space in bytes (RLIMIT_AS), to make large allocations fail.
    std::optional<std::uint64_t> address_space{};
    // Where stdout goes instead of the capture (/dev/full, say); the run's `out` is then empty.
    std::optional<std::filesystem::path> stdout_file{};
    // Stdout is a pipe: this many bytes of it are read (fewer when it ends first) into `out`
    // and then its reading end is closed, as `| head -c N` does.
    std::optional<std::size_t> stdout_pipe_read{};
};

// A program started in the folder `cwd` with SIGINT, SIGTERM and SIGHUP at their default
// actions, as from a terminal; its output is caught in files outside that folder, so the
// folder holds only what the program wrote. Killed and reaped if it is still running when this
// goes away.
class CliProcess {
public:
    CliProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& cwd, const RunOptions& options = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Sends SIGSTOP and waits until the process has stopped; false when it has ended instead
    // (it is then reaped and `Wait` gives its run).
    bool Stop();
    // Waits for the end and gives the run.
    CliRun Wait();

private:
    TempDir capture_;
    RunOptions options_;
    int pipe_read_end_ = -1; // stdout's pipe, when there is one
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs the built tessaly-cli with `args` in the folder `cwd` to its end.
CliRun RunCli(const std::vector<std::string>& args, const std::filesystem::path& cwd,
              const RunOptions& options = {});
// The same for a copy of the program elsewhere.
CliRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const std::filesystem::path& cwd, const RunOptions& options = {});

// The lines of a text, each ended by LF (a last line without LF counts too).
std::vector<std::string> Lines(const std::string& text);

} // namespace tessaly::test
