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

Error::Error(const std::string& reason, const std::filesystem::path& file, const std::string& entry)
    : std::runtime_error(Message(reason, file, entry)), reason_(reason), file_(file),
      entry_(entry) {}

Error Error::WithFile(const std::filesystem::path& file) const {
    return file_.empty() ? Error(reason_, file, entry_) : *this;
}

} // namespace tessaly
