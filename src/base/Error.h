#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tessaly {

// The one exception type of the core. It carries the reason and, as fields of their own, the
// file and the entry it concerns, where there are such; its message puts them together, ready
// to be shown to the user as it stands: "FILE: ENTRY: REASON", leaving out what is not there.
// A caller that knows the file adds it with `WithFile`, which keeps a file already named.
class Error : public std::runtime_error {
public:
    // A reason alone: the caller knows which file it concerns.
    explicit Error(const std::string& reason) : Error(reason, {}, {}) {}
    // A reason about a file and, when `entry` is not empty, an entry of it ("entry 3 (A.PMS)").
    Error(const std::string& reason, const std::filesystem::path& file,
          const std::string& entry = {});

    const std::string& Reason() const { return reason_; }
    const std::filesystem::path& File() const { return file_; }
    const std::string& Entry() const { return entry_; }

    // The same error about `file` when it names none yet; else the error as it is.
    Error WithFile(const std::filesystem::path& file) const;

private:
    std::string reason_;
    std::filesystem::path file_;
    std::string entry_;
};

} // namespace tessaly
