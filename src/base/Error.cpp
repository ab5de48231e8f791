/*
 * Composes an error's message once, at construction, and derives changed errors as copies. The
 * text in the base class is fixed from then on, so a new reason, file or entry goes through
 * `Restated`, which constructs afresh, while errno and numbers are simply set on a copy.
 */
#include "base/Error.h"

#include <fmt/format.h>

namespace tessaly {

namespace {

std::string Message(const std::string& reason, const std::filesystem::path& file,
                    const std::string& entry) {
    std::string message;
    if (!file.empty())
        message = fmt::format("{}: ", file.string());
    if (!entry.empty())
        message += fmt::format("{}: ", entry);
    return message + reason;
}

} // namespace

Error::Error(ErrorKind kind, const std::string& reason, const std::filesystem::path& file,
             const std::string& entry)
    : std::runtime_error(Message(reason, file, entry)), reason_(reason), file_(file), entry_(entry),
      kind_(kind) {}

Error Error::WithSystemError(int error) const {
    Error copy = *this;
    copy.system_error_ = error;
    return copy;
}

Error Error::WithNumbers(std::int64_t first, std::int64_t second) const {
    Error copy = *this;
    copy.numbers_[0] = first;
    copy.numbers_[1] = second;
    return copy;
}

Error Error::WithFile(const std::filesystem::path& file) const {
    // The first file named wins, so callers further out can add theirs without checking.
    return file_.empty() ? Restated(reason_, file, entry_) : *this;
}

Error Error::Restated(const std::string& reason, const std::filesystem::path& file,
                      const std::string& entry) const {
    // The constructor takes neither errno nor numbers, so they are carried over by hand, as any
    // further field would have to be.
    Error restated(kind_, reason, file, entry);
    restated.system_error_ = system_error_;
    restated.numbers_[0] = numbers_[0];
    restated.numbers_[1] = numbers_[1];
    return restated;
}

} // namespace tessaly
