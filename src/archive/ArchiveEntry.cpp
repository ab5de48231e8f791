/*
 * Builds the text by which messages name an archive entry.
 */
#include "archive/ArchiveEntry.h"

#include "text/Cp932.h"

#include <fmt/format.h>

namespace tessaly {

std::string ArchiveEntry::Label() const {
    return fmt::format("entry {} ({})", number, Cp932ToEscapedUtf8(name));
}

} // namespace tessaly
