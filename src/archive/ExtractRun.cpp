#include "archive/ExtractRun.h"

namespace tessaly {

void ExtractRun::Wrote(std::int32_t entry, std::filesystem::path path) {
    unresolved_.push_back({{archive_, entry}, std::move(path)});
}

std::int32_t ExtractRun::WrittenBy(const FileIdentity& identity) {
    const std::optional<Writer> writer = FindWriter(identity);
    return writer ? writer->entry : 0;
}

std::optional<ExtractRun::Writer> ExtractRun::FindWriter(const FileIdentity& identity) {
    // Each file written is looked up once, at the first question after it was written. One that
    // is gone by then cannot be replaced any more.
    for (const auto& [writer, path] : unresolved_) {
        if (const std::optional<FileIdentity> written = IdentityOf(path))
            written_.emplace(*written, writer);
    }
    unresolved_.clear();
    const auto found = written_.find(identity);
    if (found == written_.end())
        return std::nullopt;
    return found->second;
}

} // namespace tessaly
