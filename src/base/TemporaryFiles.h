#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// The hidden temporary files that output files are built under: how they are named, the
// registry of those in flight, whose files SIGINT, SIGTERM and SIGHUP remove before the
// program ends, and the removal of those that ended processes left behind (after SIGKILL, a
// crash or a power cut).

// ".tessaly-PID-XXXXXXXXXXXX.tmp": the id of this process and 12 random hexadecimal digits.
std::string TemporaryFileName();

// The process id in a name of that pattern; no value for any other name.
std::optional<long> TemporaryFileOwner(std::string_view name);

// Registers a temporary file before its name is made, so that a signal arriving at any moment
// after finds it: on SIGINT, SIGTERM and SIGHUP (while their action is still the default, which
// the first registration replaces) every registered file of this process is unlinked, then the
// signal's default action ends the program. The registry grows to hold every file in flight,
// however many workers write at once. Gives the registry slot, or -1 when the path is too long
// or no memory is left for more slots (the file is then only left to the next run's clean-up).
// Safe from any thread; the handler only reads what is fully registered.
int RegisterTemporaryFile(const std::filesystem::path& path) noexcept;

// Forgets the file of `slot` (set to -1) once its name is gone or taken by the output; -1 does
// nothing.
void ReleaseTemporaryFile(int& slot) noexcept;

// Unlinks the temporary files of our pattern in `folder` whose process has ended (kill(pid, 0)
// answers that no such process exists); those of running processes, this one included, and
// every other name are left alone. Failures are ignored: the files are hidden and harmless.
void RemoveStaleTemporaryFiles(const std::filesystem::path& folder) noexcept;

// The same, once per folder name in the life of the process.
void RemoveStaleTemporaryFilesOnce(const std::filesystem::path& folder) noexcept;

} // namespace tessaly
