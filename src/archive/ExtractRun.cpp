#include "archive/ExtractRun.h"

namespace tessaly {

void ExtractRun::Wrote(std::int32_t entry, std::filesystem::path path) {
    unresolved_.emplace_back(entry, std::move(path));
}

std::int32_t ExtractRun::WrittenBy(const FileIdentity& identity) {
    // Each file written is looked up once, at the first question after it was written. One that
    // is gone by then cannot be replaced any more.
    for (const auto& [entry, path] : unresolved_) {
        if (const std::optional<FileIdentity> written = IdentityOf(path))
            written_.emplace(*written, entry);
    }
    unresolved_.clear();
    const auto found = written_.find(identity);
    return found == written_.end() ? 0 : found->second;
}

} // namespace tessaly
